// Cutting cells out of the image and building their flipped forms.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cells/cell_extract.h"
#include "image_fixture.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Four-bit cells hold two pixels per byte, so their width must be even: 8 x 2 gives 4 bytes a row
// and 8 a cell, while an odd width would lose its last pixel in the division.
CellShape Shape(int32_t width, int32_t height, bool fourBit) {
  const int32_t rowBytes = fourBit ? width / 2 : width;
  return {width, height, rowBytes, rowBytes * height, fourBit};
}

// The buffer starts as 0xEE, not zero, so that a byte ExtractCell leaves unwritten differs from
// the zeros expected outside the image.
Bytes Extract(const Bytes& image, const CellShape& shape, int32_t x, int32_t y, bool bank = false) {
  Bytes cell(static_cast<size_t>(shape.cellBytes), 0xEE);
  ExtractCell(MakePixelSource(PictureOf(image), bank), shape, x, y, cell.data());
  return cell;
}

TEST(ExtractCell, FourBitPairsLeftPixelLow) {
  // Two rows: 1..8, then 9..15, 0.
  const Bytes image =
      ImageBmp(4, 8, 2, MakePixels(8, 2, [](int x, int y) { return (y * 8 + x + 1) & 15; }));
  EXPECT_EQ(Extract(image, Shape(8, 2, true), 0, 0),
            (Bytes{0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xED, 0x0F}));
  // An odd start column pairs pixels across stored bytes: 2,3 4,5 6,7 then 8 and 0.
  EXPECT_EQ(Extract(image, Shape(8, 1, true), 1, 0), (Bytes{0x32, 0x54, 0x76, 0x08}));
  EXPECT_EQ(Extract(image, Shape(4, 1, true), 3, 1), (Bytes{0xDC, 0xFE}));
}

