// Drawing a layout back: entries decoded and placed by hand-worked examples,
// the header's hints, missing cells and refusals; then the round trip, where
// converted pictures drawn back must give their own pixels.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "cells/build_layout.h"
#include "cells/cell_format.h"
#include "cells/render_layout.h"
#include "cells/verify_layout.h"
#include "image_fixture.h"
#include "layout_reference.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

RenderGeometry Geometry(int32_t cellWidth, int32_t cellHeight, int32_t mapWidth, int32_t mapHeight,
                        int32_t cellBits) {
  RenderGeometry g;
  g.cellWidth = g.groupWidth = cellWidth;
  g.cellHeight = g.groupHeight = cellHeight;
  g.mapWidth = mapWidth;
  g.mapHeight = mapHeight;
  g.cellBits = cellBits;
  return g;
}

// 2 x 2 cells, three side by side. 4-bit table: cell 0 rows (1 2) (3 4),
// cell 1 rows (0 6) (7 8). Entries: bank 2 mirrored cell 0 (0x2400), bank 15
// upside-down cell 1 (0xF801), no bank half-turned cell 0 (0x0C00).
struct EntryCase {
  const char* what;
  int32_t cellBits;
  Bytes cells;
  Bytes pixels;  // 6 x 2, top row first
};

TEST(RenderLayout, DrawsFlipsAndBanksOfEachEntry) {
  const Bytes layout = {0x00, 0x24, 0x01, 0xF8, 0x00, 0x0C};
  const EntryCase cases[] = {
      {"4-bit cells: bank x 16 + pixel, pixel 0 included",
       4,
       {0x21, 0x43, 0x60, 0x87},
       {0x22, 0x21, 0xF7, 0xF8, 0x04, 0x03,  //
        0x24, 0x23, 0xF0, 0xF6, 0x02, 0x01}},
      {"8-bit cells: the pixel, whatever the bank",
       8,
       {1, 2, 3, 4, 0, 6, 7, 8},
       {2, 1, 7, 8, 4, 3,  //
        4, 3, 0, 6, 2, 1}},
  };
  for (const EntryCase& c : cases) {
    const RenderResult r = RenderLayout(c.cells, layout, Geometry(2, 2, 3, 1, c.cellBits));
    ASSERT_EQ(r.failure, RenderFailure::None) << c.what;
    EXPECT_EQ(r.width, 6) << c.what;
    EXPECT_EQ(r.height, 2) << c.what;
    EXPECT_EQ(r.pixels, c.pixels) << c.what;
    EXPECT_EQ(r.missingCells, 0) << c.what;
    EXPECT_EQ(r.firstMissingX, -1) << c.what;
  }
}

// The usual 8-pixel-wide cell, moved a whole row at a time: one 8 x 2 cell
// of rows 1..8 and 9..15, 0, drawn plain, mirrored and half-turned, in banks
// 1, 2 and 3. 8-bit cells show the pixels whatever the bank; 4-bit cells
// show bank x 16 + pixel.
TEST(RenderLayout, EightPixelRowsMirrorAndTurnWhole) {
  const Bytes placed = {
      1, 2,  3,  4,  5,  6,  7,  8,  // plain
      8, 7,  6,  5,  4,  3,  2,  1,  // mirrored
      0, 15, 14, 13, 12, 11, 10, 9,  // half-turned
      9, 10, 11, 12, 13, 14, 15, 0,  //
      0, 15, 14, 13, 12, 11, 10, 9,  //
      8, 7,  6,  5,  4,  3,  2,  1,  //
  };
  Bytes banked = placed;
  for (size_t i = 0; i < banked.size(); ++i)
    banked[i] = static_cast<uint8_t>(banked[i] | (i % 24 / 8 + 1) << 4);
  const EntryCase cases[] = {
      {"8-bit", 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, placed},
      {"4-bit", 4, {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F}, banked},
  };
  const Bytes layout = {0x00, 0x10, 0x00, 0x24, 0x00, 0x3C};
  for (const EntryCase& c : cases) {
    const RenderResult r = RenderLayout(c.cells, layout, Geometry(8, 2, 3, 1, c.cellBits));
    ASSERT_EQ(r.failure, RenderFailure::None) << c.what;
    EXPECT_EQ(r.pixels, c.pixels) << c.what;
  }
}

