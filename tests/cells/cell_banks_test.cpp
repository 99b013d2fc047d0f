// Per-cell banks: every position's bank from its own pixels, cells merged on
// their 4-bit colours alone. Layout and cell bytes below are worked out by
// hand: an entry is bank x 4096 + flip + index, little-endian; a 2 x 2 cell
// is two bytes, each the row's left colour in bits 0-3 and the right in 4-7.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/build_layout.h"
#include "image_fixture.h"
#include "layout_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One 2 x 2 cell of an 8-bit picture: top-left, top-right, bottom-left,
// bottom-right colour index.
using Quad = std::vector<uint8_t>;

// The cells side by side, one row of 2 x 2 cells.
Bytes PictureOf(const std::vector<Quad>& cells) {
  const auto width = static_cast<int32_t>(2 * cells.size());
  return ImageBmp(8, width, 2, MakePixels(width, 2, [&](int x, int y) {
                    return cells[static_cast<size_t>(x / 2)][static_cast<size_t>(2 * y + x % 2)];
                  }));
}

Settings PerCellSettings() {
  Settings s;
  s.bankedCells = s.bankOfEachCell = true;
  s.cellWidth = s.cellHeight = 2;
  s.layoutHeader = false;
  return s;
}

struct BankCase {
  const char* name;
  std::vector<Quad> cells;
  FlipMode flip;
  CellMode mode;
  Bytes cellFile;                  // Append and Reference
  Bytes layout;                    // the entries
  Bytes table;                     // the whole cell table afterwards
  std::vector<int8_t> firstBanks;  // each cell's bank for the sheet
};

void PrintTo(const BankCase& c, std::ostream* os) { *os << c.name; }

class PerCellBanks : public ::testing::TestWithParam<BankCase> {};

