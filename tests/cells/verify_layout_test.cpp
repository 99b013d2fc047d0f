// The check a conversion makes by drawing its layout back: silent on a
// sound layout, and on a broken one naming the first pixel that differs.
#include "cells/verify_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "cells/build_layout.h"
#include "image_fixture.h"
#include "layout_reference.h"

namespace {

struct ConvertedRun {
  Settings settings;
  RunState state;
  int32_t length = 0;
};

ConvertedRun Convert(Settings settings, int bits, int32_t width, int32_t height,
                     const std::vector<uint8_t>& pixels) {
  ConvertedRun run;
  run.settings = settings;
  PrepareRun(run.settings, run.state, ImageBmp(bits, width, height, pixels));
  run.length = BuildLayout(run.settings, run.state).length;
  return run;
}

// 4 x 2 cells of 2 x 2 pixels: cell (cx, cy) is filled with 1 + cx + 4 * cy
// except its bottom-right pixel, which is 0 so the cells are not symmetric.
uint8_t PixelOfGrid(int x, int y) {
  if (x % 2 == 1 && y % 2 == 1) return 0;
  return static_cast<uint8_t>(1 + x / 2 + 4 * (y / 2));
}

// A check that failed at a pixel it could draw.
void ExpectFirstDifference(const VerifyResult& r, int32_t x, int32_t y, int32_t expected,
                           int32_t drawn) {
  EXPECT_FALSE(r.matches);
  EXPECT_EQ(r.failure, RenderFailure::None);
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.expected, expected);
  EXPECT_EQ(r.drawn, drawn);
}

Settings TwoByTwo() {
  Settings s;
  s.cellWidth = s.cellHeight = s.groupWidth = s.groupHeight = 2;
  return s;
}

TEST(VerifyConversion, SoundLayoutsMatch) {
  const std::vector<uint8_t> grid = MakePixels(8, 4, PixelOfGrid);
  // 4-bit with a bank, 8-bit with groups and an offset, bank mode, a region
  // cut inside cells, no header.
  Settings bank = TwoByTwo();
  bank.entryBank = 9;
  Settings grouped = TwoByTwo();
  grouped.groupWidth = grouped.groupHeight = 4;
  grouped.layoutOffset = 100;
  Settings banks = TwoByTwo();
  banks.bankedCells = true;
  Settings region = TwoByTwo();
  region.regionX = 1;
  region.regionY = 1;
  region.regionWidth = 5;
  region.regionHeight = 3;
  region.layoutHeader = false;
  region.flipMode = FlipMode::Both;
  Settings cutGroups = grouped;
  cutGroups.regionWidth = 6;  // three cells across: the right groups are cut
  const struct {
    const char* what;
    Settings settings;
    int bits;
  } cases[] = {{"bank", bank, 4},
               {"groups", grouped, 8},
               {"bank mode", banks, 8},
               {"region", region, 4},
               {"groups cut at the edge", cutGroups, 8}};
  for (const auto& c : cases) {
    const ConvertedRun run = Convert(c.settings, c.bits, 8, 4, grid);
    ASSERT_GT(run.length, 0) << c.what;
    EXPECT_TRUE(VerifyConversion(run.settings, run.state, run.length).matches) << c.what;
  }
}

TEST(VerifyConversion, NamesTheFirstPixelOfABrokenEntry) {
  const ConvertedRun sound = Convert(TwoByTwo(), 8, 8, 4, MakePixels(8, 4, PixelOfGrid));
  ASSERT_EQ(sound.length, 16 + 2 * 8);
  ASSERT_EQ(sound.state.cellCount, 8);

  // Entry 5 (cell position 1,1: pixels x 2-3, y 2-3) named cell 5; make it cell 6.
  ConvertedRun index = sound;
  index.state.layout[16 + 2 * 5] = 6;
  VerifyResult r = VerifyConversion(index.settings, index.state, index.length);
  ExpectFirstDifference(r, 2, 2, 6, 7);

  // The same entry shown mirrored left-right: its top row (6 6) still
  // matches, the bottom row (6 0) is drawn (0 6).
  ConvertedRun flip = sound;
  flip.state.layout[16 + 2 * 5 + 1] = 0x04;
  r = VerifyConversion(flip.settings, flip.state, flip.length);
  ExpectFirstDifference(r, 2, 3, 6, 0);

  // One pixel of a stored cell changed: every position showing it differs.
  ConvertedRun cell = sound;
  cell.state.cellTable[3 * 4 + 1] = 15;  // cell 3, top-right pixel, at x 7, y 0
  r = VerifyConversion(cell.settings, cell.state, cell.length);
  ExpectFirstDifference(r, 7, 0, 4, 15);
}