// Drawn in place, as into a BMP's rows: bottom-up with 3 bytes of padding
// after each row. Every pixel lands where RenderLayout puts it, the padding
// and the bytes around keep their sentinel, and the missing cell (index 5 of
// two) is counted the same.
TEST(DrawLayoutInto, BottomUpRowsWithGapsGetThePicture) {
  const Bytes cells = {1, 2, 3, 4, 0, 6, 7, 8};
  const Bytes layout = {0x00, 0x24, 0x05, 0x00, 0x00, 0x0C};
  const RenderGeometry g = Geometry(2, 2, 3, 1, 8);
  const RenderResult plain = RenderLayout(cells, layout, g);
  ASSERT_EQ(plain.failure, RenderFailure::None);

  RenderResult drawn;
  ASSERT_EQ(CheckRenderSizes(layout, g, drawn), RenderFailure::None);
  ASSERT_EQ(drawn.width, 6);
  ASSERT_EQ(drawn.height, 2);
  constexpr uint8_t kSentinel = 0xEE;
  constexpr int64_t kStride = 9;  // 6 pixels and 3 of padding
  Bytes file(4 + 2 * kStride + 4, kSentinel);
  const RenderTarget target{file.data() + 4 + kStride, -kStride};  // top row stored last
  DrawLayoutInto(cells, layout, g, target, drawn);
  EXPECT_TRUE(drawn.pixels.empty());
  EXPECT_EQ(drawn.missingCells, 1);
  EXPECT_EQ(drawn.firstMissingX, 1);
  EXPECT_EQ(drawn.firstMissingY, 0);

  Bytes expected(file.size(), kSentinel);
  for (size_t y = 0; y < 2; ++y)
    for (size_t x = 0; x < 6; ++x)
      expected.at(4 + (1 - y) * kStride + x) = plain.pixels.at(6 * y + x);
  EXPECT_EQ(file, expected);
}

// 8 x 8 cells, cell k filled with k + 1, entries 0, 1, 2, ... in layout order;
// `grid` says which value each cell position shows, top row first.
struct GroupCase {
  int32_t groupWidth, groupHeight, mapWidth, mapHeight;
  std::vector<std::vector<uint8_t>> grid;
};

TEST(RenderLayout, PlacesEntriesGroupByGroup) {
  const GroupCase cases[] = {
      {16, 16, 3, 2, {{1, 2, 5}, {3, 4, 6}}},             // cut at the right edge
      {16, 16, 3, 3, {{1, 2, 5}, {3, 4, 6}, {7, 8, 9}}},  // and at the bottom
      {8, 16, 2, 3, {{1, 3}, {2, 4}, {5, 6}}},            // tall groups
      {32, 8, 3, 2, {{1, 2, 3}, {4, 5, 6}}},              // group wider than the map
      {8, 8, 3, 2, {{1, 2, 3}, {4, 5, 6}}},               // raster order
      {16, 8, 4, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}},        // one cell row a group
      {16, 16, 4, 2, {{1, 2, 5, 6}, {3, 4, 7, 8}}},       // whole groups only
  };
  for (const GroupCase& c : cases) {
    const int32_t count = c.mapWidth * c.mapHeight;
    Bytes cells, layout;
    for (int32_t k = 0; k < count; ++k) {
      cells.insert(cells.end(), 64, static_cast<uint8_t>(k + 1));
      layout.push_back(static_cast<uint8_t>(k));
      layout.push_back(0);
    }
    RenderGeometry g = Geometry(8, 8, c.mapWidth, c.mapHeight, 8);
    g.groupWidth = c.groupWidth;
    g.groupHeight = c.groupHeight;
    const RenderResult r = RenderLayout(cells, layout, g);
    ASSERT_EQ(r.failure, RenderFailure::None);
    ASSERT_EQ(r.width, 8 * c.mapWidth);
    ASSERT_EQ(r.height, 8 * c.mapHeight);
    const Bytes expected = MakePixels(r.width, r.height, [&](int x, int y) {
      return c.grid[static_cast<size_t>(y / 8)][static_cast<size_t>(x / 8)];
    });
    EXPECT_EQ(r.pixels, expected) << "groups " << c.groupWidth << "x" << c.groupHeight << " map "
                                  << c.mapWidth << "x" << c.mapHeight;
  }
}

