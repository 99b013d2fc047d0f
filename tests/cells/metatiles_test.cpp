// Metatiles: blocks of a layout deduplicated exactly, the block table and
// block map they give, their refusals, and the round trip back to entries.
#include "cells/metatiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "cells/build_layout.h"
#include "cells/cell_format.h"
#include "image_fixture.h"
#include "layout_reference.h"
#include "output/source_writer.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Entries = std::vector<uint16_t>;

// A map of 6 x 4 cells in 2 x 2 blocks:
//   A  A  A'      A  = cells 1 2 / 3 4
//   B  A  B       A' = A mirrored left-right: 2 1 / 4 3 with bit 10 set
//                 B  = cell 5 in bank 3, then three of cell 0
// A' shows the same picture as A, flipped: it is its own block all the same.
const Entries kRaster = {
    0x0001, 0x0002, 0x0001, 0x0002, 0x0402, 0x0401,  //
    0x0003, 0x0004, 0x0003, 0x0004, 0x0404, 0x0403,  //
    0x3005, 0x0000, 0x0001, 0x0002, 0x3005, 0x0000,  //
    0x0000, 0x0000, 0x0003, 0x0004, 0x0000, 0x0000,  //
};

// The same entries as 16-bit layout bytes behind the header.
Bytes LayoutOf(const Entries& entries, uint8_t width, uint8_t height) {
  Bytes bytes = {'q', 'u', 'a', 'r', 'v', 'e', 'l', 0, width, height, 1, 0, 0x10, 0, 0, 0};
  for (const uint16_t e : entries) {
    bytes.push_back(static_cast<uint8_t>(e));
    bytes.push_back(static_cast<uint8_t>(e >> 8));
  }
  return bytes;
}

RenderGeometry Geometry(int32_t mapWidth, int32_t mapHeight, int32_t entryBits, bool header) {
  RenderGeometry g;
  g.mapWidth = mapWidth;
  g.mapHeight = mapHeight;
  g.entryBits = entryBits;
  g.layoutHeader = header;
  return g;
}

