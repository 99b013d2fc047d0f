/*
 * Checks how a Diagnostics gathers reports of mixed severity in one list, which of them FailureOf
 * and FailureText pick, and how Restate rewords a failure already recorded.
 */
#include "core/diagnostics.h"

#include <gtest/gtest.h>

namespace {

TEST(Diagnostics, TheFirstErrorIsTheFailureWarningsAreNot) {
  Diagnostics d;
  Warn(d, MessageId::IdleSymbol, "w\n");
  Note(d, MessageId::VerifyPassed, "n\n");
  EXPECT_FALSE(Failed(d));
  EXPECT_EQ(FailureOf(d), nullptr);
  EXPECT_EQ(FailureText(d), "");
  Fail(d, MessageId::ImageEmpty, "first\n");
  Fail(d, "second\n");
  ASSERT_TRUE(Failed(d));
  EXPECT_EQ(FailureText(d), "first\n");
  EXPECT_EQ(FailureOf(d)->id, MessageId::ImageEmpty);
  // Reports keep call order whatever their severity: warning 0, note 1, first error 2, so index 3
  // is the second Fail. Recording them leaves shown at 0.
  ASSERT_EQ(d.reports.size(), 4u);
  EXPECT_FALSE(d.reports[3].id.has_value());  // a text passed on whole names no row
  EXPECT_EQ(d.shown, 0u);
}

// The slash grammar's closing line sums up a failure reported deeper down,
// which then follows it as detail.
TEST(Diagnostics, RestateMovesTheFailureBehindItsNewWords) {
  Diagnostics d;
  Warn(d, MessageId::IdleSymbol, "w\n");
  Fail(d, MessageId::NoMatchingCell, "no match\n");
  // The warning stays at index 0, the new error takes index 1, and the old one follows at 2 as a
  // note with its id and text kept.
  Restate(d, MessageId::ConvertFailed, "failed (-2)\n");
  ASSERT_EQ(d.reports.size(), 3u);
  EXPECT_EQ(d.reports[0].severity, Severity::Warning);
  EXPECT_EQ(d.reports[1].severity, Severity::Error);
  EXPECT_EQ(d.reports[1].id, MessageId::ConvertFailed);
  EXPECT_EQ(d.reports[2].severity, Severity::Note);
  EXPECT_EQ(d.reports[2].id, MessageId::NoMatchingCell);
  EXPECT_EQ(d.reports[2].text, "no match\n");
  EXPECT_EQ(FailureText(d), "failed (-2)\n");

  // With no earlier failure to demote, Restate adds just the error.
  Diagnostics none;
  Restate(none, MessageId::ConvertFailed, "failed (-1)\n");
  ASSERT_EQ(none.reports.size(), 1u);
  EXPECT_EQ(FailureText(none), "failed (-1)\n");
}

}  // namespace
