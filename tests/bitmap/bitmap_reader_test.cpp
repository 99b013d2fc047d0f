#include "bitmap/bitmap_reader.h"
#include "core/bitmap_format.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "support/test_support.h"

namespace {

// A hand-made 4-bit 3x2 bitmap: stride 4, rows bottom-up from byte 118.
std::vector<uint8_t> FourBitThreeWide() {
  std::vector<uint8_t> f(118 + 8, 0);
  f[0] = 'B';
  f[1] = 'M';
  PutU32LE(&f[10], 118);
  PutU32LE(&f[14], 40);
  PutU32LE(&f[18], 3);
  PutU32LE(&f[22], 2);
  PutU16LE(&f[28], 4);
  // Bottom row (y = 1): pixels 4, 5, 6; top row (y = 0): 1, 2, 3. Fill bytes hold junk.
  const uint8_t bottom[] = {0x45, 0x6F, 0xFF, 0xFF};
  const uint8_t top[] = {0x12, 0x3F, 0xFF, 0xFF};
  std::copy(bottom, bottom + 4, f.begin() + 118);
  std::copy(top, top + 4, f.begin() + 122);
  return f;
}

TEST(GetBitmapInfo, ReadsTheHeaderFields) {
  int32_t w = -1, h = -1;
  uint16_t bits = 0;
  GetBitmapInfo(FourBitThreeWide(), w, h, bits);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(bits, 4);
  GetBitmapInfo(std::vector<uint8_t>(20, 0xFF), w, h, bits);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(bits, 0);
}

TEST(GetPixel, FourBitHighNibbleIsEvenColumnAndRowsAreBottomUp) {
  const auto f = FourBitThreeWide();
  const uint8_t expected[2][3] = {{1, 2, 3}, {4, 5, 6}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(GetPixel(f, x, y, false), expected[y][x]) << x << "," << y;
      EXPECT_EQ(GetPixel(f, x, y, true), expected[y][x]) << "bank mode leaves 4-bit alone";
    }
  // Outside the image, whatever the fill bytes hold.
  EXPECT_EQ(GetPixel(f, 3, 0, false), 0);
  EXPECT_EQ(GetPixel(f, 0, 2, false), 0);
  EXPECT_EQ(GetPixel(f, 1000, 1000, false), 0);
  EXPECT_EQ(GetPixel(f, -1, 0, false), 0);
}

TEST(GetPixel, StridesOfOddWidthsMatchTheBuilder) {
  for (int bits : {4, 8}) {
    for (int width : {1, 3, 5, 9, 256}) {
      BmpFixture fixture;
      fixture.bits = bits;
      fixture.width = width;
      fixture.height = 3;
      fixture.gap = 6;
      const int mask = bits == 4 ? 15 : 255;
      fixture.pixels =
          MakePixels(width, 3, [&](int x, int y) { return (x * 7 + y * 13 + 1) & mask; });
      const auto f = BuildBmp(fixture);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(GetPixel(f, x, y, false), fixture.pixels[static_cast<size_t>(y * width + x)])
              << bits << "bit width " << width << " at " << x << "," << y;
    }
  }
  EXPECT_EQ(BitmapRowStride(3, 4), 4);
  EXPECT_EQ(BitmapRowStride(9, 4), 8);
  EXPECT_EQ(BitmapRowStride(5, 8), 8);
  EXPECT_EQ(BitmapRowStride(256, 8), 256);
}

TEST(GetPixel, BankModeKeepsTheLowNibble) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 1;
  fixture.height = 1;
  fixture.pixels = {0x5A};
  const auto f = BuildBmp(fixture);
  EXPECT_EQ(GetPixel(f, 0, 0, false), 0x5A);
  EXPECT_EQ(GetPixel(f, 0, 0, true), 0x0A);
}

