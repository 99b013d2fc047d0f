// The hash-indexed conversion against the plain reference (pixel reads, a
// linear scan of the table, the step-by-step walk) on many random images
// with few colours, so that equal and mirrored cells come up often.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "cells/build_layout.h"
#include "image_fixture.h"
#include "layout_reference.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t Pick(std::mt19937& random, int32_t low, int32_t high) {
  return low + static_cast<int32_t>(random() % static_cast<uint32_t>(high - low + 1));
}

std::string Describe(const Settings& s, const RunState& state, int round) {
  std::ostringstream text;
  text << "round " << round << ": " << state.picture.bits << "-bit " << state.picture.width << "x"
       << state.picture.height << " bank " << s.bankedCells << " region " << s.regionX << ","
       << s.regionY << " " << s.regionWidth << "x" << s.regionHeight << " cell " << s.cellWidth
       << "x" << s.cellHeight << " per-cell " << s.bankOfEachCell << " group " << s.groupWidth
       << "x" << s.groupHeight << " flip " << static_cast<int>(s.flipMode) << " mode "
       << static_cast<int>(s.cellMode) << " blank " << s.blankFirstCell << " noMerge " << s.noMerge
       << " start cells " << state.cellCount;
  return text.str();
}

// A cell file for Reference and Append runs: cells the image holds, shuffled,
// some twice, some missing, plus cells it may not hold.
Bytes CellFile(std::mt19937& random, const Bytes& cellsOfImage, int32_t cellBytes) {
  const auto count = static_cast<int32_t>(cellsOfImage.size() / static_cast<size_t>(cellBytes));
  std::vector<int32_t> picks;
  for (int32_t i = 0; i < count; ++i) {
    if (random() % 8 == 0) continue;
    picks.push_back(i);
    if (random() % 4 == 0) picks.push_back(i);
  }
  std::shuffle(picks.begin(), picks.end(), random);
  Bytes file;
  for (int32_t i : picks) {
    auto from = cellsOfImage.begin() + static_cast<long>(i) * cellBytes;
    file.insert(file.end(), from, from + cellBytes);
  }
  for (int extra = Pick(random, 0, 3); extra > 0; --extra)
    for (int32_t k = 0; k < cellBytes; ++k) file.push_back(static_cast<uint8_t>(random() & 3));
  if (cellBytes > 1 && random() % 6 == 0)  // a partial cell at the end, not counted
    file.resize(file.size() + static_cast<size_t>(Pick(random, 1, cellBytes - 1)), 1);
  return file;
}