TEST(RenderLayout, EightBitEntriesAreIndexesLessTheOffset) {
  // 1 x 2 cells, 8-bit: cell 0 (1 2), cell 1 (3 4). 0xC1 has the bits a
  // 16-bit entry would read as a bank; an 8-bit entry is only an index.
  RenderGeometry g = Geometry(1, 2, 3, 1, 8);
  g.entryBits = 8;
  g.layoutHeader = true;
  g.layoutOffset = 0xC0;
  Bytes layout = {'q', 'u', 'a', 'r', 'v', 'e', 'l', 0, 3, 1, 1, 0, 0x10, 0, 0, 0};
  layout.insert(layout.end(), {0xC1, 0xC0, 0xC1});
  const RenderResult r = RenderLayout(Bytes{1, 2, 3, 4}, layout, g);
  ASSERT_EQ(r.failure, RenderFailure::None);
  EXPECT_EQ(r.pixels, (Bytes{3, 1, 3, 4, 2, 4}));
  EXPECT_EQ(DecodeLayoutEntry(0xC1, 8).index, 0xC1);
  EXPECT_EQ(DecodeLayoutEntry(0xC1, 8).bank, 0);
}

TEST(RenderLayout, HeaderHints) {
  const Bytes header = {'q', 'u', 'a', 'r', 'v', 'e', 'l', 0, 0x2C, 0x00, 1, 0, 0x10, 0, 0, 0};
  LayoutHeaderHints hints = ReadLayoutHeaderHints(header);
  EXPECT_TRUE(hints.present);
  EXPECT_EQ(hints.widthInCells, 0x2C);
  EXPECT_EQ(hints.heightInCells, 0);

  Bytes wrongTag = header;
  wrongTag[7] = ' ';
  EXPECT_FALSE(ReadLayoutHeaderHints(wrongTag).present);
  EXPECT_FALSE(ReadLayoutHeaderHints(std::span(header).first(15)).present);

  // Width from the header; its height 0 (256, 512, ... cells) needs the caller's.
  RenderGeometry g;
  EXPECT_FALSE(ApplyLayoutHeaderHints(g, hints));
  EXPECT_TRUE(g.layoutHeader);
  EXPECT_EQ(g.mapWidth, 0x2C);
  g = RenderGeometry{};
  g.mapHeight = 512;
  EXPECT_TRUE(ApplyLayoutHeaderHints(g, hints));
  EXPECT_EQ(g.mapWidth, 0x2C);
  EXPECT_EQ(g.mapHeight, 512);
  // A size the caller gives wins over the header's low 8 bits.
  g.mapWidth = 300;
  EXPECT_TRUE(ApplyLayoutHeaderHints(g, hints));
  EXPECT_EQ(g.mapWidth, 300);
  EXPECT_TRUE(HeaderSizeAgrees(hints, 300, 512));  // 300 = 0x12C
  EXPECT_FALSE(HeaderSizeAgrees(hints, 45, 512));

  // No tag: no header, and only the caller's size.
  g = RenderGeometry{};
  g.layoutHeader = true;
  EXPECT_FALSE(ApplyLayoutHeaderHints(g, ReadLayoutHeaderHints(wrongTag)));
  EXPECT_FALSE(g.layoutHeader);
  EXPECT_EQ(g.mapWidth, 0);
}

