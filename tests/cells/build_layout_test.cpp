// The conversion: scan order, matching preferences, the cell-file modes and
// the layout it leaves, checked on small hand-made images.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cells/build_layout.h"
#include "cells/cell_index.h"
#include "core/bytes.h"
#include "image_fixture.h"
#include "layout_reference.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Position = std::pair<int, int>;

// Takes the total length that BuildLayout returned, header included, and gives the entry bytes
// alone. Pass header as false for a layout without the 16 header bytes.
Bytes Entries(const RunState& state, int32_t length, bool header = true) {
  return Bytes(state.layout.begin() + (header ? 16 : 0), state.layout.begin() + length);
}

// 8-bit image whose every 8 x 8 cell is filled with a number naming its
// corner: 1 + x / 8 + 16 * (y / 8).
Bytes NamedCells(int32_t width, int32_t height) {
  // Numbers start at 1 so that no cell is all zero, and stay distinct for images up to 16 cells
  // wide.
  return ImageBmp(8, width, height,
                  MakePixels(width, height, [](int x, int y) { return 1 + x / 8 + 16 * (y / 8); }));
}

// Sizes and positions are in pixels. The order lists the top left corner of each cell in the
// image, in the sequence the conversion should visit them.
struct OrderCase {
  int32_t imageWidth, imageHeight;
  int32_t regionX, regionY, regionWidth, regionHeight;
  int32_t groupWidth, groupHeight;
  std::vector<Position> order;
};

TEST(BuildLayout, VisitsGroupByGroup) {
  const OrderCase cases[] = {
      {32,
       16,
       0,
       0,
       32,
       16,
       16,
       16,
       {{0, 0}, {8, 0}, {0, 8}, {8, 8}, {16, 0}, {24, 0}, {16, 8}, {24, 8}}},
      {24, 16, 0, 0, 24, 16, 16, 16, {{0, 0}, {8, 0}, {0, 8}, {8, 8}, {16, 0}, {16, 8}}},
      {24,
       24,
       0,
       0,
       24,
       24,
       16,
       16,
       {{0, 0}, {8, 0}, {0, 8}, {8, 8}, {16, 0}, {16, 8}, {0, 16}, {8, 16}, {16, 16}}},
      {8, 24, 0, 0, 8, 24, 8, 16, {{0, 0}, {0, 8}, {0, 16}}},
      {32,
       16,
       0,
       0,
       32,
       16,
       8,
       8,
       {{0, 0}, {8, 0}, {16, 0}, {24, 0}, {0, 8}, {8, 8}, {16, 8}, {24, 8}}},
      // Region away from the origin: groups start at its corner.
      {40, 32, 8, 8, 24, 16, 16, 16, {{8, 8}, {16, 8}, {8, 16}, {16, 16}, {24, 8}, {24, 16}}},
  };
  for (const OrderCase& c : cases) {
    Settings settings;
    settings.regionX = c.regionX;
    settings.regionY = c.regionY;
    settings.regionWidth = c.regionWidth;
    settings.regionHeight = c.regionHeight;
    settings.groupWidth = c.groupWidth;
    settings.groupHeight = c.groupHeight;
    RunState state;
    PrepareRun(settings, state, NamedCells(c.imageWidth, c.imageHeight));
    const auto count = static_cast<int32_t>(c.order.size());
    ASSERT_EQ(BuildLayout(settings, state).length, 16 + 2 * count);
    ASSERT_EQ(state.cellCount, count);
    std::vector<Position> visited;
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(GetU16LE(&state.layout[16 + 2 * i]), i);  // every cell is new
      const int id = state.cellTable[static_cast<size_t>(i) * 64] - 1;
      visited.emplace_back(id % 16 * 8, id / 16 * 8);
    }
    EXPECT_EQ(visited, c.order) << "region " << c.regionWidth << "x" << c.regionHeight << " groups "
                                << c.groupWidth << "x" << c.groupHeight;
    EXPECT_EQ(state.layout[8], (c.regionWidth + 7) / 8);
    EXPECT_EQ(state.layout[9], (c.regionHeight + 7) / 8);
  }
}

