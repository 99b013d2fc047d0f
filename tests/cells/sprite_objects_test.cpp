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
       4,
       2,
       {0, 0, 0, D, 0, 0, 0, 0},
       {{0, 0, 6, 0}, {2, 0, 10, 0}, {3, 1, 11, 0}}},
      {"two banks side by side never share an object",
       2,
       1,
       {1, 2},
       {{0, 0, 11, 1}, {1, 0, 11, 2}}},
      {"a kept empty cell goes with its neighbour's bank", 2, 1, {A, 3}, {{0, 0, 9, 3}}},
      {"kept empty cells alone take bank 0", 2, 2, {A, A, A, A}, {{0, 0, 6, 0}}},
      {"nothing to show", 2, 2, {D, D, D, D}, {}},
      {"a wide frame: 64x32 then 32x32 then 16x32",
       14,
       4,
       std::vector<int32_t>(56, 5),
       {{0, 0, 1, 5}, {8, 0, 3, 5}, {12, 0, 5, 5}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseObjectCover(c.width, c.height, c.cells), c.want) << c.what;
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
      Join({Cell({0, 0, 0, 0}), Cell({0x21, 0, 0, 0}), Cell({0x43, 0, 0, 0}), Cell({0x65, 0, 0, 0}),
            Cell({0x87, 0, 0, 0})});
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
                0x05, 0x00, 0x00, 0x00,  // 5 frames
                0x18, 0,    0,    0,    0x24, 0,    0,    0,    0x30, 0,    0,    0,
                0x34, 0,    0,    0,    0x18, 0,    0,    0,                             // offsets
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
  EXPECT_EQ(objects.table.lists[1],
            (std::vector<SpriteObject>{{-8, -8, 0, 1, 4, 0, false, false}}));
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
  EXPECT_EQ(objects.table.lists[0],
            (std::vector<SpriteObject>{{-3, -16, 0, 1, 100, 0, false, false}}));
  EXPECT_EQ(objects.table.lists[2][0].tile, 108);
  EXPECT_EQ(objects.table.lists[3][0].tile, 112);

  SpriteSheet eight;
  static const std::vector<uint8_t> table =
      Join({std::vector<uint8_t>(64, 0), std::vector<uint8_t>(64, 7)});
  eight.cellTable = table;
  eight.shape = {8, 8, 8, 64, false};
  eight.frameWidth = 2;
  eight.frameHeight = 1;
  eight.cells = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  const SpriteObjects wide = BuildSpriteObjects(eight, SpriteOptions{});
  EXPECT_TRUE(wide.table.eightBitCells);
  // The 8x8 of frame 0 is stored first (one cell); frame 1's 16x8 then
  // starts at that cell: 64-byte cells count two tile units each.
  EXPECT_EQ(wide.table.lists,
            (std::vector<std::vector<SpriteObject>>{{{0, -4, 0, 0, 0, 0, false, false}},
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

namespace {

// A karts-like sheet, 8-bit pixels bank x 16 + colour (colour 0
// transparent): 4 rows of 4 frames of 32x32, row r in bank r. Frame 1 of a
// row is frame 0 mirrored, frame 2 of row 2 repeats frame 0, the last frame
// of row 3 is empty and frame 2 of row 1 puts its lower half in bank 5.
struct Picture {
  int width = 128, height = 128;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(128 * 128, 0);
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
};

uint8_t KartPixel(int row, int col, int x, int y) {
  if (row == 3 && col == 3) return 0;
  if (col == 1) x = 31 - x;                         // the mirror of frame 0
  if (col == 1 || (row == 2 && col == 2)) col = 0;  // frame 0, mirrored or repeated
  const int dx = x - 16, dy = y - 18;
  if (dx * dx + dy * dy * 2 > 200 + col * 20) return 0;  // round body, empty corners
  const int bank = row == 1 && col == 2 && y >= 16 ? 5 : row;
  return static_cast<uint8_t>(bank * 16 + 1 + (x * 3 + y * (col + 1)) % 15);
}

Picture KartSheet() {
  Picture sheet;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) sheet.At(x, y) = KartPixel(y / 32, x / 32, x % 32, y % 32);
  return sheet;
}

// Every cell position its own cell (no matching at all), frame by frame.
SpriteSheet CutWithoutMatching(Picture& picture, std::vector<uint8_t>& table) {
  SpriteSheet sheet;
  sheet.shape = FourBitShape();
  sheet.frameWidth = 4;
  sheet.frameHeight = 4;
  for (int f = 0; f < 16; ++f) {
    for (int cy = 0; cy < 4; ++cy) {
      for (int cx = 0; cx < 4; ++cx) {
        const int x0 = f % 4 * 32 + cx * 8, y0 = f / 4 * 32 + cy * 8;
        int bank = 0;
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; x += 2) {
            const uint8_t l = picture.At(x0 + x, y0 + y), r = picture.At(x0 + x + 1, y0 + y);
            table.push_back(static_cast<uint8_t>((l & 15) | (r & 15) << 4));
            if (l & 15) bank = l >> 4;
            if (r & 15) bank = r >> 4;
          }
        }
        sheet.cells.push_back({static_cast<int32_t>(table.size() / 32 - 1), 0, bank});
      }
    }
  }
  sheet.cellTable = table;
  return sheet;
}

// The frames drawn back from the binary table and the object cells alone, as
// the hardware draws objects: 4-bit cells in 1-D order, whole-object flips.
std::vector<uint8_t> DrawFrame(const std::vector<uint8_t>& tableBytes,
                               const std::vector<uint8_t>& cells, int frame) {
  std::vector<uint8_t> canvas(32 * 32, 0);
  const uint32_t list = GetU32LE(tableBytes.data() + 4 + 4 * frame);
  for (uint32_t i = 0; i < GetU16LE(tableBytes.data() + list); ++i) {
    const uint8_t* r = tableBytes.data() + list + 4 + 8 * i;
    const int x = static_cast<int16_t>(GetU16LE(r)) + 16,
              y = static_cast<int16_t>(GetU16LE(r + 2)) + 16;
    const int tile = GetU16LE(r + 4) & 0x3FF, bank = GetU16LE(r + 4) >> 12;
    const int shape = r[6] >> 6, size = r[7] >> 6;
    const bool h = (r[7] & 0x10) != 0, v = (r[7] & 0x20) != 0;
    const int w = kWide[shape][size] * 8, ht = kHigh[shape][size] * 8;
    for (int py = 0; py < ht; ++py) {
      for (int px = 0; px < w; ++px) {
        const int sx = h ? w - 1 - px : px, sy = v ? ht - 1 - py : py;
        const size_t cell = static_cast<size_t>(tile + sy / 8 * (w / 8) + sx / 8);
        const uint8_t byte = cells.at(cell * 32 + static_cast<size_t>(sy % 8 * 4 + sx % 8 / 2));
        const int colour = sx % 2 ? byte >> 4 : byte & 15;
        if (colour != 0)
          canvas.at(static_cast<size_t>((y + py) * 32 + x + px)) =
              static_cast<uint8_t>(bank * 16 + colour);
      }
    }
  }
  return canvas;
}

TEST(SpriteObjects, KartSheetDrawsBackThroughTheObjectTables) {
  Picture picture = KartSheet();
  for (const bool keepEmpty : {false, true}) {
    SCOPED_TRACE(keepEmpty ? "empty cells kept" : "empty cells dropped");
    std::vector<uint8_t> table;
    const SpriteSheet sheet = CutWithoutMatching(picture, table);
    SpriteOptions options;
    options.flipMode = FlipMode::Both;
    options.keepEmpty = keepEmpty;
    const SpriteObjects objects = BuildSpriteObjects(sheet, options);
    const std::vector<uint8_t> bytes = PackSpriteTable(objects.table);
    for (int f = 0; f < 16; ++f) {
      std::vector<uint8_t> want(32 * 32);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          const uint8_t p = picture.At(f % 4 * 32 + x, f / 4 * 32 + y);
          want[static_cast<size_t>(y * 32 + x)] = (p & 15) ? p : 0;
        }
      EXPECT_EQ(DrawFrame(bytes, objects.cells, f), want) << "frame " << f;
    }
    const auto& t = objects.table;
    for (int row = 0; row < 4; ++row) {  // mirrored frames share every cell
      const auto& plain = t.lists[static_cast<size_t>(t.frameList[static_cast<size_t>(row * 4)])];
      const auto& mirrored =
          t.lists[static_cast<size_t>(t.frameList[static_cast<size_t>(row * 4 + 1)])];
      ASSERT_EQ(plain.size(), mirrored.size());
      for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(mirrored[i].tile, plain[i].tile);
        EXPECT_NE(mirrored[i].hflip, plain[i].hflip);
      }
    }
    EXPECT_EQ(t.frameList[10], t.frameList[8]);  // the repeat shares the list
    const auto& empty = t.lists[static_cast<size_t>(t.frameList[15])];
    EXPECT_EQ(empty.size(), keepEmpty ? 1u : 0u);
    for (const SpriteObject& o : t.lists[static_cast<size_t>(t.frameList[6])])  // two banks: split
      EXPECT_EQ(o.bank, o.y < 0 ? 1 : 5);
  }
}