// What the files say about the cells when --depth does not: 8 x 8 cells, a
// map of two 16-bit entries, no header.
TEST(ChooseCellBits, ThePaletteTheTableAndTheEntriesTell) {
  struct Case {
    const char* what;
    size_t cellBytes;
    Bytes layout;
    size_t paletteBytes;
    int32_t cellWidth;
    int32_t cellBits;
    CellDepthCause cause;
  };
  const Bytes plain = {0x00, 0x00, 0x01, 0x00};   // cells 0 and 1
  const Bytes banked = {0x00, 0x00, 0x01, 0x30};  // cell 1 in bank 3
  const Case cases[] = {
      {"one bank", 64, plain, 32, 8, 4, CellDepthCause::PaletteBanks},
      {"fifteen banks", 64, plain, 480, 8, 4, CellDepthCause::PaletteBanks},
      {"two 8-bit cells", 128, plain, 512, 8, 8, CellDepthCause::NoneOfThem},
      {"1.5 8-bit cells", 96, plain, 512, 8, 4, CellDepthCause::TableSize},
      {"cell 1 past one 8-bit cell", 64, plain, 512, 8, 4, CellDepthCause::TableSize},
      {"a bank in an entry", 128, banked, 512, 8, 4, CellDepthCause::EntryBanks},
      {"a palette of no whole banks", 128, plain, 40, 8, 8, CellDepthCause::NoneOfThem},
      {"odd cells are 8-bit", 63, banked, 32, 7, 8, CellDepthCause::NoneOfThem},
  };
  for (const Case& c : cases) {
    RenderGeometry g = Geometry(c.cellWidth, 8, 2, 1, 0);
    const Bytes cells(c.cellBytes, 0);
    const Bytes palette(c.paletteBytes, 0);
    const CellDepthChoice choice = ChooseCellBits(cells, c.layout, palette, g);
    EXPECT_EQ(choice.cellBits, c.cellBits) << c.what;
    EXPECT_EQ(choice.cause, c.cause) << c.what;
  }
  // The offset is taken off before an index is held against the table.
  RenderGeometry g = Geometry(8, 8, 2, 1, 0);
  g.layoutOffset = 1;
  const Bytes offsetLayout = {0x01, 0x00, 0x02, 0x00};
  EXPECT_EQ(ChooseCellBits(Bytes(128, 0), offsetLayout, Bytes(512, 0), g).cellBits, 8);
  EXPECT_EQ(ChooseCellBits(Bytes(64, 0), offsetLayout, Bytes(512, 0), g).cellBits, 4);
}

TEST(RenderLayout, MarksAndCountsMissingCells) {
  // One 2 x 2 cell (5 6) (7 8) and a byte of a second, which is no cell.
  // Offset 1: entries 1 (cell 0), 0 (cell -1), 2 (cell 1), 1.
  RenderGeometry g = Geometry(2, 2, 2, 2, 8);
  g.layoutOffset = 1;
  const RenderResult r = RenderLayout(Bytes{5, 6, 7, 8, 9}, Bytes{1, 0, 0, 0, 2, 0, 1, 0}, g);
  ASSERT_EQ(r.failure, RenderFailure::None);
  EXPECT_EQ(r.pixels, (Bytes{5, 6, 1, 0,  //
                             7, 8, 0, 1,  //
                             1, 0, 5, 6,  //
                             0, 1, 7, 8}));
  EXPECT_EQ(r.missingCells, 2);
  EXPECT_EQ(r.firstMissingX, 1);
  EXPECT_EQ(r.firstMissingY, 0);

  const RenderResult none = RenderLayout(Bytes{}, Bytes{0, 0}, Geometry(2, 1, 1, 1, 4));
  ASSERT_EQ(none.failure, RenderFailure::None);
  EXPECT_EQ(none.pixels, (Bytes{MissingCellInk, MissingCellPaper}));
  EXPECT_EQ(none.missingCells, 1);
  EXPECT_EQ(none.firstMissingY, 0);
}