TEST(GetPixel, NeverReadsPastATruncatedBuffer) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 8;
  fixture.height = 4;
  fixture.pixels = MakePixels(8, 4, [](int, int) { return 7; });
  auto f = BuildBmp(fixture);
  f.resize(f.size() - 8);  // the top row is gone
  EXPECT_EQ(GetPixel(f, 0, 0, false), 0);
  EXPECT_EQ(GetPixel(f, 0, 1, false), 7);
  PutU32LE(&f[10], 0xFFFFFFF0u);  // pixel offset past the end
  EXPECT_EQ(GetPixel(f, 0, 3, false), 0);
}

TEST(GetPaletteEntry, TableFollowsTheInfoHeaderAndItsCount) {
  for (uint32_t header : {40u, 108u, 124u}) {
    BmpFixture fixture;
    fixture.bits = 4;
    fixture.headerSize = header;
    fixture.colourCount = 3;
    fixture.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const auto f = BuildBmp(fixture);
    EXPECT_EQ(PaletteOffset(f), 14 + header);
    EXPECT_EQ(PaletteStoredEntries(f, 4), 3);
    const PaletteEntry e = GetPaletteEntry(f, 2);
    EXPECT_EQ(e.blue, 7);
    EXPECT_EQ(e.green, 8);
    EXPECT_EQ(e.red, 9);
    const PaletteEntry past = GetPaletteEntry(f, 3);
    EXPECT_EQ(past.blue + past.green + past.red, 0) << "entries past the count are black";
  }
  BmpFixture full;
  full.bits = 8;
  full.colourCount = 256;  // not below 2^bits: the whole table
  EXPECT_EQ(PaletteStoredEntries(BuildBmp(full), 8), 256);
  full.colourCount = 0;
  EXPECT_EQ(PaletteStoredEntries(BuildBmp(full), 8), 256);
  // A table cut by the end of the file reads as black, never past the buffer.
  auto cut = BuildBmp(full);
  cut.resize(54 + 4 * 10 + 2);
  EXPECT_EQ(GetPaletteEntry(cut, 10).blue, 0);
  EXPECT_NE(GetPaletteEntry(cut, 9).red, 0);
}

}  // namespace

// A 3x2 4-bit file written out byte by byte: rows bottom-up, 4-byte strides,
// a colour table of two stored entries (blue, green, red, unused).
TEST(ViewBitmap, ReadsRowsInPlaceTopFirstWithTheStoredColours) {
  std::vector<uint8_t> file = {
      'B',  'M',  70,   0, 0,    0,    0,    0, 0, 0, 62, 0, 0, 0,  // file header, pixels at 62
      40,   0,    0,    0, 3,    0,    0,    0, 2, 0, 0,  0, 1, 0,
      4,    0,  // info: 3 x 2, 1 plane, 4 bits
      0,    0,    0,    0, 8,    0,    0,    0, 0, 0, 0,  0, 0, 0,
      0,    0,                                   // no compression, image size 8
      2,    0,    0,    0, 0,    0,    0,    0,  // 2 colours used
      0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0,  // entries 0 and 1
      0x12, 0x30, 0,    0,                       // bottom row: 1 2 3
      0x45, 0x60, 0,    0,                       // top row: 4 5 6
  };
  const Picture picture = ViewBitmap(file, nullptr);
  ASSERT_EQ(picture.width, 3);
  ASSERT_EQ(picture.height, 2);
  ASSERT_EQ(picture.bits, 4);
  EXPECT_EQ(picture.Row(0), file.data() + 66);  // in place, the top row last in the file
  EXPECT_EQ(picture.stride, -4);
  const uint8_t expected[2][3] = {{4, 5, 6}, {1, 2, 3}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(IndexAt(picture, x, y), expected[y][x]) << x << y;
  ASSERT_EQ(picture.palette.size(), 16u);
  EXPECT_EQ(picture.palette[0], (Rgba{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(picture.palette[1], (Rgba{0x40, 0x50, 0x60, 255}));
  EXPECT_EQ(picture.palette[2], (Rgba{0, 0, 0, 255}));  // past the stored entries: black
}
