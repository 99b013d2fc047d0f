/*
 * Checks how cells are gathered into groups that share one palette bank, either by uniting the
 * colours of their cells or by comparing the banks the cells already name. The united sets then go
 * to PackColourSets, which gives each set a bank. Cells are listed row by row, and group sizes
 * count cells, not pixels.
 */
#include "cells/group_banks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// 3 x 2 cells in groups of 2 x 2: the group at the right edge is cut to one
// column.
TEST(GroupBanks, UnionsPerGroupAndTheGroupsOverABank) {
  const std::vector<ColourSet> cells = {{1, 2}, {2, 3}, {9}, {4}, {}, {10, 11}};
  // Group 0 joins cells 0, 1, 3 and 4 into four colours, one over the limit of 3; group 1 has
  // exactly 3 and passes.
  const GroupColourSets groups = MakeGroupColourSets(cells, {3, 2, 2, 2}, 3);
  EXPECT_EQ(groups.sets, (std::vector<ColourSet>{{1, 2, 3, 4}, {9, 10, 11}}));
  EXPECT_EQ(groups.groupOfCell, (std::vector<int32_t>{0, 0, 1, 0, 0, 1}));
  ASSERT_EQ(groups.overfull.size(), 1u);
  EXPECT_EQ(groups.overfull[0].group, 0);
  EXPECT_EQ(groups.overfull[0].colours, 4);
  const GroupColourSets fits = MakeGroupColourSets(cells, {3, 2, 2, 2}, 15);
  EXPECT_TRUE(fits.overfull.empty());
  const BankPacking packing = PackColourSets(fits.sets, 15, 16);
  EXPECT_EQ(packing.bankOfSet.size(), 2u);
  EXPECT_THROW(MakeGroupColourSets(cells, {2, 2, 2, 2}, 15), std::invalid_argument);
}

TEST(GroupBanks, IndexedGroupsNameOneBank) {
  struct Case {
    const char* what;
    std::vector<NamedBanks> cells;  // 2 x 2 cells, groups of 2 x 1
    bool agree;
    int32_t group, y, bank, otherBank;
    std::vector<int32_t> bankOfGroup;
  };
  // In a cell, -1 stands for no bank. A group that names none gets bank 0, and a conflict leaves
  // bankOfGroup empty.
  const Case cases[] = {
      {"empty cells go with any bank",
       {{3, -1}, {-1, -1}, {-1, -1}, {-1, -1}},
       true,
       -1,
       0,
       -1,
       -1,
       {3, 0}},
      {"two banks in the lower group, lower first",
       {{2, -1}, {2, -1}, {7, -1}, {4, -1}},
       false,
       1,
       1,
       4,
       7,
       {}},
      {"a cell of two banks", {{1, 6}, {-1, -1}, {0, -1}, {0, -1}}, false, 0, 0, 1, 6, {}},
  };
  for (const Case& c : cases) {
    const GroupBankCheck check = CheckGroupBanks(c.cells, {2, 2, 2, 1});
    EXPECT_EQ(check.agree, c.agree) << c.what;
    EXPECT_EQ(check.group, c.group) << c.what;
    EXPECT_EQ(check.y, c.y) << c.what;
    EXPECT_EQ(check.bank, c.bank) << c.what;
    EXPECT_EQ(check.otherBank, c.otherBank) << c.what;
    EXPECT_EQ(check.bankOfGroup, c.bankOfGroup) << c.what;
  }
}

}  // namespace