TEST(RenderLayout, IndexPastTheTenBitsReadsAsAFlip) {
  // Offset 1020 + cell 10 was written as 0x0406: index 6 mirrored.
  Bytes cells;
  for (uint8_t k = 0; k < 11; ++k) cells.insert(cells.end(), {k, static_cast<uint8_t>(k + 100)});
  RenderGeometry g = Geometry(2, 1, 1, 1, 8);
  g.layoutOffset = 1020;
  const RenderResult withOffset = RenderLayout(cells, Bytes{0x06, 0x04}, g);
  EXPECT_EQ(withOffset.missingCells, 1);
  g.layoutOffset = 0;
  const RenderResult plain = RenderLayout(cells, Bytes{0x06, 0x04}, g);
  EXPECT_EQ(plain.missingCells, 0);
  EXPECT_EQ(plain.pixels, (Bytes{106, 6}));
}

TEST(RenderLayout, RefusesWhatItCannotDraw) {
  struct Case {
    const char* what;
    RenderGeometry g;
    size_t layoutBytes;
    RenderFailure failure;
    int64_t found, needed;
  };
  const auto with = [](auto change) {
    RenderGeometry g = Geometry(2, 2, 3, 1, 4);
    g.layoutHeader = true;
    change(g);
    return g;
  };
  const Case cases[] = {
      {"one entry short", with([](auto&) {}), 16 + 4, RenderFailure::LayoutTooShort, 2, 3},
      {"a half entry is none", with([](auto&) {}), 16 + 5, RenderFailure::LayoutTooShort, 2, 3},
      {"header only", with([](auto&) {}), 16, RenderFailure::LayoutTooShort, 0, 3},
      {"not even the header", with([](auto&) {}), 9, RenderFailure::LayoutTooShort, 0, 3},
      {"enough", with([](auto&) {}), 16 + 6, RenderFailure::None, 3, 3},
      {"8-bit entries", with([](auto& g) { g.entryBits = 8; }), 16 + 3, RenderFailure::None, 3, 3},
      {"no map width", with([](auto& g) { g.mapWidth = 0; }), 99, RenderFailure::BadGeometry, 0, 0},
      {"group not whole cells", with([](auto& g) { g.groupWidth = 3; }), 99,
       RenderFailure::BadGeometry, 0, 0},
      {"group below the cell", with([](auto& g) { g.groupHeight = 1; }), 99,
       RenderFailure::BadGeometry, 0, 0},
      {"odd 4-bit width", with([](auto& g) { g.cellWidth = g.groupWidth = 3; }), 99,
       RenderFailure::BadGeometry, 0, 0},
      {"12-bit entries", with([](auto& g) { g.entryBits = 12; }), 99, RenderFailure::BadGeometry, 0,
       0},
      {"2-bit cells", with([](auto& g) { g.cellBits = 2; }), 99, RenderFailure::BadGeometry, 0, 0},
      {"2^31 pixels wide", with([](auto& g) { g.mapWidth = 1 << 30; }), 99,
       RenderFailure::PictureTooLarge, 0, 0},
      {"46341 x 46341 pixels", with([](auto& g) {
         g.cellWidth = g.cellHeight = g.groupWidth = g.groupHeight = 1;
         g.cellBits = 8;
         g.mapWidth = g.mapHeight = 46341;
       }),
       99, RenderFailure::PictureTooLarge, 0, 0},
      // 2^31 - 1 pixels is allowed: the short layout is seen before any allocation.
      {"at the limit", with([](auto& g) {
         g.cellWidth = g.cellHeight = g.groupWidth = g.groupHeight = 1;
         g.cellBits = 8;
         g.mapWidth = 0x7FFFFFFF;
       }),
       16 + 6, RenderFailure::LayoutTooShort, 3, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    const RenderResult r = RenderLayout(Bytes(4, 0x11), Bytes(c.layoutBytes, 0), c.g);
    EXPECT_EQ(r.failure, c.failure) << c.what;
    EXPECT_EQ(r.entriesFound, c.found) << c.what;
    EXPECT_EQ(r.entriesNeeded, c.needed) << c.what;
    EXPECT_EQ(r.pixels.empty(), c.failure != RenderFailure::None) << c.what;
  }
}

// ---- Round trip: convert, draw back, compare with the picture. ----

// A picture of colour indices, top row first, and the BMP made of it.
struct Picture {
  int bits = 8;
  int32_t width = 0, height = 0;
  Bytes pixels;
  uint8_t At(int64_t x, int64_t y) const {  // 0 outside, as the conversion reads it
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<size_t>(y * width + x)];
  }
};

