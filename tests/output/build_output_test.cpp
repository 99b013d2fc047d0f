#include "output/build_output.h"

#include <gtest/gtest.h>

namespace {

// The header sits beside the C source; only the file name's own extension
// goes, never a "." in a folder name.
TEST(BuildOutput, HeaderAndBaseNames) {
  const struct {
    const char* c;
    const char* header;
    const char* base;
  } cases[] = {
      {"lvl.c", "lvl.h", "lvl"},
      {"gfx/lvl.c", "gfx/lvl.h", "lvl"},
      {"set.2/pic", "set.2/pic.h", "pic"},
      {"lvl", "lvl.h", "lvl"},
      {"a.b.c", "a.b.h", "a.b"},
      {"out/.c", "out/.c.h", ".c"},
      {"my level.cpp", "my level.h", "my level"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderPathFor(c.c), c.header) << c.c;
    EXPECT_EQ(BaseNameOf(c.c), c.base) << c.c;
  }
}

}  // namespace