TEST(Metatiles, RepeatedBlocksMergeAndAFlippedOneStaysApart) {
  const MetatileResult result =
      BuildMetatiles(LayoutOf(kRaster, 6, 4), Geometry(6, 4, 16, true), 2, 2);
  ASSERT_EQ(result.failure, MetatileFailure::None);
  const MetatileSet& set = result.set;
  EXPECT_EQ(MetatileCount(set), 3);
  EXPECT_EQ(set.mapWidth, 3);
  EXPECT_EQ(set.mapHeight, 2);
  EXPECT_EQ(set.blocks, (Entries{1, 2, 3, 4, 0x0402, 0x0401, 0x0404, 0x0403, 0x3005, 0, 0, 0}));
  EXPECT_EQ(set.map, (Entries{0, 0, 1, 2, 0, 2}));
  // The files, byte for byte: each entry low byte first, each number likewise.
  EXPECT_EQ(PackBlockTable(set), (Bytes{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00,     // A
                                        0x02, 0x04, 0x01, 0x04, 0x04, 0x04, 0x03, 0x04,     // A'
                                        0x05, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));  // B
  EXPECT_EQ(PackBlockMap(set),
            (Bytes{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00}));
  EXPECT_EQ(ExpandMetatiles(set), kRaster);
}

TEST(Metatiles, EightBitEntriesGiveOneByteElements) {
  // 4 x 2 cells of 8-bit entries, no header, in blocks of 2 x 1.
  const Bytes layout = {5, 6, 5, 6, 6, 5, 5, 6};
  const MetatileResult result = BuildMetatiles(layout, Geometry(4, 2, 8, false), 2, 1);
  ASSERT_EQ(result.failure, MetatileFailure::None);
  EXPECT_EQ(PackBlockTable(result.set), (Bytes{0x05, 0x06, 0x06, 0x05}));
  EXPECT_EQ(PackBlockMap(result.set), (Bytes{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

TEST(Metatiles, SourceTextOfTheTwoFiles) {
  const MetatileSet set =
      BuildMetatiles(LayoutOf(kRaster, 6, 4), Geometry(6, 4, 16, true), 2, 2).set;
  const Bytes table = PackBlockTable(set);
  const Bytes map = PackBlockMap(set);
  bool complete = false;
  EXPECT_EQ(FormatSourceText(table.data(), static_cast<int32_t>(table.size()), 16, complete),
            "\t\t0x0001,0x0002,0x0003,0x0004,0x0402,0x0401,0x0404,0x0403,\r\n"
            "\t\t0x3005,0x0000,0x0000,0x0000\r\n");
  EXPECT_TRUE(complete);
  EXPECT_EQ(FormatSourceText(map.data(), static_cast<int32_t>(map.size()), 8, complete),
            "\t\t0x00,0x00,0x00,0x00,0x01,0x00,0x02,0x00,\r\n\t\t0x00,0x00,0x02,0x00\r\n");
}

TEST(Metatiles, GroupsAreReadBackIntoRasterOrder) {
  // The conversion with 16 x 16 groups of 8 x 8 cells writes each 2 x 2 group
  // before the next: the first group's four cells, then the second group's...
  Entries scan;
  for (int32_t gy = 0; gy < 2; ++gy)
    for (int32_t gx = 0; gx < 3; ++gx)
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) scan.push_back(kRaster[(gy * 2 + y) * 6 + gx * 2 + x]);
  RenderGeometry g = Geometry(6, 4, 16, true);
  g.groupWidth = 16;
  g.groupHeight = 16;
  EXPECT_EQ(ReadEntriesInRasterOrder(LayoutOf(scan, 6, 4), g), kRaster);
  EXPECT_EQ(BuildMetatiles(LayoutOf(scan, 6, 4), g, 2, 2).set.map, (Entries{0, 0, 1, 2, 0, 2}));
}

struct RefusalCase {
  const char* name;
  int32_t mapWidth, mapHeight, blockWidth, blockHeight;
  size_t layoutBytes;  // of the 64 the whole layout holds
  MetatileFailure failure;
};

TEST(Metatiles, Refusals) {
  const Bytes layout = LayoutOf(kRaster, 6, 4);
  const RefusalCase cases[] = {
      {"width not whole blocks", 6, 4, 4, 2, 64, MetatileFailure::NotWholeBlocks},
      {"height not whole blocks", 6, 4, 2, 3, 64, MetatileFailure::NotWholeBlocks},
      {"block wider than the map", 6, 4, 12, 1, 64, MetatileFailure::NotWholeBlocks},
      {"empty block", 6, 4, 0, 2, 64, MetatileFailure::BadGeometry},
      {"no map size", 0, 4, 2, 2, 64, MetatileFailure::BadGeometry},
      {"one entry short", 6, 4, 2, 2, 62, MetatileFailure::LayoutTooShort},
      {"header only", 6, 4, 2, 2, 16, MetatileFailure::LayoutTooShort},
      {"nothing", 6, 4, 2, 2, 0, MetatileFailure::LayoutTooShort},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<const uint8_t> bytes(layout.data(), c.layoutBytes);
    const MetatileResult result = BuildMetatiles(bytes, Geometry(c.mapWidth, c.mapHeight, 16, true),
                                                 c.blockWidth, c.blockHeight);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_TRUE(result.set.map.empty());
  }
}

// A map of `width` x 512 cells in 1 x 2 blocks, each block different:
// (column, block row) as its two entries.
MetatileResult AllDifferent(int32_t width) {
  Entries entries;
  for (int32_t y = 0; y < 512; ++y)
    for (int32_t x = 0; x < width; ++x)
      entries.push_back(static_cast<uint16_t>(y % 2 == 0 ? x : y / 2));
  return BuildMetatilesFromEntries(entries, width, 512, 16, 1, 2);
}

TEST(Metatiles, TheBlockMapNumbersAtMost65536Blocks) {
  const MetatileResult full = AllDifferent(256);  // 256 x 256 blocks
  ASSERT_EQ(full.failure, MetatileFailure::None);
  EXPECT_EQ(MetatileCount(full.set), 65536);
  EXPECT_EQ(full.set.map.back(), 65535);
  const MetatileResult over = AllDifferent(257);
  EXPECT_EQ(over.failure, MetatileFailure::TooManyBlocks);
  EXPECT_EQ(over.distinctBlocks, 257 * 256);  // all counted, for the message
}

TEST(Metatiles, RandomMapsComeBackEntryForEntry) {
  std::mt19937 random(30);
  for (int round = 0; round < 20; ++round) {
    const int32_t blockWidth = 1 + static_cast<int32_t>(random() % 4);
    const int32_t blockHeight = 1 + static_cast<int32_t>(random() % 4);
    const int32_t width = blockWidth * (1 + static_cast<int32_t>(random() % 8));
    const int32_t height = blockHeight * (1 + static_cast<int32_t>(random() % 8));
    Entries entries(static_cast<size_t>(width * height));
    // Few values, so that blocks repeat; flip and bank bits among them.
    for (uint16_t& e : entries) e = static_cast<uint16_t>((random() % 3) | ((random() % 2) << 10));
    const MetatileResult result =
        BuildMetatilesFromEntries(entries, width, height, 16, blockWidth, blockHeight);
    ASSERT_EQ(result.failure, MetatileFailure::None);
    EXPECT_EQ(ExpandMetatiles(result.set), entries) << "round " << round;
    // First seen, first numbered: each new number is one past the largest so far.
    int32_t largest = -1;
    for (const uint16_t n : result.set.map) {
      EXPECT_LE(n, largest + 1);
      largest = std::max<int32_t>(largest, n);
    }
    EXPECT_EQ(largest + 1, MetatileCount(result.set));
  }
}

TEST(Metatiles, ASetThatDoesNotHoldExpandsToNothing) {
  MetatileSet set;
  set.blockWidth = 1;
  set.blockHeight = 1;
  set.mapWidth = 2;
  set.mapHeight = 1;
  set.blocks = {7};
  set.map = {0, 1};  // block 1 is not in the table
  EXPECT_TRUE(ExpandMetatiles(set).empty());
  set.map = {0};  // fewer numbers than the map has blocks
  EXPECT_TRUE(ExpandMetatiles(set).empty());
}

// What the conversion writes, groups and flips included, cut into blocks and
// put back together, gives the layout's own entries.
TEST(Metatiles, AConversionsLayoutComesBack) {
  // 8-bit picture of 4 x 4 cells of 2 x 2 pixels; groups of 2 x 2 cells.
  const std::vector<uint8_t> pixels = MakePixels(8, 8, [](int x, int y) {
    const int cx = x / 2, cy = y / 2;
    const int mirrored = cx % 2 == 1 ? 1 - x % 2 : x % 2;  // odd columns mirror the even ones
    return 1 + (cy % 2) * 4 + (y % 2) * 2 + mirrored;
  });
  Settings settings;
  settings.cellWidth = 2;
  settings.cellHeight = 2;
  settings.groupWidth = 4;
  settings.groupHeight = 4;
  settings.flipMode = FlipMode::Both;
  RunState state;
  PrepareRun(settings, state, ImageBmp(8, 8, 8, pixels));
  const int32_t length = BuildLayout(settings, state).length;
  ASSERT_GT(length, 0);
  const std::span<const uint8_t> layout(state.layout.data(), static_cast<size_t>(length));
  const RenderGeometry g = MakeRenderGeometry(settings, state);
  const MetatileResult result = BuildMetatiles(layout, g, 2, 2);
  ASSERT_EQ(result.failure, MetatileFailure::None);
  // Every 2 x 2 block shows the same cells: one block, named four times.
  EXPECT_EQ(MetatileCount(result.set), 1);
  EXPECT_EQ(result.set.map, (Entries{0, 0, 0, 0}));
  EXPECT_EQ(ExpandMetatiles(result.set), ReadEntriesInRasterOrder(layout, g));
  // The right column of the block holds the mirrored cells.
  EXPECT_EQ(result.set.blocks[1] & FlipBitHorizontal, FlipBitHorizontal);
}

}  // namespace

// The two files read back, from bytes laid out by hand: 16-bit elements low
// byte first, a trailing part of a block ignored, map numbers 16-bit.
TEST(Metatiles, TheFilesReadBack) {
  MetatileSet set;
  set.blockWidth = 2;
  set.blockHeight = 1;
  set.mapWidth = 2;
  set.mapHeight = 1;
  const Bytes table = {0x01, 0x00, 0x02, 0x14, 0x03, 0x00, 0x04, 0xF0, 0x09};
  ASSERT_TRUE(UnpackMetatileSet(table, Bytes{0x01, 0x00, 0x00, 0x00, 0x05}, set));
  EXPECT_EQ(set.blocks, (std::vector<uint16_t>{0x0001, 0x1402, 0x0003, 0xF004}));
  EXPECT_EQ(set.map, (std::vector<uint16_t>{1, 0}));
  EXPECT_EQ(FirstBlockPastTable(set), -1);
  EXPECT_EQ(ExpandMetatiles(set), (std::vector<uint16_t>{0x0003, 0xF004, 0x0001, 0x1402}));
  ASSERT_TRUE(UnpackMetatileSet(table, Bytes{0x00, 0x00, 0x02, 0x01}, set));
  EXPECT_EQ(FirstBlockPastTable(set), 0x0102);
  EXPECT_FALSE(UnpackMetatileSet(table, Bytes{0x00, 0x00, 0x00}, set));  // two numbers needed

  MetatileSet narrow = set;
  narrow.entryBits = 8;
  ASSERT_TRUE(UnpackMetatileSet(Bytes{7, 8, 9}, Bytes{0, 0, 0, 0}, narrow));
  EXPECT_EQ(narrow.blocks, (std::vector<uint16_t>{7, 8}));
}