uint32_t Below(std::mt19937& random, uint32_t n) { return static_cast<uint32_t>(random() % n); }

// Random pixels with a few tiles stamped on the region's cell grid, plain
// and flipped, so that conversions find plain and flipped matches.
Picture RandomPicture(std::mt19937& random, int bits, int32_t width, int32_t height,
                      const Settings& s, const std::vector<Bytes>& tiles) {
  Picture p{bits, width, height, Bytes(static_cast<size_t>(width) * height)};
  const uint32_t colours = bits == 4 ? 16 : 256;
  for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(Below(random, colours));
  for (int32_t y0 = s.regionY; y0 < height; y0 += s.cellHeight)
    for (int32_t x0 = s.regionX; x0 < width; x0 += s.cellWidth) {
      if (Below(random, 4) == 0) continue;  // this one stays noise
      const Bytes& tile = tiles[Below(random, static_cast<uint32_t>(tiles.size()))];
      const uint32_t flip = Below(random, 4);
      for (int32_t r = 0; r < s.cellHeight && y0 + r < height; ++r)
        for (int32_t c = 0; c < s.cellWidth && x0 + c < width; ++c) {
          const int32_t fromR = (flip & 1) != 0 ? s.cellHeight - 1 - r : r;
          const int32_t fromC = (flip & 2) != 0 ? s.cellWidth - 1 - c : c;
          p.pixels[static_cast<size_t>(y0 + r) * width + x0 + c] = static_cast<uint8_t>(
              tile[static_cast<size_t>(fromR * s.cellWidth + fromC)] % colours);
        }
    }
  return p;
}

std::vector<Bytes> RandomTiles(std::mt19937& random, int32_t cellWidth, int32_t cellHeight) {
  std::vector<Bytes> tiles(3, Bytes(static_cast<size_t>(cellWidth) * cellHeight));
  for (Bytes& tile : tiles)
    for (uint8_t& v : tile) v = static_cast<uint8_t>(Below(random, 256));
  return tiles;
}

struct Converted {
  RunState state;
  int32_t length = 0;
};

Converted Convert(Settings& s, const Picture& p, const Bytes& cellFile = {}) {
  Converted out;
  PrepareRun(s, out.state, ImageBmp(p.bits, p.width, p.height, p.pixels), cellFile);
  out.length = BuildLayout(s, out.state).length;
  return out;
}

std::span<const uint8_t> CellsOf(const RunState& state) {
  return std::span(state.cellTable).first(static_cast<size_t>(state.cellCount) * state.cellBytes);
}

// Draws `layout` with `cells` and compares with the picture under the
// region: 4-bit cells show the entry's bank over the pixel's low nibble.
void ExpectDrawnBack(const Settings& s, const RunState& run, std::span<const uint8_t> cells,
                     std::span<const uint8_t> layout, const Picture& p, const std::string& what) {
  RenderGeometry g = MakeRenderGeometry(s, run);
  if (s.layoutHeader) g.mapWidth = g.mapHeight = 0;  // the header's hints must do
  ASSERT_TRUE(ApplyLayoutHeaderHints(g, ReadLayoutHeaderHints(layout))) << what;
  ASSERT_EQ(g.layoutHeader, s.layoutHeader) << what;
  const RenderResult r = RenderLayout(cells, layout, g);
  ASSERT_EQ(r.failure, RenderFailure::None) << what;
  ASSERT_EQ(r.missingCells, 0) << what;
  const bool fourBit = g.cellBits == 4;
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x) {
      const uint8_t source = p.At(int64_t{s.regionX} + x, int64_t{s.regionY} + y);
      const int expected = fourBit ? s.entryBank * 16 + (source & 0x0F) : source;
      const int drawn = r.pixels[static_cast<size_t>(y) * r.width + x];
      ASSERT_EQ(drawn, expected) << what << ": first difference at (" << x << "," << y << ")";
    }
}