TEST(BuildLayout, AgreesWithTheLinearScan) {
  constexpr int kRounds = 3000;
  std::mt19937 random(20240601);
  int matched = 0, flipped = 0, refused = 0, twoBanks = 0, bankedRuns = 0;
  for (int round = 0; round < kRounds; ++round) {
    Settings s;
    const int bits = random() % 2 ? 4 : 8;
    s.bankedCells = bits == 8 && random() % 3 == 0;
    // Per-cell banks in half the bank-mode rounds, on pictures drawn bank by bank.
    s.bankOfEachCell = s.bankedCells && random() % 2 == 0;
    const bool fourBitCells = bits == 4 || s.bankedCells;
    // Rows of 4 and 8 bytes are hashed and compared as words, up to 16 rows;
    // every other shape builds its flipped forms.
    const int32_t widths4[] = {2, 4, 8};
    const int32_t widths8[] = {1, 2, 3, 8};
    s.cellWidth = fourBitCells ? widths4[random() % 3] : widths8[random() % 4];
    if (random() % 8 == 0) s.cellWidth = fourBitCells ? 16 : 4;
    s.cellHeight = random() % 16 == 0 ? 17 : Pick(random, 1, 3);
    s.groupWidth = s.cellWidth * Pick(random, 1, 3);
    s.groupHeight = s.cellHeight * Pick(random, 1, 3);
    const int32_t width = Pick(random, 1, 40);
    const int32_t height = Pick(random, 1, 16);
    // Half the time the whole image, else a random region inside it.
    const bool whole = random() % 2;
    s.regionX = whole ? 0 : Pick(random, 0, width - 1);
    s.regionY = whole ? 0 : Pick(random, 0, height - 1);
    s.regionWidth = whole ? width : Pick(random, 1, width - s.regionX);
    s.regionHeight = whole ? height : Pick(random, 1, height - s.regionY);
    s.flipMode = static_cast<FlipMode>(random() % 4);
    s.noMerge = s.flipMode == FlipMode::None && random() % 8 == 0;
    s.layoutWide = s.flipMode != FlipMode::None || random() % 2;
    s.layoutHeader = random() % 4 != 0;
    if (s.bankOfEachCell) s.layoutWide = true;
    s.entryBank = s.layoutWide && !s.bankOfEachCell ? Pick(random, 0, 15) : 0;
    s.layoutOffset = Pick(random, 0, 1100);
    const int modeRoll = static_cast<int>(random() % 6);
    s.cellMode = modeRoll < 3   ? CellMode::New
                 : modeRoll < 5 ? CellMode::Append
                                : CellMode::Reference;
    if (s.cellMode == CellMode::Reference) s.noMerge = false;
    s.blankFirstCell = s.cellMode == CellMode::New && random() % 3 == 0;

    // Two or three colours; the high nibble varies too, which bank mode drops.
    const uint8_t colours[3] = {0, static_cast<uint8_t>(bits == 4 ? 5 : 0x35),
                                static_cast<uint8_t>(bits == 4 ? 9 : 0x89)};
    const int used = Pick(random, 2, 3);
    // Per-cell banks: each cell of the region's grid in a bank of its own
    // (two banks only, so that equal shapes meet in both); colour-0 pixels in
    // any bank; now and then a stray pixel of a third bank, which is refused.
    const auto banked = [&](int x, int y, uint8_t colour) {
      const int cell = (x - s.regionX) / s.cellWidth + (y - s.regionY) / s.cellHeight;
      const uint8_t bank = (colour & 0x0F) == 0  ? static_cast<uint8_t>(random() % 16)
                           : random() % 300 == 0 ? 0x0E
                           : x < s.regionX || y < s.regionY
                               ? 0x0D
                               : static_cast<uint8_t>(3 + 4 * (cell % 2));
      return static_cast<uint8_t>(bank << 4 | (colour & 0x0F));
    };
    const Bytes image = ImageBmp(bits, width, height, MakePixels(width, height, [&](int x, int y) {
                                   const uint8_t colour = colours[random() % used];
                                   return s.bankOfEachCell ? banked(x, y, colour) : colour;
                                 }));

    Bytes file;
    if (s.cellMode != CellMode::New) {
      // The image's own cells, as a plain new run finds them, feed the file.
      Settings plain = s;
      plain.cellMode = CellMode::New;
      plain.blankFirstCell = plain.noMerge = plain.bankOfEachCell = false;
      RunState probe;
      PrepareRun(plain, probe, image);
      ASSERT_GT(BuildLayoutLinear(plain, probe).length, 0);
      file = CellFile(random,
                      Bytes(probe.cellTable.begin(),
                            probe.cellTable.begin() + probe.cellCount * probe.cellBytes),
                      probe.cellBytes);
    }

    RunState fast;
    PrepareRun(s, fast, image, file);
    RunState slow = fast;
    const std::string what = Describe(s, fast, round);
    const LayoutResult expected = BuildLayoutLinear(s, slow);
    ASSERT_TRUE(BuildLayout(s, fast) == expected) << what;
    ASSERT_EQ(fast.layout, slow.layout) << what;
    ASSERT_EQ(fast.cellTable, slow.cellTable) << what;
    ASSERT_EQ(fast.cellCount, slow.cellCount) << what;
    ASSERT_EQ(fast.maxCellIndex, slow.maxCellIndex) << what;
    ASSERT_EQ(FailureText(fast.diagnostics), FailureText(slow.diagnostics)) << what;
    ASSERT_EQ(fast.cellBanks, slow.cellBanks) << what;

    if (expected.outcome == LayoutOutcome::NoMatch) ++refused;
    if (expected.outcome == LayoutOutcome::CellInTwoBanks) ++twoBanks;
    if (expected.length > 0 && s.bankOfEachCell) ++bankedRuns;
    const int entries = expected.length > 0
                            ? (expected.length - (s.layoutHeader ? 16 : 0)) / (s.layoutWide ? 2 : 1)
                            : 0;
    if (expected.length > 0 && fast.cellCount < entries) ++matched;
    if (expected.length > 0 && s.layoutWide)
      for (int i = 0; i < entries; ++i)
        if ((fast.layout[static_cast<size_t>((s.layoutHeader ? 16 : 0) + 2 * i + 1)] & 0x0C) != 0) {
          ++flipped;
          break;
        }
  }
  // The rounds must really exercise merging, flips and refusals.
  EXPECT_GT(matched, kRounds / 4);
  EXPECT_GT(flipped, kRounds / 6);
  EXPECT_GT(refused, kRounds / 100);
  EXPECT_GT(twoBanks, kRounds / 100);
  EXPECT_GT(bankedRuns, kRounds / 20);
}

}  // namespace
