// Cells placed in the banks of a palette file: strict and seeded placing,
// and reading the file's banks.
#include "cells/palette_seeding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Sets = std::vector<ColourSet>;

TEST(BanksFromPaletteFile, SeededBanksEndAtTheirLastColourStrictOnesKeepAllPlaces) {
  std::vector<uint8_t> file(64, 0);
  file[2] = 0x05;  // bank 0: 0005, 0003, then black
  file[4] = 0x03;
  file[32 + 2] = 0x00;  // bank 1: black, 7C00
  file[32 + 4] = 0x00;
  file[32 + 5] = 0x7C;
  EXPECT_EQ(BanksFromPaletteFile(file, 16, 16, true), (Sets{{5, 3}, {0, 0x7C00}}));
  const Sets strict = BanksFromPaletteFile(file, 16, 16, false);
  ASSERT_EQ(strict.size(), 2u);
  EXPECT_EQ(strict[0].size(), 15u);
  EXPECT_EQ(strict[0][1], 3);
  EXPECT_TRUE(BanksFromPaletteFile(std::vector<uint8_t>(33, 0), 16, 16, true).empty());
  EXPECT_TRUE(BanksFromPaletteFile(file, 16, 1, true).empty());
  EXPECT_EQ(BanksFromPaletteFile(std::vector<uint8_t>(512, 0), 256, 1, true), (Sets{{}}));
}

TEST(PlaceInGivenBanks, StrictUsesTheFirstBankHoldingTheCellAndNamesAMissingColour) {
  GivenBankPlacing p = PlaceInGivenBanks({{1, 2}, {}, {3}}, {{9}, {3, 2, 1}}, true, 15, 16);
  EXPECT_TRUE(p.placed);
  EXPECT_EQ(p.bankOfSet, (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(p.banks, (Sets{{9}, {3, 2, 1}}));

  // Bank 0 misses 4 and 9, bank 1 only 1: the colour named is from bank 1.
  p = PlaceInGivenBanks({{3}, {1, 4, 9}}, {{1, 2}, {3, 9, 4, 5}}, true, 15, 16);
  EXPECT_FALSE(p.placed);
  EXPECT_EQ(p.failedSet, 1);
  EXPECT_EQ(p.missingColour, 1);
}

TEST(PlaceInGivenBanks, SeededGrowsBanksWithRoomThenAddsNewOnes) {
  // Room in bank 0 for 5; none left for 6 and 7, which get a new bank.
  GivenBankPlacing p = PlaceInGivenBanks({{2, 5}, {6, 7}}, {{1, 2}}, false, 3, 16);
  EXPECT_TRUE(p.placed);
  EXPECT_EQ(p.banks, (Sets{{1, 2, 5}, {6, 7}}));
  EXPECT_EQ(p.bankOfSet, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(p.banksNeeded, 2);

  p = PlaceInGivenBanks({{2, 5}, {6, 7}}, {{1, 2}}, false, 3, 1);
  EXPECT_FALSE(p.placed);
  EXPECT_EQ(p.banksNeeded, 2);
  EXPECT_EQ(p.lowerBound, 2);

  // Nothing given: the sets are packed as without a file.
  p = PlaceInGivenBanks({{4}, {4, 8}}, {}, false, 15, 16);
  EXPECT_TRUE(p.placed);
  EXPECT_EQ(p.banks, (Sets{{4, 8}}));
}

}  // namespace