struct Shape {
  int32_t width, height;
};

// One random conversion's settings; `fourBitCells` picks widths that 4-bit
// cells can take.
Settings RandomSettings(std::mt19937& random, bool fourBitCells, int32_t width, int32_t height) {
  static const Shape even[] = {{8, 8}, {4, 4}, {2, 4}, {8, 2}, {16, 8}};
  static const Shape any[] = {{8, 8}, {4, 4}, {3, 5}, {1, 1}, {5, 2}, {16, 8}};
  const Shape cell = fourBitCells ? even[Below(random, 5)] : any[Below(random, 6)];
  Settings s;
  s.cellWidth = cell.width;
  s.cellHeight = cell.height;
  s.groupWidth = cell.width * static_cast<int32_t>(1 + Below(random, 3));
  s.groupHeight = cell.height * static_cast<int32_t>(1 + Below(random, 3));
  if (Below(random, 3) != 0) {  // else the whole picture
    s.regionX = static_cast<int32_t>(Below(random, static_cast<uint32_t>(width)));
    s.regionY = static_cast<int32_t>(Below(random, static_cast<uint32_t>(height)));
    s.regionWidth =
        1 + static_cast<int32_t>(Below(random, static_cast<uint32_t>(width - s.regionX)));
    s.regionHeight =
        1 + static_cast<int32_t>(Below(random, static_cast<uint32_t>(height - s.regionY)));
  }
  s.layoutHeader = Below(random, 2) == 0;
  return s;
}

// Entry settings that the command line accepts together and that keep every
// index plus offset below 1024 (below 256 for 8-bit entries).
void RandomEntrySettings(std::mt19937& random, Settings& s, int64_t positions) {
  s.layoutWide = positions + 60 >= 256 || Below(random, 4) != 0;
  if (s.layoutWide) {
    s.flipMode = static_cast<FlipMode>(Below(random, 4));
    s.entryBank = static_cast<int32_t>(Below(random, 16));
    s.noMerge = s.flipMode == FlipMode::None && Below(random, 4) == 0;
    const int64_t room = 1024 - 1 - positions;
    s.layoutOffset =
        room > 0 ? static_cast<int32_t>(Below(random, static_cast<uint32_t>(room))) : 0;
  } else {
    s.layoutOffset = static_cast<int32_t>(Below(random, 60));
  }
  s.blankFirstCell = Below(random, 4) == 0 && s.layoutOffset + positions < 1023;
}

TEST(RenderLayoutRoundTrip, EveryConversionDrawsBackItsPicture) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 400; ++trial) {
    const int bits = Below(random, 2) == 0 ? 4 : 8;
    const bool bankedCells = bits == 8 && Below(random, 2) == 0;
    const auto width = static_cast<int32_t>(1 + Below(random, 48));
    const auto height = static_cast<int32_t>(1 + Below(random, 40));
    Settings s = RandomSettings(random, bits == 4 || bankedCells, width, height);
    s.bankedCells = bankedCells;
    const int32_t regionWidth = s.regionWidth != 0 ? s.regionWidth : width;
    const int32_t regionHeight = s.regionHeight != 0 ? s.regionHeight : height;
    const int64_t positions =
        CellsAcross(regionWidth, s.cellWidth) * CellsAcross(regionHeight, s.cellHeight);
    RandomEntrySettings(random, s, positions);
    const Picture p = RandomPicture(random, bits, width, height, s,
                                    RandomTiles(random, s.cellWidth, s.cellHeight));
    const std::string what = "trial " + std::to_string(trial);
    Converted c = Convert(s, p);
    ASSERT_GT(c.length, 0) << what;
    ASSERT_LT(c.state.maxCellIndex, s.layoutWide ? 1024 : 256) << what;
    ExpectDrawnBack(s, c.state, CellsOf(c.state),
                    std::span(c.state.layout).first(static_cast<size_t>(c.length)), p, what);
    EXPECT_TRUE(VerifyConversion(s, c.state, c.length).matches) << what;
  }
}

