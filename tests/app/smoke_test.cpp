/*
 * A run without arguments must succeed and start with the banner.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(Smoke, NoArgumentsPrintsBannerAndExitsZero) {
  const RunResult r = RunInProcess({});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console.rfind("** quarvel version 1.04a **\n", 0), 0u);
}