TEST_P(PerCellBanks, EntriesCellsAndSheetBanks) {
  const BankCase& c = GetParam();
  Settings s = PerCellSettings();
  s.flipMode = c.flip;
  s.cellMode = c.mode;
  RunState state;
  PrepareRun(s, state, PictureOf(c.cells), c.cellFile);
  RunState reference = state;
  const int32_t length = BuildLayout(s, state).length;
  ASSERT_EQ(length, static_cast<int32_t>(c.layout.size())) << FailureText(state.diagnostics);
  EXPECT_EQ(Bytes(state.layout.begin(), state.layout.begin() + length), c.layout);
  EXPECT_EQ(Bytes(state.cellTable.begin(), state.cellTable.begin() + state.cellCount * 2), c.table);
  EXPECT_EQ(state.cellBanks, c.firstBanks);
  ASSERT_EQ(BuildLayoutLinear(s, reference).length, length);
  EXPECT_EQ(reference.layout, state.layout);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PerCellBanks,
    ::testing::Values(
        BankCase{"BankOfEachCell",
                 {{0x12, 0x13, 0x11, 0x12}, {0x35, 0x36, 0x37, 0x38}, {0xF1, 0xF2, 0xF3, 0xF4}},
                 FlipMode::None,
                 CellMode::New,
                 {},
                 {0x00, 0x10, 0x01, 0x30, 0x02, 0xF0},
                 {0x32, 0x21, 0x65, 0x87, 0x21, 0x43},
                 {1, 3, 15}},
        // Colour 0 of banks 2, 15 and 5 beside colours of banks 3 and 4.
        BankCase{"ColourZeroFitsAnyBank",
                 {{0x20, 0x31, 0xF0, 0x00}, {0x40, 0x45, 0x50, 0x45}},
                 FlipMode::None,
                 CellMode::New,
                 {},
                 {0x00, 0x30, 0x01, 0x40},
                 {0x10, 0x00, 0x50, 0x50},
                 {3, 4}},
        // Only colour 0, of several banks: bank 0, and the same cell as an
        // all-zero one.
        BankCase{"BlankCellTakesBankZero",
                 {{0x10, 0x20, 0x30, 0xF0}, {0x00, 0x00, 0x00, 0x00}, {0x71, 0x70, 0x70, 0x70}},
                 FlipMode::None,
                 CellMode::New,
                 {},
                 {0x00, 0x00, 0x00, 0x00, 0x01, 0x70},
                 {0x00, 0x00, 0x01, 0x00},
                 {0, 7}},
        BankCase{"SameShapeInTwoBanksIsOneCell",
                 {{0x12, 0x13, 0x14, 0x15}, {0x52, 0x53, 0x54, 0x55}},
                 FlipMode::None,
                 CellMode::New,
                 {},
                 {0x00, 0x10, 0x00, 0x50},
                 {0x32, 0x54},
                 {1}},
        // Bank 2 as stored; bank 7 mirrored, bank 9 upside down, bank 1 both.
        BankCase{"FlipsAcrossBanks",
                 {{0x21, 0x22, 0x23, 0x24},
                  {0x72, 0x71, 0x74, 0x73},
                  {0x93, 0x94, 0x91, 0x92},
                  {0x14, 0x13, 0x12, 0x11}},
                 FlipMode::Both,
                 CellMode::New,
                 {},
                 {0x00, 0x20, 0x00, 0x74, 0x00, 0x98, 0x00, 0x1C},
                 {0x21, 0x43},
                 {2}},
        // The file's cell 0 shown in bank 4, a new cell in bank 9 after it.
        BankCase{"AppendReusesFileCellsInAnyBank",
                 {{0x41, 0x42, 0x43, 0x44}, {0x95, 0x95, 0x95, 0x95}},
                 FlipMode::None,
                 CellMode::Append,
                 {0x21, 0x43},
                 {0x00, 0x40, 0x01, 0x90},
                 {0x21, 0x43, 0x55, 0x55},
                 {4, 9}},
        // File cell 0 unused by the picture keeps no bank (-1).
        BankCase{"ReferenceNamesFileCellsWithTheirBanks",
                 {{0xC5, 0xC5, 0xC5, 0xC5}, {0xC5, 0xC5, 0xC5, 0xC5}},
                 FlipMode::None,
                 CellMode::Reference,
                 {0x21, 0x43, 0x55, 0x55},
                 {0x01, 0xC0, 0x01, 0xC0},
                 {0x21, 0x43, 0x55, 0x55},
                 {-1, 12}}),
    [](const ::testing::TestParamInfo<BankCase>& info) { return std::string(info.param.name); });

// A cell whose colours lie in two banks ends the conversion at that cell,
// naming its top-left pixel in the picture and both banks, lower first.
TEST(PerCellBanks, CellInTwoBanksIsRefused) {
  struct Refusal {
    std::vector<uint8_t> strays;  // colours put into the cell at (16, 8), in reading order
    const char* message;
  };
  const Refusal refusals[] = {
      {{0x31, 0x12}, "セル(16,8)に２つのパレットバンクの色があります。(bank=1,3)"},
      {{0x51, 0x20, 0x21, 0x91}, "セル(16,8)に２つのパレットバンクの色があります。(bank=2,5)"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    // 24 x 16 of 8 x 8 cells, region from (8, 0): the cell at (16, 8) is its last.
    Bytes pixels(24 * 16, 0x00);
    for (size_t i = 0; i < r.strays.size(); ++i) pixels[(8 + 2) * 24 + 16 + 2 * i] = r.strays[i];
    Settings s;
    s.bankedCells = s.bankOfEachCell = true;
    s.regionX = 8;
    s.regionWidth = 16;
    s.regionHeight = 16;
    RunState state;
    PrepareRun(s, state, ImageBmp(8, 24, 16, pixels));
    RunState reference = state;
    EXPECT_EQ(BuildLayout(s, state).outcome, LayoutOutcome::CellInTwoBanks);
    EXPECT_EQ(FailureText(state.diagnostics), r.message);
    EXPECT_EQ(BuildLayoutLinear(s, reference).outcome, LayoutOutcome::CellInTwoBanks);
    EXPECT_EQ(FailureText(reference.diagnostics), r.message);
  }
}

}  // namespace