// Two pictures share one table: the first builds it, the second appends to
// it; both layouts, and a Reference run of the first, draw back from the
// final table.
TEST(RenderLayoutRoundTrip, SharedTableDrawsEveryPicture) {
  std::mt19937 random(1717);
  for (int trial = 0; trial < 40; ++trial) {
    const int bits = trial % 2 == 0 ? 4 : 8;
    Settings first = RandomSettings(random, true, 40, 32);
    first.regionX = first.regionY = first.regionWidth = first.regionHeight = 0;
    first.flipMode = static_cast<FlipMode>(trial % 4);
    first.layoutOffset = static_cast<int32_t>(Below(random, 100));
    first.entryBank = static_cast<int32_t>(Below(random, 16));
    const std::vector<Bytes> tiles = RandomTiles(random, first.cellWidth, first.cellHeight);
    const Picture one = RandomPicture(random, bits, 40, 32, first, tiles);
    const Picture two = RandomPicture(random, bits, 40, 32, first, tiles);
    Settings second = first;
    second.cellMode = CellMode::Append;
    Settings third = first;
    third.cellMode = CellMode::Reference;

    Converted a = Convert(first, one);
    ASSERT_GT(a.length, 0);
    const std::span<const uint8_t> firstCells = CellsOf(a.state);
    Converted b = Convert(second, two, Bytes(firstCells.begin(), firstCells.end()));
    ASSERT_GT(b.length, 0);
    const std::span<const uint8_t> shared = CellsOf(b.state);
    Converted c = Convert(third, one, Bytes(shared.begin(), shared.end()));
    ASSERT_GT(c.length, 0);

    const std::string what = "trial " + std::to_string(trial);
    const auto layoutOf = [](const Converted& run) {
      return std::span(run.state.layout).first(static_cast<size_t>(run.length));
    };
    ExpectDrawnBack(first, a.state, shared, layoutOf(a), one, what + " first");
    ExpectDrawnBack(second, b.state, shared, layoutOf(b), two, what + " appended");
    ExpectDrawnBack(third, c.state, shared, layoutOf(c), one, what + " reference");
  }
}

// An index plus offset past 1023 runs into the flip bits when written; the
// drawing reads the bytes as they are, so the damage shows.
TEST(RenderLayoutRoundTrip, IndexSpillingPastTenBitsIsCaught) {
  // Eight different 2 x 2 cells in a row; offset 1020 puts cells 4-7 at 1024-1027.
  const Picture p{8, 16, 2, MakePixels(16, 2, [](int x, int y) { return 1 + x + 16 * y; })};
  Settings s;
  s.cellWidth = s.cellHeight = s.groupWidth = s.groupHeight = 2;
  s.layoutOffset = 1020;
  Converted c = Convert(s, p);
  ASSERT_EQ(c.length, 16 + 2 * 8);
  const RenderResult r =
      RenderLayout(CellsOf(c.state), std::span(c.state.layout).first(static_cast<size_t>(c.length)),
                   MakeRenderGeometry(s, c.state));
  ASSERT_EQ(r.failure, RenderFailure::None);
  EXPECT_EQ(r.missingCells, 4);
  EXPECT_EQ(r.firstMissingX, 4);
  EXPECT_EQ(r.firstMissingY, 0);
}

}  // namespace