TEST(SpriteObjects, KartGroupsOfAFrameNameOneBankExceptTheSplitFrame) {
  Picture picture = KartSheet();
  std::vector<NamedBanks> cells;
  for (int cy = 0; cy < 16; ++cy)
    for (int cx = 0; cx < 16; ++cx) {
      NamedBanks named;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          if (const uint8_t p = picture.At(cx * 8 + x, cy * 8 + y); (p & 15) != 0 && named.bank < 0)
            named.bank = p >> 4;
      cells.push_back(named);
    }
  const GroupBankCheck frames = CheckGroupBanks(cells, {16, 16, 4, 4});
  EXPECT_FALSE(frames.agree);
  EXPECT_EQ(frames.group, 6);
  EXPECT_EQ(frames.x, 8);
  EXPECT_EQ(frames.y, 4);
  EXPECT_EQ(frames.bank, 1);
  EXPECT_EQ(frames.otherBank, 5);
  const GroupBankCheck halves = CheckGroupBanks(cells, {16, 16, 4, 2});
  ASSERT_TRUE(halves.agree);
  EXPECT_EQ(halves.bankOfGroup[14], 5);  // frame 6's lower half
  EXPECT_EQ(halves.bankOfGroup[31], 0);  // the empty frame names none
}

}  // namespace
