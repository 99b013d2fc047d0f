// "Did you mean": the nearest known option name for a mistyped one.
#include "app/option_suggestion.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kKnown[] = {
    "--cells",  "--reference", "--append",      "--layout",      "--palette",
    "--c",      "--asm",       "--palette-in",  "--palette-add", "--flip",
    "--depth",  "--cell",      "--group",       "--region",      "--entry-bits",
    "--verify", "--max-banks", "--transparent", "--offset",      "--bank",
    "--symbol", "--depfile",   "--no-merge",    "--sheet",       "--layout-source",
};

struct SuggestionCase {
  std::string_view given;
  std::string_view suggestion;  // empty: none
};

TEST(NearestName, TyposFindTheirOption) {
  const SuggestionCase cases[] = {
      {"--pallete", "--palette"},     // two edits in seven letters
      {"--layuot", "--layout"},       // two neighbours swapped: one edit
      {"--dpeth", "--depth"},         // likewise
      {"--flip-both", "--flip"},      // a known name and more
      {"--pal", "--palette"},         // the beginning of some: the nearest of them
      {"--verfy", "--verify"},        // one letter left out
      {"--max-bank", "--max-banks"},  // one letter short, and a prefix too
      {"--symbols", "--symbol"},
      {"-layout", "--layout"},  // one dash short
      {"--Depth", "--depth"},
      {"--xyz", ""},     // one edit allowed, none is that near
      {"--x", ""},       // too short for any edit
      {"--cx", ""},      // "--c" is too short to be a prefix
      {"--banana", ""},  // three edits from "--bank"
      {"--", ""},
      {"", ""},
  };
  for (const SuggestionCase& c : cases) {
    const std::optional<std::string_view> found = NearestName(c.given, kKnown);
    EXPECT_EQ(found.value_or(""), c.suggestion) << c.given;
  }
}

TEST(NearestName, TheNearestWinsAndTheFirstBreaksTies) {
  // "--cellz" is one edit from "--cell" and from "--cells": the first listed wins.
  const std::vector<std::string_view> known = {"--cells", "--cell"};
  EXPECT_EQ(NearestName("--cellz", known).value_or(""), "--cells");
  const std::vector<std::string_view> reversed = {"--cell", "--cells"};
  EXPECT_EQ(NearestName("--cellz", reversed).value_or(""), "--cell");
  // "--cel" begins both, but is one edit from "--cell" and two from "--cells".
  EXPECT_EQ(NearestName("--cel", known).value_or(""), "--cell");
  // A closer edit beats an earlier prefix.
  const std::vector<std::string_view> both = {"--palette-source", "--palette"};
  EXPECT_EQ(NearestName("--palete", both).value_or(""), "--palette");
  EXPECT_FALSE(NearestName("--layout", std::span<const std::string_view>()).has_value());
}

TEST(EditDistance, CountsSwapsAsOneEdit) {
  struct Case {
    std::string_view a, b;
    int32_t distance;
  };
  const Case cases[] = {
      {"", "", 0},
      {"abc", "", 3},
      {"", "abc", 3},
      {"layout", "layuot", 1},  // swap
      {"palette", "pallete", 2},
      {"ca", "abc", 3},  // restricted: a swapped pair is not edited again
      {"kitten", "sitting", 3},
      {"depth", "dpeth", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

}  // namespace