TEST(BuildLayout, CellPastTheImageEdgeReadsZeros) {
  Settings settings;
  RunState state;
  PrepareRun(settings, state,
             ImageBmp(8, 20, 8, MakePixels(20, 8, [](int x, int y) { return 1 + x + 20 * y; })));
  ASSERT_EQ(BuildLayout(settings, state).length, 16 + 3 * 2);
  ASSERT_EQ(state.cellCount, 3);
  const uint8_t* third = &state.cellTable[2 * 64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(third[y * 8 + x], x < 4 ? 17 + x + 20 * y : 0) << x << "," << y;
}

// 2 x 2 cells, 8-bit, one byte a pixel: the flip rules are easy to read.
struct MatchCase {
  // Cells are written row by row. From 1 2 3 4, mirroring gives 2 1 4 3, upside down gives 3 4 1 2
  // and a half turn gives 4 3 2 1. In an entry 0x0400 marks mirrored and 0x0800 upside down; a
  // half turn sets both.
  const char* what;
  FlipMode flipMode;
  std::vector<Bytes> table;  // the cell file, in Append mode
  Bytes cell;                // the image: one cell
  int32_t entry;             // expected entry value
  int32_t cellCount;         // expected afterwards
};

TEST(BuildLayout, MatchPreferences) {
  const Bytes filler = {9, 9, 9, 9};
  const MatchCase cases[] = {
      {"lower mirrored index beats higher plain one",
       FlipMode::Horizontal,
       {filler, filler, filler, {2, 1, 4, 3}, filler, filler, filler, {1, 2, 3, 4}},
       {1, 2, 3, 4},
       0x0400 + 3,
       8},
      {"its own mirror image takes no flip bit",
       FlipMode::Both,
       {filler, filler, {1, 1, 2, 2}},
       {1, 1, 2, 2},
       2,
       3},
      {"upside down is tried before mirrored",
       FlipMode::Both,
       {filler, filler, filler, filler, {2, 1, 1, 2}},
       {1, 2, 2, 1},
       0x0800 + 4,
       5},
      {"half turn", FlipMode::Both, {filler, {4, 3, 2, 1}}, {1, 2, 3, 4}, 0x0C00 + 1, 2},
      {"half turn needs Both", FlipMode::Vertical, {{4, 3, 2, 1}}, {1, 2, 3, 4}, 1, 2},
      {"mirrored does not count when only upside down is asked",
       FlipMode::Vertical,
       {{2, 1, 4, 3}},
       {1, 2, 3, 4},
       1,
       2},
      {"upside down does not count when only mirrored is asked",
       FlipMode::Horizontal,
       {{3, 4, 1, 2}},
       {1, 2, 3, 4},
       1,
       2},
      {"duplicates in the file: the lowest wins",
       FlipMode::None,
       {filler, {1, 2, 3, 4}, {1, 2, 3, 4}},
       {1, 2, 3, 4},
       1,
       3},
  };
  for (const MatchCase& c : cases) {
    Settings settings;
    settings.cellMode = CellMode::Append;
    settings.flipMode = c.flipMode;
    settings.cellWidth = settings.cellHeight = 2;
    Bytes file;
    for (const Bytes& cell : c.table) file.insert(file.end(), cell.begin(), cell.end());
    RunState state;
    PrepareRun(settings, state, ImageBmp(8, 2, 2, c.cell), file);
    ASSERT_EQ(BuildLayout(settings, state).length, 18) << c.what;
    EXPECT_EQ(GetU16LE(&state.layout[16]), c.entry) << c.what;
    EXPECT_EQ(state.cellCount, c.cellCount) << c.what;
    if (c.cellCount > static_cast<int32_t>(c.table.size())) {  // added as read, never flipped
      EXPECT_EQ(Bytes(state.cellTable.begin() + 4 * static_cast<long>(c.table.size()),
                      state.cellTable.begin() + 4 * static_cast<long>(c.cellCount)),
                c.cell)
          << c.what;
    }
  }
}

// Three 2 x 2 cells side by side: blank, something, blank.
TEST(BuildLayout, BlankFirstCell) {
  const Bytes image = ImageBmp(8, 6, 2, {0, 0, 5, 6, 0, 0, 0, 0, 7, 8, 0, 0});
  struct Case {
    bool noMerge;
    Bytes entries;
    Bytes table;
  };
  const Case cases[] = {
      // blank positions share cell 0
      {false, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 5, 6, 7, 8}},
      // every position its own cell; none points at cell 0
      {true, {1, 0, 2, 0, 3, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.blankFirstCell = true;
    settings.noMerge = c.noMerge;
    settings.cellWidth = settings.cellHeight = 2;
    RunState state;
    PrepareRun(settings, state, image);
    const int32_t length = BuildLayout(settings, state).length;
    ASSERT_EQ(length, 22);
    EXPECT_EQ(Entries(state, length), c.entries);
    EXPECT_EQ(state.cellCount * 4, static_cast<int32_t>(c.table.size()));
    EXPECT_EQ(
        Bytes(state.cellTable.begin(), state.cellTable.begin() + static_cast<long>(c.table.size())),
        c.table);
  }
}

TEST(BuildLayout, NoCompressStoresEqualCellsAgain) {
  Settings settings;
  settings.noMerge = true;
  settings.cellMode = CellMode::Append;
  settings.cellWidth = settings.cellHeight = 2;
  RunState state;
  PrepareRun(settings, state, ImageBmp(8, 4, 2, {1, 2, 1, 2, 3, 4, 3, 4}), Bytes{1, 2, 3, 4});
  const int32_t length = BuildLayout(settings, state).length;
  ASSERT_EQ(length, 20);
  EXPECT_EQ(Entries(state, length), (Bytes{1, 0, 2, 0}));
  EXPECT_EQ(state.cellCount, 3);
  EXPECT_EQ(Bytes(state.cellTable.begin(), state.cellTable.begin() + 12),
            (Bytes{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(BuildLayout, ReferenceStopsAtTheFirstUnmatchedCell) {
  // Region at (16, 8), 24 wide: positions (16,8) (24,8) (32,8); the third is unknown.
  Bytes pixels =
      MakePixels(48, 16, [](int x, int y) { return y >= 8 && x >= 16 && x < 32 ? 3 : 0; });
  pixels[static_cast<size_t>(8 * 48 + 32)] = 1;
  Settings settings;
  settings.cellMode = CellMode::Reference;
  settings.regionX = 16;
  settings.regionY = 8;
  settings.regionWidth = 24;
  settings.regionHeight = 8;
  const Bytes file = Bytes(64, 3);  // one cell, all 3
  RunState state;
  PrepareRun(settings, state, ImageBmp(8, 48, 16, pixels), file);
  EXPECT_EQ(BuildLayout(settings, state).outcome, LayoutOutcome::NoMatch);
  EXPECT_EQ(FailureText(state.diagnostics), "一致セルが存在しません。(32,8)\n");
  EXPECT_EQ(Bytes(state.layout.begin(), state.layout.begin() + 16), Bytes(16, 0));  // no header
  EXPECT_EQ(Bytes(state.layout.begin() + 16, state.layout.begin() + 22), (Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(state.cellTable, file);
  EXPECT_EQ(state.cellCount, 1);
}

// A side x side picture cut into cells of cellWidth x cellHeight, each pixel
// 0, 1 or 2: few enough distinct cells for the linear scan to compare with.
// Cell rows, groups cut at the right edge, no merging and Reference mode
// (only the first row's cells in the file) each give the scan's layout,
// table and failure.
void ExpectTheLinearScansResults(int32_t side, int32_t cellWidth, int32_t cellHeight) {
  const Bytes pixels =
      MakePixels(side, side, [](int x, int y) { return (x * 7 + y * 13 + x * y / 5) % 3; });
  Settings rows;
  rows.cellWidth = rows.groupWidth = cellWidth;
  rows.cellHeight = rows.groupHeight = cellHeight;
  rows.regionWidth = rows.regionHeight = side;
  rows.flipMode = FlipMode::Both;
  Settings groups = rows;
  groups.groupWidth = 5 * cellWidth;
  groups.groupHeight = 3 * cellHeight;
  groups.regionX = 1;
  groups.regionWidth = side - 2;
  Settings unmerged = rows;
  unmerged.noMerge = true;
  Settings reference = rows;
  reference.cellMode = CellMode::Reference;
  const struct {
    const char* what;
    Settings settings;
  } cases[] = {
      {"cell rows", rows}, {"groups", groups}, {"no merging", unmerged}, {"reference", reference}};
  for (const auto& c : cases) {
    Settings settings = c.settings;
    Bytes file;
    if (settings.cellMode == CellMode::Reference) {
      Settings add = rows;
      add.regionHeight = cellHeight;
      RunState first;
      PrepareRun(add, first, ImageBmp(8, side, side, pixels));
      ASSERT_EQ(BuildLayout(add, first).outcome, LayoutOutcome::Built);
      file = first.cellTable;
    }
    RunState fast;
    RunState linear;
    PrepareRun(settings, fast, ImageBmp(8, side, side, pixels), file);
    PrepareRun(settings, linear, ImageBmp(8, side, side, pixels), file);
    const LayoutResult built = BuildLayout(settings, fast);
    EXPECT_EQ(built, BuildLayoutLinear(settings, linear)) << c.what;
    EXPECT_EQ(fast.layout, linear.layout) << c.what;
    EXPECT_EQ(fast.cellTable, linear.cellTable) << c.what;
    EXPECT_EQ(FailureText(fast.diagnostics), FailureText(linear.diagnostics)) << c.what;
    EXPECT_EQ(built.outcome == LayoutOutcome::NoMatch, settings.cellMode == CellMode::Reference)
        << c.what;
  }
}

TEST(BuildLayout, BigRegionsReadAheadAndStillPlaceInScanOrder) {
  // 96 x 96 cells of 2 x 2: enough positions for the rows to be read ahead.
  ExpectTheLinearScansResults(192, 2, 2);
}

TEST(BuildLayout, RegionsHashedAheadOnThreadsStillPlaceInScanOrder) {
  // Enough positions for the hashes to be worked out on threads: cells
  // whose flipped forms are built in a scratch block, and cells of 8-byte
  // rows compared as words.
  ExpectTheLinearScansResults(384, 2, 2);
  ExpectTheLinearScansResults(768, 8, 2);
}

TEST(BuildLayout, ReferenceWithoutAWholeCellFailsAtOnce) {
  Settings settings;
  settings.cellMode = CellMode::Reference;
  settings.regionX = 8;
  settings.regionY = 8;
  RunState state;
  PrepareRun(settings, state, ImageBmp(8, 16, 16, Bytes(256, 0)), Bytes(63, 0));
  EXPECT_EQ(BuildLayout(settings, state).outcome, LayoutOutcome::NoMatch);
  EXPECT_EQ(FailureText(state.diagnostics), "一致セルが存在しません。(8,8)\n");
}

TEST(BuildLayout, AppendReusesTheFileCells) {
  // A file of 10 cells 2 x 2, cell k all k; the image shows cells 7, new, 2, new, 7.
  Bytes file;
  for (uint8_t k = 0; k < 10; ++k) file.insert(file.end(), 4, k);
  Settings settings;
  settings.cellMode = CellMode::Append;
  settings.cellWidth = settings.cellHeight = 2;
  const Bytes row = {7, 7, 20, 21, 2, 2, 30, 30, 7, 7};
  Bytes pixels = row;
  pixels.insert(pixels.end(), row.begin(), row.end());
  RunState state;
  PrepareRun(settings, state, ImageBmp(8, 10, 2, pixels), file);
  const int32_t length = BuildLayout(settings, state).length;
  ASSERT_EQ(length, 26);
  EXPECT_EQ(Entries(state, length), (Bytes{7, 0, 10, 0, 2, 0, 11, 0, 7, 0}));
  EXPECT_EQ(state.cellCount, 12);
  EXPECT_EQ(Bytes(state.cellTable.begin(), state.cellTable.begin() + 40), file);
  EXPECT_EQ(Bytes(state.cellTable.begin() + 40, state.cellTable.begin() + 48),
            (Bytes{20, 21, 20, 21, 30, 30, 30, 30}));
}

TEST(BuildLayout, WholeLayoutWithBankOffsetAndFlips) {
  // 4-bit image, 4 x 2 cells: a cell, its mirror image, it upside down, it again.
  const Bytes pixels = {1, 2, 3, 4, 4, 3, 2, 1, 5, 6, 7, 8, 1, 2, 3, 4,
                        5, 6, 7, 8, 8, 7, 6, 5, 1, 2, 3, 4, 5, 6, 7, 8};
  Settings settings;
  settings.flipMode = FlipMode::Both;
  settings.entryBank = 3;
  settings.layoutOffset = 0x10;
  settings.cellWidth = 4;
  settings.cellHeight = 2;
  RunState state;
  PrepareRun(settings, state, ImageBmp(4, 16, 2, pixels));
  const int32_t length = BuildLayout(settings, state).length;
  ASSERT_EQ(length, 24);
  const Bytes expected = {'q',  'u',  'a',  'r',  'v',  'e',  'l',  0,    0x04, 0x01,
                          0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x30,  // 0x3000 + 0x10 + cell 0
                          0x10, 0x34,                                      // mirrored
                          0x10, 0x38,                                      // upside down
                          0x10, 0x30};                                     // plain again
  EXPECT_EQ(Bytes(state.layout.begin(), state.layout.begin() + length), expected);
  EXPECT_EQ(state.cellCount, 1);
  EXPECT_EQ(Bytes(state.cellTable.begin(), state.cellTable.begin() + 4),
            (Bytes{0x21, 0x43, 0x65, 0x87}));
  EXPECT_EQ(state.maxCellIndex, 0x10);
}

TEST(BuildLayout, EightBitEntriesAndTheirHighestIndex) {
  // 200 cells of 1 x 1 with offset 100: entries 100 ... 299 cut to a byte.
  Settings settings;
  settings.noMerge = true;
  settings.layoutWide = false;
  settings.layoutHeader = false;
  settings.layoutOffset = 100;
  settings.cellWidth = settings.cellHeight = 1;
  RunState state;
  PrepareRun(settings, state, ImageBmp(8, 200, 1, Bytes(200, 0)));
  ASSERT_EQ(BuildLayout(settings, state).length, 200);
  EXPECT_EQ(state.maxCellIndex, 299);
  EXPECT_EQ(state.layout[0], 100);
  EXPECT_EQ(state.layout[155], 255);
  EXPECT_EQ(state.layout[156], 0);
  EXPECT_EQ(state.layout[199], 43);
}

TEST(BuildLayout, OddEightBitWidthMatchesMirrorImages) {
  // 3 x 1 cells: 1 2 3 and 3 2 1 are one cell mirrored.
  Settings settings;
  settings.flipMode = FlipMode::Horizontal;
  settings.cellWidth = settings.groupWidth = 3;
  settings.cellHeight = settings.groupHeight = 1;
  RunState state;
  PrepareRun(settings, state, ImageBmp(8, 6, 1, {1, 2, 3, 3, 2, 1}));
  const int32_t length = BuildLayout(settings, state).length;
  ASSERT_EQ(length, 20);
  EXPECT_EQ(Entries(state, length), (Bytes{0x00, 0x00, 0x00, 0x04}));
  EXPECT_EQ(state.cellCount, 1);
}

// Buffers smaller than the run needs are a fault of the caller: the
// conversion stops instead of writing past them.
TEST(BuildLayout, RefusesBuffersTooSmall) {
  Settings settings;
  RunState state;
  PrepareRun(settings, state, NamedCells(16, 16));
  RunState shortLayout = state;
  shortLayout.layout.resize(16 + 2 * 3);
  EXPECT_EQ(BuildLayout(settings, shortLayout).outcome, LayoutOutcome::Failed);
  EXPECT_EQ(shortLayout.layout.size(), 22u);

  RunState shortTable = state;
  shortTable.cellTable.resize(64 * 3);
  shortTable.cellTable.shrink_to_fit();  // the room to grow is what counts
  EXPECT_EQ(BuildLayout(settings, shortTable).outcome, LayoutOutcome::Failed);
  EXPECT_EQ(shortTable.cellCount, 3);

  RunState badGeometry = state;
  badGeometry.cellBytes = 32;  // 4-bit size for an 8-bit run
  EXPECT_EQ(BuildLayout(settings, badGeometry).outcome, LayoutOutcome::Failed);
}

}  // namespace

namespace {

uint32_t Scramble(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352DU;
  v ^= v >> 15;
  v *= 0x846CA68BU;
  return v ^ (v >> 16);
}

// An 8-bit picture of cellWidth x cellHeight cells, each one of `kinds` cells
// shown in a form picked at random, so that cells repeat plain and flipped.
// Kind 0 is all zeros, kind 1 reads the same in every form, the others are
// random; colours stay within 1..15 (0 only in kind 0) and every cell takes a
// bank at random from `banks`, so per-cell banks differ between repeats.
struct Repeats {
  int32_t width, height, cellWidth, cellHeight;
  uint32_t kinds;
  uint32_t banks = 1;
};

Bytes FlippedRepeats(const Repeats& r) {
  const auto pixel = [&](int x, int y) {
    const uint32_t cell =
        Scramble(static_cast<uint32_t>(x / r.cellWidth * 7919 + y / r.cellHeight));
    const uint32_t kind = cell % r.kinds;
    int dx = x % r.cellWidth;
    int dy = y % r.cellHeight;
    if (cell & 0x100) dx = r.cellWidth - 1 - dx;
    if (cell & 0x200) dy = r.cellHeight - 1 - dy;
    if (kind == 0) return 0;
    const uint32_t colour = kind == 1 ? 5 : 1 + Scramble(kind * 131 + dx * 17 + dy) % 15;
    return static_cast<int>(((cell >> 12) % r.banks) << 4 | colour);
  };
  return ImageBmp(8, r.width, r.height, MakePixels(r.width, r.height, pixel));
}

struct WalkCase {
  const char* what;
  Settings settings;
  Bytes image;
  int64_t tableCells = -1;  // >= 0: the table has room for only that many
};

RunState WalkedState(const WalkCase& c, Settings& settings, bool oneByOne, int32_t jobs) {
  settings = c.settings;
  settings.jobs = jobs;
  RunState state;
  PrepareRun(settings, state, c.image);
  if (c.tableCells >= 0) {
    state.cellTable.resize(static_cast<size_t>(c.tableCells * state.cellBytes));
    state.cellTable.shrink_to_fit();
  }
  const LayoutResult built =
      BuildLayout(settings, state, oneByOne ? LayoutWalk::AsPlaced : LayoutWalk::MatchedAhead);
  state.layout.resize(static_cast<size_t>(built.length));
  state.layout.push_back(static_cast<uint8_t>(built.outcome));
  return state;
}

// The matches worked out ahead give the walk's own bytes, messages and
// outcome, on one thread and on eight.
void ExpectTheWalksAgree(const WalkCase& c) {
  Settings settings;
  const RunState want = WalkedState(c, settings, true, 1);
  for (const int32_t jobs : {1, 8}) {
    const RunState got = WalkedState(c, settings, false, jobs);
    EXPECT_EQ(got.layout, want.layout) << c.what << " -j" << jobs;
    EXPECT_EQ(got.cellCount, want.cellCount) << c.what << " -j" << jobs;
    EXPECT_EQ(got.cellTable, want.cellTable) << c.what << " -j" << jobs;
    EXPECT_EQ(got.cellBanks, want.cellBanks) << c.what << " -j" << jobs;
    EXPECT_EQ(got.maxCellIndex, want.maxCellIndex) << c.what << " -j" << jobs;
    EXPECT_EQ(FailureText(got.diagnostics), FailureText(want.diagnostics))
        << c.what << " -j" << jobs;
  }
}

Settings CellsOf(int32_t size, FlipMode flipMode) {
  Settings s;
  s.cellWidth = s.cellHeight = size;
  s.flipMode = flipMode;
  return s;
}

TEST(BuildLayout, MatchesWorkedOutAheadGiveTheWalksBytes) {
  std::vector<WalkCase> cases;
  for (const FlipMode mode :
       {FlipMode::None, FlipMode::Vertical, FlipMode::Horizontal, FlipMode::Both}) {
    cases.push_back({"8x8 cells", CellsOf(8, mode), FlippedRepeats({64, 48, 8, 8, 9})});
    cases.push_back({"3x3 cells", CellsOf(3, mode), FlippedRepeats({30, 21, 3, 3, 6})});
    // Enough positions for the passes to run on threads, in several chunks.
    cases.push_back({"many 2x2 cells", CellsOf(2, mode), FlippedRepeats({512, 400, 2, 2, 300})});
  }
  Settings blank = CellsOf(8, FlipMode::Both);
  blank.blankCells = true;
  blank.blankCell = 3;  // lands after the third cell the picture adds
  cases.push_back({"blank cell mid-table", blank, FlippedRepeats({64, 64, 8, 8, 7})});
  blank.blankCell = 0;
  cases.push_back({"blank cell 0", blank, FlippedRepeats({64, 64, 8, 8, 7})});
  Settings blankFirst = CellsOf(8, FlipMode::Horizontal);
  blankFirst.blankFirstCell = true;
  cases.push_back({"zeros name the first cell", blankFirst, FlippedRepeats({64, 64, 8, 8, 7})});
  Settings groups = CellsOf(2, FlipMode::Both);
  groups.groupWidth = 6;
  groups.groupHeight = 4;
  groups.regionX = 3;
  groups.regionWidth = 500;
  cases.push_back({"groups cut at the edges", groups, FlippedRepeats({510, 400, 2, 2, 200})});
  cases.push_back({"table full", CellsOf(8, FlipMode::Both), FlippedRepeats({64, 64, 8, 8, 9}), 5});
  Settings banks = CellsOf(8, FlipMode::Both);
  banks.bankOfEachCell = true;
  cases.push_back({"per-cell banks", banks, FlippedRepeats({128, 64, 8, 8, 9, 4})});
  for (const WalkCase& c : cases) ExpectTheWalksAgree(c);
}

TEST(BuildLayout, MatchesWorkedOutAheadRefuseTheFirstCellInTwoBanks) {
  Settings banks = CellsOf(2, FlipMode::Both);
  banks.bankOfEachCell = true;
  const int32_t side = 400;
  Bytes pixels = MakePixels(side, side, [](int x, int y) { return 0x10 | (1 + (x + y) % 3); });
  // Two late positions with a second bank: the first in placing order is refused.
  pixels[static_cast<size_t>(393 * side + 13)] = 0x23;
  pixels[static_cast<size_t>(390 * side + 301)] = 0x31;
  const WalkCase c = {"two banks", banks, ImageBmp(8, side, side, pixels)};
  ExpectTheWalksAgree(c);
  Settings settings;
  const RunState got = WalkedState(c, settings, false, 8);
  EXPECT_EQ(static_cast<LayoutOutcome>(got.layout.back()), LayoutOutcome::CellInTwoBanks);
  EXPECT_NE(FailureText(got.diagnostics).find("(300,390)"), std::string::npos)
      << FailureText(got.diagnostics);
}

// Two cells of different forms that share a flip-blind hash, found by
// hashing cells until two meet.
std::pair<Bytes, Bytes> CellsSharingAHash(FlipMode mode) {
  CellIndex hasher;
  CellShape shape{.cellWidth = 2, .cellHeight = 2, .cellRowBytes = 2, .cellBytes = 4};
  BuildCellIndex(hasher, nullptr, shape, mode, 0, 0);
  std::unordered_map<uint32_t, Bytes> seen;
  for (uint32_t k = 1;; ++k) {
    const uint32_t v = Scramble(k) | 0x01010101U;  // no zero pixel
    Bytes cell = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    const auto [at, added] = seen.emplace(HashCellForms(hasher, cell.data()), cell);
    if (!added && hasher.formShown(hasher, cell.data(), at->second.data()) < 0)
      return {at->second, cell};
  }
}

TEST(BuildLayout, MatchesWorkedOutAheadTellCellsSharingAHashApart) {
  for (const FlipMode mode : {FlipMode::None, FlipMode::Horizontal}) {
    const auto [a, b] = CellsSharingAHash(mode);
    const Bytes mirrored = {b[1], b[0], b[3], b[2]};
    // Cells a, b, a, b mirrored, b, a side by side, each 2 x 2.
    const std::vector<Bytes> row = {a, b, a, mirrored, b, a};
    Bytes pixels;
    for (int y = 0; y < 2; ++y)
      for (const Bytes& cell : row) pixels.insert(pixels.end(), {cell[2 * y], cell[2 * y + 1]});
    const WalkCase c = {"shared hash", CellsOf(2, mode), ImageBmp(8, 12, 2, pixels)};
    ExpectTheWalksAgree(c);
    Settings settings;
    const RunState got = WalkedState(c, settings, false, 1);
    const Bytes entries(got.layout.begin() + 16, got.layout.end() - 1);
    const Bytes expected = mode == FlipMode::None ? Bytes{0, 0, 1, 0, 0, 0, 2, 0, 1, 0, 0, 0}
                                                  : Bytes{0, 0, 1, 0, 0, 0, 1, 0x04, 1, 0, 0, 0};
    EXPECT_EQ(entries, expected);
  }
}

}  // namespace
