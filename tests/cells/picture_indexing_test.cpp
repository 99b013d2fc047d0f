// A 32-bit picture into the 8-bit picture and palette the cell conversion
// reads: one palette or packed banks, transparency, the canonical order, the
// merged-colour count and every refusal.
#include "cells/picture_indexing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/picture.h"

namespace {

using Colour = std::array<uint8_t, 4>;

// A picture of `width` x `height` from a function giving each pixel's colour.
template <typename F>
Picture RgbaPicture(int32_t width, int32_t height, F colourAt) {
  Picture picture = NewPicture(width, height, 32);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const Colour c = colourAt(x, y);
      std::copy(c.begin(), c.end(), MutableRow(picture, y) + 4 * x);
    }
  return picture;
}

IndexingRequest WholePicture(int32_t width, int32_t height, int32_t depth) {
  IndexingRequest r;
  r.depth = depth;
  r.regionWidth = width;
  r.regionHeight = height;
  return r;
}

// Table entry `i` as red, green, blue.
std::array<uint8_t, 3> EntryAt(const Picture& image, int i) {
  const Rgba c = image.palette[size_t(i)];
  return {c.red, c.green, c.blue};
}

TEST(IndexPicture, OnePaletteInCanonicalOrderWithTransparency) {
  // Row 0: white, black, (8,8,8), (15,15,15) (the same 15-bit grey);
  // row 1: half-transparent red, the --transparent green, red, white.
  const std::vector<Colour> colours = {{255, 255, 255, 255}, {0, 0, 0, 255},      {8, 8, 8, 255},
                                       {15, 15, 15, 255},    {255, 0, 0, 127},    {0, 255, 0, 255},
                                       {255, 0, 0, 128},     {255, 255, 255, 200}};
  const Picture picture =
      RgbaPicture(4, 2, [&](int32_t x, int32_t y) { return colours[size_t(y * 4 + x)]; });
  IndexingRequest r = WholePicture(4, 2, 8);
  r.transparentGiven = true;
  r.transparentColour = 0x00FF00;
  IndexingResult out;
  std::string message;
  ASSERT_TRUE(IndexPicture(picture, r, Language::Japanese, out, message)) << message;
  EXPECT_EQ(out.banks, 0);
  EXPECT_EQ(out.mergedColours, 1);
  // Darkest first: black, grey 1, red (luma of 31 red), white.
  EXPECT_EQ(EntryAt(out.image, 0), (std::array<uint8_t, 3>{0, 255, 0}));
  EXPECT_EQ(EntryAt(out.image, 1), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(EntryAt(out.image, 2), (std::array<uint8_t, 3>{8, 8, 8}));
  EXPECT_EQ(EntryAt(out.image, 3), (std::array<uint8_t, 3>{248, 0, 0}));
  EXPECT_EQ(EntryAt(out.image, 4), (std::array<uint8_t, 3>{248, 248, 248}));
  EXPECT_EQ(EntryAt(out.image, 5), (std::array<uint8_t, 3>{0, 0, 0}));
  const std::vector<uint8_t> expected = {4, 1, 2, 2, 0, 0, 3, 4};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(IndexAt(out.image, i % 4, i / 4), expected[size_t(i)]);
}

TEST(IndexPicture, CellsGoToBanksAndPalettesSwapsShareTheirPlaces) {
  // Three 8x8 cells: A of colours 1..15 in one order, B of colours 16..30
  // (no room beside A), C of A's colours in another pattern.
  const auto colour = [](int c) {
    return Colour{uint8_t(8 * (c % 32)), uint8_t(8 * (c / 32)), 0, 255};
  };
  const Picture picture = RgbaPicture(24, 8, [&](int32_t x, int32_t y) {
    const int cell = x / 8;
    const int k = (x % 8 + y * 8) % 15;
    if (cell == 1) return colour(16 + k);
    if (cell == 2) return colour(1 + (k + 3) % 15);
    return colour(1 + k);
  });
  IndexingResult out;
  std::string message;
  ASSERT_TRUE(IndexPicture(picture, WholePicture(24, 8, 4), Language::Japanese, out, message))
      << message;
  EXPECT_EQ(out.banks, 2);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const int k = (x + y * 8) % 15;
      // Colours 1..15 are red 8..120: canonical order is k's order itself.
      EXPECT_EQ(IndexAt(out.image, x, y), 1 + k);
      EXPECT_EQ(IndexAt(out.image, 8 + x, y), 16 + 1 + k);
      EXPECT_EQ(IndexAt(out.image, 16 + x, y), 1 + (k + 3) % 15);
    }
  EXPECT_EQ(EntryAt(out.image, 1), (std::array<uint8_t, 3>{8, 0, 0}));
  EXPECT_EQ(EntryAt(out.image, 16), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(EntryAt(out.image, 17), (std::array<uint8_t, 3>{128, 0, 0}));
  EXPECT_EQ(EntryAt(out.image, 33), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(IndexPicture, EveryPixelDrawsBackItsColourInItsCellsOneBank) {
  // Edge cells (100 x 37 is no whole number of 8 x 8 cells), transparent
  // pixels, and forty colour sets of 1 to 5 colours shown by cells in an
  // order that repeats them: each pixel's entry must give back its colour.
  const auto colourOf = [](int32_t x, int32_t y) {
    if ((x * y) % 11 == 0) return Colour{0, 0, 0, 0};
    const int set = (x / 8 * 7 + y / 8 * 3) % 40;
    const int c = set * 5 + (x + y) % (1 + set % 5);
    return Colour{uint8_t(8 * (c % 32)), uint8_t(8 * (c / 32)), 16, 255};
  };
  const Picture picture = RgbaPicture(100, 37, colourOf);
  IndexingResult out;
  std::string message;
  ASSERT_TRUE(IndexPicture(picture, WholePicture(100, 37, 4), Language::English, out, message))
      << message;
  std::vector<int> bankOfCell(13 * 5, -1);
  for (int32_t y = 0; y < 37; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const Colour c = colourOf(x, y);
      const int index = IndexAt(out.image, x, y);
      int& bank = bankOfCell[size_t(y / 8 * 13 + x / 8)];
      if (bank < 0) bank = index / 16;
      ASSERT_EQ(index / 16, bank) << x << "," << y;
      if (c[3] == 0)
        EXPECT_EQ(index % 16, 0) << x << "," << y;
      else
        EXPECT_EQ(EntryAt(out.image, index), (std::array<uint8_t, 3>{c[0], c[1], c[2]}))
            << x << "," << y;
    }
}

TEST(IndexPicture, OnlyTheRegionIsIndexedAndEmptyPicturesKeepOneBank) {
  const Picture picture = RgbaPicture(8, 4, [](int32_t x, int32_t) {
    return x < 4 ? Colour{255, 0, 0, 255} : Colour{0, 0, 255, 0};
  });
  IndexingRequest r = WholePicture(8, 4, 4);
  r.regionX = 4;
  r.regionWidth = 4;
  r.cellWidth = 4;
  r.cellHeight = 4;
  r.transparentGiven = true;
  r.transparentColour = 0x102030;
  IndexingResult out;
  std::string message;
  ASSERT_TRUE(IndexPicture(picture, r, Language::Japanese, out, message)) << message;
  EXPECT_EQ(out.banks, 1);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(IndexAt(out.image, x, 1), 0);
  EXPECT_EQ(EntryAt(out.image, 0), (std::array<uint8_t, 3>{0x10, 0x20, 0x30}));
}

// The indexed picture's pixels outside the region are 0 on every path that
// draws it, even in memory an earlier, fully drawn picture left behind.
TEST(IndexPicture, PixelsOutsideTheRegionAreZero) {
  const Picture picture = RgbaPicture(40, 24, [](int32_t x, int32_t y) {
    return Colour{uint8_t(8 + 8 * ((x + y) % 3)), 0, 0, 255};
  });
  for (const int32_t depth : {4, 8})
    for (const bool given : {false, true}) {
      IndexingRequest r = WholePicture(40, 24, depth);
      r.paletteGiven = given;
      r.givenBanks = {{1, 2, 3}};
      IndexingResult out;
      std::string message;
      ASSERT_TRUE(IndexPicture(picture, r, Language::English, out, message)) << message;
      out = IndexingResult{};
      r.regionX = 8;
      r.regionY = 8;
      r.regionWidth = 16;
      r.regionHeight = 8;
      ASSERT_TRUE(IndexPicture(picture, r, Language::English, out, message)) << message;
      for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 40; ++x) {
          const bool inside = x >= 8 && x < 24 && y >= 8 && y < 16;
          EXPECT_EQ(IndexAt(out.image, x, y) != 0, inside)
              << x << "," << y << " depth " << depth << (given ? " given" : "");
        }
    }
}

// Drawn over the picture's own rows, the indexing gives what it gives into a
// buffer of its own: every pixel, every table entry, zeros outside a region,
// on one worker and on several (bands that each draw their own rows). A
// picture held twice, or whose rows are a file's, is left as it is.
TEST(IndexPicture, DrawingOverThePictureGivesTheSameAsAFreshBuffer) {
  const auto colourAt = [](int32_t x, int32_t y) {
    const int32_t k = (x / 8 * 7 + y / 8 * 13) % 5;
    return Colour{uint8_t(40 * k), uint8_t(8 * ((x + y) % (1 + k))), 16, 255};
  };
  struct Case {
    int32_t depth, regionX, regionY, regionWidth, regionHeight, threads;
  };
  for (const Case& c :
       {Case{4, 0, 0, 512, 600, 1}, Case{4, 0, 0, 512, 600, 4}, Case{8, 0, 0, 512, 600, 4},
        Case{4, 24, 40, 300, 333, 4}, Case{8, 24, 40, 300, 333, 1}}) {
    IndexingRequest r = WholePicture(512, 600, c.depth);
    r.regionX = c.regionX, r.regionY = c.regionY;
    r.regionWidth = c.regionWidth, r.regionHeight = c.regionHeight;
    r.threads = c.threads;
    IndexingResult fresh, over;
    std::string message;
    ASSERT_TRUE(IndexPicture(RgbaPicture(512, 600, colourAt), r, Language::English, fresh, message))
        << message;
    Picture own = RgbaPicture(512, 600, colourAt);
    const uint8_t* rows = own.top;
    r.drawOverPicture = true;
    ASSERT_TRUE(IndexPicture(own, r, Language::English, over, message)) << message;
    EXPECT_EQ(over.image.top, rows) << "depth " << c.depth;  // no second buffer
    own = Picture{};
    ASSERT_EQ(over.image.stride, 512);
    EXPECT_EQ(over.image.palette, fresh.image.palette);
    EXPECT_EQ(over.banks, fresh.banks);
    for (int32_t y = 0; y < 600; ++y)
      ASSERT_TRUE(std::equal(fresh.image.Row(y), fresh.image.Row(y) + 512, over.image.Row(y)))
          << "row " << y << " depth " << c.depth << " threads " << c.threads;
  }
  IndexingRequest r = WholePicture(64, 64, 4);
  r.drawOverPicture = true;
  const Picture held = RgbaPicture(64, 64, colourAt);
  Picture copy = held;
  IndexingResult out;
  std::string message;
  ASSERT_TRUE(IndexPicture(copy, r, Language::English, out, message)) << message;
  EXPECT_NE(out.image.top, held.top);
  EXPECT_EQ(ColourAt(held, 8, 0), (Rgba{80, 16, 16, 255}));  // k = 2: where indices would lie
  Picture file = RgbaPicture(64, 64, colourAt);
  file.ownRows = false;
  ASSERT_TRUE(IndexPicture(file, r, Language::English, out, message)) << message;
  EXPECT_NE(out.image.top, file.top);
}

// Bands of cell rows read on several workers give the picture, the banks and
// the refusal of one reading in order: sets first seen in a later band, the
// first overfull cell in reading order when two bands have one.
TEST(IndexPicture, WorkersGiveTheSameResultAsOne) {
  const auto colourAt = [](int32_t x, int32_t y, int32_t overfullY) {
    const int32_t cx = x / 8, cy = y / 8;
    if (cx == 40 && (cy == overfullY / 8 || cy == 112))
      return Colour{uint8_t(8 * ((x % 8 + 8 * (y % 8)) % 16)), 8, 0, 255};
    const int32_t k = (cx * 7 + cy * 13) % 5;
    const int32_t count = 1 + (cx + cy / 3) % (k + 2);
    return Colour{uint8_t(40 * k), uint8_t(8 * ((x + y) % count)), 16, 255};
  };
  // overfullY past the picture: no refusal.
  const Picture fits = RgbaPicture(512, 1024, [&](int32_t x, int32_t y) {
    return (x / 8 == 40) ? colourAt(x + 8, y, 2048) : colourAt(x, y, 2048);
  });
  IndexingRequest one = WholePicture(512, 1024, 4);
  IndexingRequest four = one;
  four.threads = 4;
  IndexingResult a, b;
  std::string message;
  ASSERT_TRUE(IndexPicture(fits, one, Language::Japanese, a, message)) << message;
  ASSERT_TRUE(IndexPicture(fits, four, Language::Japanese, b, message)) << message;
  EXPECT_EQ(a.banks, b.banks);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(EntryAt(a.image, i), EntryAt(b.image, i)) << i;
  for (int32_t y = 0; y < 1024; ++y)
    ASSERT_TRUE(std::equal(a.image.Row(y), a.image.Row(y) + 512, b.image.Row(y))) << y;

  const Picture overfull =
      RgbaPicture(512, 1024, [&](int32_t x, int32_t y) { return colourAt(x, y, 600); });
  for (const IndexingRequest& r : {one, four}) {
    EXPECT_FALSE(IndexPicture(overfull, r, Language::Japanese, a, message));
    EXPECT_EQ(message,
              "セル(320,600)の色数が多すぎます。(colors=16、透明色以外15色まで) "
              "--depth=8か--quantizeを試してください");
  }
}

// The merged-colour count: source colours that share their 15-bit colour
// with another, transparent ones left out, counted over the region only.
// Each case's colours go one to a cell, each in another band of cell rows
// (a picture of 8192 cells reads in 4 bands on 4 workers) on a backdrop of
// one colour that shares with none, so a colour seen in one band and its
// partner in another must still be counted once.
TEST(IndexPicture, MergedColoursCountEachSourceColourOnceAcrossBands) {
  struct Case {
    const char* name;
    std::vector<Colour> colours;
    uint32_t transparent;  // 0: none
    int32_t regionHeight;  // of 512 rows; colours 0-3 at rows 64, 192, 320, 448
    int expected;
  };
  const std::vector<Case> cases = {
      {"none shared", {{8, 0, 0, 255}, {16, 0, 0, 255}, {0, 8, 0, 255}}, 0, 512, 0},
      {"three reds of one",
       {{8, 0, 0, 255}, {9, 0, 0, 255}, {15, 0, 0, 255}, {16, 0, 0, 255}},
       0,
       512,
       2},
      // Each channel's low bits on their own: five colours of 15-bit black.
      {"low bits of each channel",
       {{0, 0, 0, 255}, {7, 0, 0, 255}, {0, 7, 0, 255}, {0, 0, 7, 255}, {7, 7, 7, 255}},
       0,
       512,
       4},
      {"one colour twice", {{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}}, 0, 512, 0},
      {"transparent pixels", {{8, 0, 0, 255}, {9, 0, 0, 127}, {10, 0, 0, 0}}, 0, 512, 0},
      // (9,0,0) is the --transparent colour's 15-bit colour too.
      {"transparent colour",
       {{8, 0, 0, 255}, {9, 0, 0, 255}, {200, 0, 0, 255}, {201, 0, 0, 255}},
       0x080000,
       512,
       1},
      {"outside the region",
       {{8, 0, 0, 255}, {9, 0, 0, 255}, {10, 0, 0, 255}, {11, 0, 0, 255}},
       0,
       256,
       1},
  };
  constexpr int32_t kWidth = 1024, kHeight = 512;
  for (const Case& c : cases) {
    const Picture picture = RgbaPicture(kWidth, kHeight, [&](int32_t x, int32_t y) {
      for (size_t i = 0; i < c.colours.size(); ++i)
        if (x / 8 == int32_t(i) && y == int32_t(64 + 128 * (i % 4) + 8 * (i / 4)))
          return c.colours[i];
      return Colour{0, 0, 248, 255};
    });
    for (const int32_t depth : {4, 8})
      for (const int32_t threads : {1, 4}) {
        IndexingRequest r = WholePicture(kWidth, c.regionHeight, depth);
        r.threads = threads;
        r.transparentGiven = c.transparent != 0;
        r.transparentColour = c.transparent;
        IndexingResult out;
        std::string message;
        ASSERT_TRUE(IndexPicture(picture, r, Language::English, out, message)) << message;
        EXPECT_EQ(out.mergedColours, c.expected)
            << c.name << ", depth " << depth << ", " << threads << " threads";
        PictureColourSets sets;
        ASSERT_TRUE(CollectPictureColours(picture, r, Language::English, sets, message));
        EXPECT_EQ(sets.mergedColours, c.expected) << c.name << ", " << threads << " threads";
      }
  }
  // A palette picture's source colours are the entries its pixels use: 1
  // and 2 share, 3 (unused) would too, 4 is index 0's colour but not
  // transparent, and index 0 counts for nothing.
  Picture indexed = NewPicture(4, 1, 8);
  indexed.palette[0] = Rgba{33, 0, 0, 255};
  indexed.palette[1] = Rgba{32, 0, 0, 255};
  indexed.palette[2] = Rgba{39, 0, 0, 255};
  indexed.palette[3] = Rgba{34, 0, 0, 255};
  indexed.palette[4] = Rgba{35, 0, 0, 255};
  const std::array<uint8_t, 4> pixels = {0, 1, 2, 4};
  std::copy(pixels.begin(), pixels.end(), MutableRow(indexed, 0));
  for (const int32_t depth : {4, 8}) {
    IndexingResult out;
    std::string message;
    ASSERT_TRUE(IndexPicture(indexed, WholePicture(4, 1, depth), Language::English, out, message))
        << message;
    EXPECT_EQ(out.mergedColours, 2) << "palette picture, depth " << depth;
  }
}

TEST(IndexPicture, RefusalsNameTheCellTheCountsAndTheBound) {
  // 16 colours in the cell at (8, 0) of the region starting at x = 8.
  const Picture many = RgbaPicture(16, 8, [](int32_t x, int32_t y) {
    return Colour{uint8_t(8 * ((x + 8 * y) % 16)), 0, 0, 255};
  });
  IndexingRequest r = WholePicture(8, 8, 4);
  r.regionX = 8;
  IndexingResult out;
  std::string message;
  EXPECT_FALSE(IndexPicture(many, r, Language::Japanese, out, message));
  EXPECT_EQ(message,
            "セル(8,0)の色数が多すぎます。(colors=16、透明色以外15色まで) "
            "--depth=8か--quantizeを試してください");
  // Far past a bank, the count is still the cell's own.
  const Picture wide = RgbaPicture(8, 8, [](int32_t x, int32_t y) {
    return Colour{uint8_t(8 * ((x + 8 * y) % 23)), 0, 0, 255};
  });
  EXPECT_FALSE(IndexPicture(wide, WholePicture(8, 8, 4), Language::Japanese, out, message));
  EXPECT_EQ(message,
            "セル(0,0)の色数が多すぎます。(colors=23、透明色以外15色まで) "
            "--depth=8か--quantizeを試してください");

  // Three cells of 15 colours each, no two sharing one: three banks needed.
  const Picture three = RgbaPicture(24, 8, [](int32_t x, int32_t y) {
    return Colour{uint8_t(8 * (1 + (x % 8 + 8 * y) % 15)), uint8_t(40 * (x / 8)), 0, 255};
  });
  r = WholePicture(24, 8, 4);
  r.maxBanks = 2;
  EXPECT_FALSE(IndexPicture(three, r, Language::English, out, message));
  EXPECT_EQ(
      message,
      "the colours do not fit the palette banks (needed=3, lower bound=3, allowed=2); try a larger "
      "--max-banks, --transparent=RRGGBB or --quantize");

  // 256 colours besides transparent do not fit one palette.
  const Picture full = RgbaPicture(16, 17, [](int32_t x, int32_t y) {
    const int c = y * 16 + x;
    return c >= 256 ? Colour{0, 0, 0, 0}
                    : Colour{uint8_t(8 * (c % 32)), uint8_t(8 * (c / 32)), 0, 255};
  });
  EXPECT_FALSE(IndexPicture(full, WholePicture(16, 17, 8), Language::Japanese, out, message));
  EXPECT_EQ(message, "色数が多すぎます。(colors=256、透明色以外255色まで)");
  // ...nor does one cell of them, placed in a palette given: the same refusal.
  IndexingRequest seeded = WholePicture(16, 17, 8);
  seeded.cellWidth = 16;
  seeded.cellHeight = 17;
  seeded.paletteGiven = true;
  seeded.givenBanks = {{0x7FFF}};
  EXPECT_FALSE(IndexPicture(full, seeded, Language::Japanese, out, message));
  EXPECT_EQ(message, "色数が多すぎます。(colors=257、透明色以外255色まで)");

  // A picture without rows: refused, nothing read.
  Picture rowless;
  rowless.width = 4;
  rowless.height = 4;
  rowless.bits = 32;
  EXPECT_FALSE(IndexPicture(rowless, WholePicture(4, 4, 4), Language::English, out, message));
  EXPECT_EQ(message, "the picture's pixels cannot be read (bits=32,size=64)");
}

}  // namespace
