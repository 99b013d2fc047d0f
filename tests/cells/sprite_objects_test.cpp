#include "cells/sprite_objects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "cells/cell_format.h"
#include "cells/group_banks.h"
#include "core/bytes.h"
#include "output/sprite_tables.h"

namespace {

// The hardware's object sizes in cells, by shape and size, as its manual
// tabulates them.
constexpr int kWide[3][4] = {{1, 2, 4, 8}, {2, 4, 4, 8}, {1, 1, 2, 4}};
constexpr int kHigh[3][4] = {{1, 2, 4, 8}, {1, 1, 2, 4}, {2, 4, 4, 8}};

// The fewest objects that tile a full rectangle of w x h cells (w * h <= 64),
// by exhaustive search: the first free cell in reading order must be some
// object's top-left corner.
int FewestObjects(int w, int h) {
  std::unordered_map<uint64_t, int> memo;
  const uint64_t full = w * h == 64 ? ~uint64_t{0} : (uint64_t{1} << (w * h)) - 1;
  const auto solve = [&](auto& self, uint64_t filled) -> int {
    if (filled == full) return 0;
    if (const auto m = memo.find(filled); m != memo.end()) return m->second;
    int first = 0;
    while ((filled >> first) & 1) ++first;
    const int x = first % w, y = first / w;
    int best = 1 << 20;
    for (int shape = 0; shape < 3; ++shape) {
      for (int size = 0; size < 4; ++size) {
        const int ow = kWide[shape][size], oh = kHigh[shape][size];
        if (x + ow > w || y + oh > h) continue;
        uint64_t bits = 0;
        for (int r = 0; r < oh; ++r)
          for (int c = 0; c < ow; ++c) bits |= uint64_t{1} << ((y + r) * w + x + c);
        if ((bits & filled) == 0) best = std::min(best, 1 + self(self, filled | bits));
      }
    }
    return memo[filled] = best;
  };
  return solve(solve, 0);
}

TEST(SpriteCover, FullFramesUpTo64PixelsTakeTheFewestObjects) {
  for (int w = 1; w <= 8; ++w) {
    for (int h = 1; h <= 8; ++h) {
      const std::vector<int32_t> cells(static_cast<size_t>(w * h), 0);
      const auto cover = ChooseObjectCover(w, h, cells);
      EXPECT_EQ(static_cast<int>(cover.size()), FewestObjects(w, h)) << w << "x" << h;
      std::vector<int> seen(cells.size(), 0);
      for (const ObjectPlacement& p : cover) {
        const ObjectShape& s = kObjectShapes[static_cast<size_t>(p.shapeIndex)];
        EXPECT_EQ(s.width, kWide[s.shape][s.size]);
        EXPECT_EQ(s.height, kHigh[s.shape][s.size]);
        for (int r = 0; r < s.height; ++r)
          for (int c = 0; c < s.width; ++c) ++seen[static_cast<size_t>((p.y + r) * w + p.x + c)];
      }
      for (const int n : seen) EXPECT_EQ(n, 1) << w << "x" << h << ": a cell covered " << n;
    }
  }
}

constexpr int32_t D = kCoverDropped;
constexpr int32_t A = kCoverAnyBank;

TEST(SpriteCover, HolesBanksAndKeptEmptyCells) {
  struct Case {
    const char* what;
    int32_t width, height;
    std::vector<int32_t> cells;
    std::vector<ObjectPlacement> want;
  };
  const Case cases[] = {
      {"a notch: 2x2, then the tall 1x2 first in reading order, then 1x1",
       4, 2, {0, 0, 0, D, 0, 0, 0, 0}, {{0, 0, 6, 0}, {2, 0, 10, 0}, {3, 1, 11, 0}}},
      {"two banks side by side never share an object", 2, 1, {1, 2}, {{0, 0, 11, 1}, {1, 0, 11, 2}}},
      {"a kept empty cell goes with its neighbour's bank", 2, 1, {A, 3}, {{0, 0, 9, 3}}},
      {"kept empty cells alone take bank 0", 2, 2, {A, A, A, A}, {{0, 0, 6, 0}}},
      {"nothing to show", 2, 2, {D, D, D, D}, {}},
      {"a wide frame: 64x32 then 32x32 then 16x32", 14, 4, std::vector<int32_t>(56, 5),
       {{0, 0, 1, 5}, {8, 0, 3, 5}, {12, 0, 5, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseObjectCover(c.width, c.height, c.cells), c.want) << c.what;
  EXPECT_THROW(ChooseObjectCover(2, 2, std::vector<int32_t>(3, 0)), std::invalid_argument);
}

// A 4-bit 8x8 cell whose eight rows are all `row`.
std::vector<uint8_t> Cell(std::vector<uint8_t> row) {
  std::vector<uint8_t> cell;
  for (int r = 0; r < 8; ++r) cell.insert(cell.end(), row.begin(), row.end());
  return cell;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

CellShape FourBitShape() { return {8, 8, 4, 32, true}; }

// Five 16x16 frames over the matched cells blank, a, b, c, d: a b / c d; the
// same mirrored (as matching gives it: each cell mirrored, columns swapped);
// empty; a b / c and an empty cell; the first again.
SpriteSheet SmallSheet() {
  SpriteSheet sheet;
  static const std::vector<uint8_t> table =
      Join({Cell({0, 0, 0, 0}), Cell({0x21, 0, 0, 0}), Cell({0x43, 0, 0, 0}),
            Cell({0x65, 0, 0, 0}), Cell({0x87, 0, 0, 0})});
  sheet.cellTable = table;
  sheet.shape = FourBitShape();
  sheet.frameWidth = 2;
  sheet.frameHeight = 2;
  const int32_t H = FlipBitHorizontal;
  sheet.cells = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0},  // a b / c d
                 {2, H, 0}, {1, H, 0}, {4, H, 0}, {3, H, 0},  // mirrored
                 {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},  // empty
                 {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 0, 0},  // a b / c
                 {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  return sheet;
}

TEST(SpriteObjects, SmallSheetByHand) {
  SpriteOptions options;
  options.flipMode = FlipMode::Horizontal;
  const SpriteObjects objects = BuildSpriteObjects(SmallSheet(), options);
  // One 16x16 object's cells, row by row; every other object reuses them.
  EXPECT_EQ(objects.cells, Join({Cell({0x21, 0, 0, 0}), Cell({0x43, 0, 0, 0}),
                                 Cell({0x65, 0, 0, 0}), Cell({0x87, 0, 0, 0})}));
  EXPECT_EQ(objects.cellCount, 4);
  const std::vector<std::vector<SpriteObject>> lists = {
      {{-8, -8, 0, 1, 0, 0, false, false}},
      {{-8, -8, 0, 1, 0, 0, true, false}},  // the mirrored frame: the same cells, flipped
      {},                                   // the empty frame
      {{-8, -8, 1, 0, 0, 0, false, false}, {-8, 0, 0, 0, 2, 0, false, false}},
  };
  EXPECT_EQ(objects.table.lists, lists);
  EXPECT_EQ(objects.table.frameList, (std::vector<int32_t>{0, 1, 2, 3, 0}));
  EXPECT_EQ(PackSpriteTable(objects.table),
            (std::vector<uint8_t>{
                0x05, 0x00, 0x00, 0x00,                                                  // 5 frames
                0x18, 0, 0, 0, 0x24, 0, 0, 0, 0x30, 0, 0, 0, 0x34, 0, 0, 0, 0x18, 0, 0, 0,  // offsets
                0x01, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0xF8, 0xFF, 0x00, 0x00, 0x00, 0x40,  // 16x16
                0x01, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0xF8, 0xFF, 0x00, 0x00, 0x00, 0x50,  // mirrored
                0x00, 0x00, 0x00, 0x00,                                                  // empty
                0x02, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0xF8, 0xFF, 0x00, 0x00, 0x40, 0x00,  // 16x8
                0xF8, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}));                       // 8x8
  EXPECT_EQ(FormatSpriteCDefinitions(objects.table, "small"),
            "\n"
            "const small_object small_objects[4] = {\n"
            "    /* list 0 */\n"
            "    {-8, -8, 0x0000, 0x00, 0x40}, /* 16x16 tile 0 bank 0 */\n"
            "    /* list 1 */\n"
            "    {-8, -8, 0x0000, 0x00, 0x50}, /* 16x16 tile 0 bank 0, mirrored */\n"
            "    /* list 2 */\n"
            "    /* list 3 */\n"
            "    {-8, -8, 0x0000, 0x40, 0x00}, /* 16x8 tile 0 bank 0 */\n"
            "    {-8, 0, 0x0002, 0x00, 0x00}, /* 8x8 tile 2 bank 0 */\n"
            "};\n"
            "\n"
            "const small_frame small_frames[5] = {\n"
            "    {0, 1},\n    {1, 1},\n    {2, 0},\n    {2, 2},\n    {0, 1},\n"
            "};\n"
            "const uint32_t small_frame_count = 5;\n"
            "const uint32_t small_object_count = 4;\n");
}

TEST(SpriteObjects, WithoutFlipsAMirroredFrameTakesCellsOfItsOwn) {
  const SpriteObjects objects = BuildSpriteObjects(SmallSheet(), SpriteOptions{});
  EXPECT_EQ(objects.cellCount, 8);
  EXPECT_EQ(objects.table.lists[1], (std::vector<SpriteObject>{{-8, -8, 0, 1, 4, 0, false, false}}));
  // Mirrored as the hardware mirrors an object: b' a' / d' c', each cell turned.
  EXPECT_EQ(std::vector<uint8_t>(objects.cells.begin() + 4 * 32, objects.cells.end()),
            Join({Cell({0, 0, 0, 0x34}), Cell({0, 0, 0, 0x12}), Cell({0, 0, 0, 0x78}),
                  Cell({0, 0, 0, 0x56})}));
}

TEST(SpriteObjects, PivotTileOffsetKeptEmptyAndEightBitTiles) {
  SpriteOptions options;
  options.pivotGiven = true;
  options.pivotX = 3;
  options.pivotY = 16;
  options.keepEmpty = true;
  options.tileOffset = 100;
  const SpriteObjects objects = BuildSpriteObjects(SmallSheet(), options);
  // Every frame is one 16x16 object now, the empty one too (zero cells).
  ASSERT_EQ(objects.table.lists.size(), 4u);
  EXPECT_EQ(objects.table.lists[0], (std::vector<SpriteObject>{{-3, -16, 0, 1, 100, 0, false, false}}));
  EXPECT_EQ(objects.table.lists[2][0].tile, 108);
  EXPECT_EQ(objects.table.lists[3][0].tile, 112);

  SpriteSheet eight;
  static const std::vector<uint8_t> table = Join({std::vector<uint8_t>(64, 0), std::vector<uint8_t>(64, 7)});
  eight.cellTable = table;
  eight.shape = {8, 8, 8, 64, false};
  eight.frameWidth = 2;
  eight.frameHeight = 1;
  eight.cells = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  const SpriteObjects wide = BuildSpriteObjects(eight, SpriteOptions{});
  EXPECT_TRUE(wide.table.eightBitCells);
  // The 8x8 of frame 0 is stored first (one cell); frame 1's 16x8 then
  // starts at that cell: 64-byte cells count two tile units each.
  EXPECT_EQ(wide.table.lists, (std::vector<std::vector<SpriteObject>>{
                                  {{0, -4, 0, 0, 0, 0, false, false}},
                                  {{-8, -4, 1, 0, 2, 0, false, false}}}));
  EXPECT_EQ(wide.cellCount, 3);
}

TEST(SpriteObjects, RefusesWhatItCannotCut) {
  SpriteSheet sheet = SmallSheet();
  sheet.cells.pop_back();
  EXPECT_THROW(BuildSpriteObjects(sheet, {}), std::invalid_argument);
  sheet = SmallSheet();
  sheet.cells[0].cellIndex = 5;
  EXPECT_THROW(BuildSpriteObjects(sheet, {}), std::invalid_argument);
  EXPECT_EQ(SpriteCellFromEntry(0x3C05).cellIndex, 5);
  EXPECT_EQ(SpriteCellFromEntry(0x3C05).flip, FlipBitsBoth);
  EXPECT_EQ(SpriteCellFromEntry(0x3C05).bank, 3);
}

}  // namespace