TEST(ExtractCell, PixelsOutsideTheImageAreZero) {
  // 10 x 3, 8-bit, pixel = 10 * y + x + 1.
  const Bytes image =
      ImageBmp(8, 10, 3, MakePixels(10, 3, [](int x, int y) { return 10 * y + x + 1; }));
  // Only columns 8 and 9 of rows 1 and 2 lie inside: 10 * 1 + 8 + 1 = 19 comes first, and places
  // right of or below the image must be written as 0.
  EXPECT_EQ(Extract(image, Shape(4, 4, false), 8, 1),
            (Bytes{19, 20, 0, 0, 29, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Extract(image, Shape(2, 2, false), 10, 3), (Bytes{0, 0, 0, 0}));
}

TEST(ExtractCell, BankModeKeepsLowNibbles) {
  // The low nibbles are 7, 2, F and 0. Starting one column later gives 2, F, 0 and then a 0 from
  // beyond the right edge.
  const Bytes image = ImageBmp(8, 4, 1, {0x37, 0xA2, 0xFF, 0x10});
  EXPECT_EQ(Extract(image, Shape(4, 1, true), 0, 0, true), (Bytes{0x27, 0x0F}));
  EXPECT_EQ(Extract(image, Shape(4, 1, true), 1, 0, true), (Bytes{0xF2, 0x00}));
}

TEST(ExtractCell, OddEightBitWidthTakesOneBytePerPixel) {
  const Bytes image = ImageBmp(8, 3, 2, {1, 2, 3, 4, 5, 6});
  const CellShape shape = Shape(3, 2, false);
  // Room for four slots of 6 bytes: MakeFlippedCopies reads the plain form in slot 0 and fills the
  // slots behind it.
  Bytes variants(4 * 6, 0);
  ExtractCell(MakePixelSource(PictureOf(image), false), shape, 0, 0, variants.data());
  MakeFlippedCopies(variants.data(), shape, FlipMode::Both);
  EXPECT_EQ(variants, (Bytes{1, 2, 3, 4, 5, 6,     // plain
                             4, 5, 6, 1, 2, 3,     // upside down
                             3, 2, 1, 6, 5, 4,     // mirrored
                             6, 5, 4, 3, 2, 1}));  // both
}

// The same bytes as reading the file pixel by pixel, wherever the cell lies:
// inside, across the edges, on odd columns.
TEST(ExtractCell, AgreesWithThePixelsOfTheFileEverywhere) {
  // A fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
  std::mt19937 random(7);
  struct Kind {
    int bits;
    bool bank;
    bool fourBitCells;
  };
  const Kind kinds[] = {{4, false, true}, {8, false, false}, {8, true, true}};
  for (const Kind& kind : kinds) {
    for (int round = 0; round < 12; ++round) {
      const int32_t width = 1 + static_cast<int32_t>(random() % 19);
      const int32_t height = 1 + static_cast<int32_t>(random() % 7);
      const Bytes image =
          ImageBmp(kind.bits, width, height,
                   MakePixels(width, height, [&](int, int) { return random() & 0xFF; }));
      const int32_t cellWidth = kind.fourBitCells ? 2 * (1 + static_cast<int32_t>(random() % 4))
                                                  : 1 + static_cast<int32_t>(random() % 8);
      const CellShape shape =
          Shape(cellWidth, 1 + static_cast<int32_t>(random() % 3), kind.fourBitCells);
      // Both loops run past the last pixel, so cells that start wholly outside the image are
      // compared too.
      for (int32_t y = 0; y <= height + 1; ++y)
        for (int32_t x = 0; x <= width + 1; ++x) {
          Bytes expected;
          for (int32_t r = 0; r < shape.cellHeight; ++r)
            for (int32_t j = 0; j < shape.cellRowBytes; ++j) {
              if (!kind.fourBitCells) {
                expected.push_back(BmpPixel(image, x + j, y + r, kind.bank));
                continue;
              }
              const uint8_t left = BmpPixel(image, x + 2 * j, y + r, kind.bank);
              const uint8_t right = BmpPixel(image, x + 2 * j + 1, y + r, kind.bank);
              // Each pixel is below 16 here, so the sum cannot mix nibbles: left 1 and right 2
              // give 2 * 16 + 1 = 33, or 0x21.
              expected.push_back(static_cast<uint8_t>(right * 16 + left));
            }
          ASSERT_EQ(Extract(image, shape, x, y, kind.bank), expected)
              << kind.bits << "-bit " << width << "x" << height << " size " << image.size()
              << " cell " << cellWidth << "x" << shape.cellHeight << " at " << x << "," << y;
        }
    }
  }
}

TEST(ExtractCell, PixelOffsetBeyondTheFileReadsZeros) {
  Bytes image = ImageBmp(8, 4, 2, Bytes(8, 9));
  // Bytes 10 to 13 of a BMP hold the offset of its pixel data, low byte first, so these two put it
  // at 65535 or more, far past the end of this small file.
  image[10] = 0xFF;
  image[11] = 0xFF;
  EXPECT_EQ(Extract(image, Shape(4, 2, false), 0, 0), Bytes(8, 0));
}

TEST(MakeFlippedCopies, FourBitSlots) {
  const CellShape shape = Shape(4, 2, true);
  const Bytes plain = {0x21, 0x43, 0x65, 0x87};  // rows 1 2 3 4 and 5 6 7 8
  struct Case {
    FlipMode mode;
    Bytes slots123;
  };
  // A form keeps its slot whatever the mode, so a horizontal flip alone fills slot 2 and leaves
  // slot 1 zero. Mirroring reverses the bytes of a row and swaps their nibbles: 0x21, 0x43 holds 1
  // 2 3 4 and becomes 0x34, 0x12, which is 4 3 2 1.
  const Case cases[] = {
      {FlipMode::None, Bytes(12, 0)},
      {FlipMode::Vertical, {0x65, 0x87, 0x21, 0x43, 0, 0, 0, 0, 0, 0, 0, 0}},
      {FlipMode::Horizontal, {0, 0, 0, 0, 0x34, 0x12, 0x78, 0x56, 0, 0, 0, 0}},
      {FlipMode::Both, {0x65, 0x87, 0x21, 0x43, 0x34, 0x12, 0x78, 0x56, 0x78, 0x56, 0x34, 0x12}},
  };
  for (const Case& c : cases) {
    Bytes variants = plain;
    variants.resize(16, 0);
    MakeFlippedCopies(variants.data(), shape, c.mode);
    EXPECT_EQ(Bytes(variants.begin(), variants.begin() + 4), plain);
    EXPECT_EQ(Bytes(variants.begin() + 4, variants.end()), c.slots123)
        << "flip mode " << static_cast<int>(c.mode);
  }
}

// An 8-bit pixel is a whole byte, so mirroring swaps 0x12 and 0x34 without turning 0x12 into 0x21.
TEST(MakeFlippedCopies, EightBitBytesMoveUnchanged) {
  const CellShape shape = Shape(2, 2, false);
  Bytes variants = {0x12, 0x34, 0x56, 0x78};
  variants.resize(16, 0);
  MakeFlippedCopies(variants.data(), shape, FlipMode::Both);
  EXPECT_EQ(variants, (Bytes{0x12, 0x34, 0x56, 0x78, 0x56, 0x78, 0x12, 0x34, 0x34, 0x12, 0x78, 0x56,
                             0x78, 0x56, 0x34, 0x12}));
}

}  // namespace