TEST(VerifyConversion, TheFirstDifferenceIsRowByRowNotInTheLayoutsOrder) {
  // Groups of 2 x 2 cells: entry 0 is cell (0, 0), entry 5 cell (3, 0).
  Settings grouped = TwoByTwo();
  grouped.groupWidth = grouped.groupHeight = 4;
  ConvertedRun run = Convert(grouped, 8, 8, 4, MakePixels(8, 4, PixelOfGrid));
  ASSERT_EQ(run.state.cellCount, 8);
  run.state.layout[16 + 2 * 0 + 1] = 0x04;  // (0, 0) mirrored: its bottom row differs at (0, 1)
  run.state.layout[16 + 2 * 5] = 6;         // (3, 0) names cell 6: its top row differs at (6, 0)
  const VerifyResult r = VerifyConversion(run.settings, run.state, run.length);
  ExpectFirstDifference(r, 6, 0, 4, 7);
}

// Per-cell banks: cell (cx, cy) of the grid in bank 2 + cx, its pixels' low
// 4 bits the grid's, its bottom-right pixel (low bits 0) in bank 15, which
// names no bank. Each entry carries its position's bank.
TEST(VerifyConversion, PerCellBanksCompareEachPositionsBank) {
  Settings s = TwoByTwo();
  s.bankedCells = true;
  s.bankOfEachCell = true;
  const ConvertedRun sound = Convert(s, 8, 8, 4, MakePixels(8, 4, [](int x, int y) {
                                       const int low = PixelOfGrid(x, y) & 0x0F;
                                       return low == 0 ? 0xF0 : ((2 + x / 2) << 4) | low;
                                     }));
  ASSERT_GT(sound.length, 0);
  EXPECT_TRUE(VerifyConversion(sound.settings, sound.state, sound.length).matches);

  // Entry 6 (cell 2,1 in bank 4, pixels x 4-5, y 2-3) moved to bank 9.
  ConvertedRun bank = sound;
  ASSERT_EQ(bank.state.layout[16 + 2 * 6 + 1] >> 4, 4);
  bank.state.layout[16 + 2 * 6 + 1] =
      static_cast<uint8_t>(0x90 | (bank.state.layout[16 + 13] & 15));
  const VerifyResult r = VerifyConversion(bank.settings, bank.state, bank.length);
  ExpectFirstDifference(r, 4, 2, 0x47, 0x97);
}

TEST(VerifyConversion, NamesAnIndexThatWouldSpillIntoTheFlipBits) {
  // Eight cells with offset 1020: cells 4-7 are written as 1024-1027, which
  // read back as mirrored cells 0-3 less the offset. The answer is the
  // cause: cell 7 does not fit, and the entries name 4 cells from 1020.
  Settings s = TwoByTwo();
  s.layoutOffset = 1020;
  const ConvertedRun run = Convert(s, 8, 8, 4, MakePixels(8, 4, PixelOfGrid));
  ASSERT_GT(run.length, 0);
  const VerifyResult r = VerifyConversion(run.settings, run.state, run.length);
  EXPECT_FALSE(r.matches);
  EXPECT_EQ(r.cellPastEntries, 7);
  EXPECT_EQ(r.cellsHeld, 4);
  // One index below the limit: everything draws back.
  s.layoutOffset = 1016;
  const ConvertedRun fits = Convert(s, 8, 8, 4, MakePixels(8, 4, PixelOfGrid));
  const VerifyResult sound = VerifyConversion(fits.settings, fits.state, fits.length);
  EXPECT_TRUE(sound.matches);
  EXPECT_EQ(sound.cellPastEntries, -1);
}

TEST(VerifyConversion, ALayoutTooShortCannotBeDrawn) {
  const ConvertedRun run = Convert(TwoByTwo(), 8, 8, 4, MakePixels(8, 4, PixelOfGrid));
  const VerifyResult r = VerifyConversion(run.settings, run.state, run.length - 2);
  EXPECT_FALSE(r.matches);
  EXPECT_EQ(r.failure, RenderFailure::LayoutTooShort);
}

}  // namespace
