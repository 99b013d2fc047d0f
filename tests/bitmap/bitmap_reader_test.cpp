#include "bitmap/bitmap_reader.h"
#include "bitmap/picture_file.h"
#include "core/bitmap_format.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/messages.h"
#include "support/test_support.h"

namespace {

// A hand-made 4-bit 3x2 bitmap: stride 4, rows bottom-up from byte 118.
std::vector<uint8_t> FourBitThreeWide() {
  // 14 + 40 header bytes and 16 * 4 table bytes put the pixels at 118; two rows of 4 bytes follow.
  // The colour table stays zero.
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
  // Twenty bytes are too few for a header. The height and depth must be overwritten with 0,
  // neither keeping the values of the call above nor taking the 0xFF filler.
  GetBitmapInfo(std::vector<uint8_t>(20, 0xFF), w, h, bits);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(bits, 0);
}

TEST(DecodePictureFile, FourBitHighNibbleIsEvenColumnAndRowsAreBottomUp) {
  const Picture picture = PictureOf(FourBitThreeWide());
  ASSERT_EQ(picture.width, 3);
  ASSERT_EQ(picture.height, 2);
  ASSERT_EQ(picture.bits, 4);
  const uint8_t expected[2][3] = {{1, 2, 3}, {4, 5, 6}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(IndexAt(picture, x, y), expected[y][x]) << x << "," << y;
}

TEST(DecodePictureFile, StridesOfOddWidthsMatchTheBuilder) {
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
      const Picture picture = PictureOf(BuildBmp(fixture));
      ASSERT_EQ(picture.width, width);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(IndexAt(picture, x, y), fixture.pixels[static_cast<size_t>(y * width + x)])
              << bits << "bit width " << width << " at " << x << "," << y;
    }
  }
  EXPECT_EQ(BitmapRowStride(3, 4), 4);
  EXPECT_EQ(BitmapRowStride(9, 4), 8);
  EXPECT_EQ(BitmapRowStride(5, 8), 8);
  EXPECT_EQ(BitmapRowStride(256, 8), 256);
}

// A plain palette file is viewed where it lies; a file the decoders turn is
// not, and the file's bytes may go.
TEST(DecodePictureFile, PlainPaletteFilesAreViewedInPlaceOthersDecodedApart) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 8;
  fixture.height = 4;
  fixture.pixels = MakePixels(8, 4, [](int x, int y) { return x + 8 * y; });
  const auto file = std::make_shared<const std::vector<uint8_t>>(BuildBmp(fixture));
  const std::span<const uint8_t> bytes(*file);
  Picture picture;
  std::string message;
  ASSERT_EQ(DecodePictureFile(bytes, file, "a.bmp", Language::English, PictureReading::PaletteOnly,
                              picture, message),
            PictureDecode::Decoded);
  EXPECT_GE(picture.top, bytes.data());
  EXPECT_LT(picture.top, bytes.data() + bytes.size());
  EXPECT_EQ(picture.stride, -8);
  EXPECT_EQ(picture.owner, file);
  EXPECT_EQ(IndexAt(picture, 3, 2), 19);

  fixture.height = -4;  // rows stored top-down
  const auto flipped = std::make_shared<const std::vector<uint8_t>>(BuildBmp(fixture));
  ASSERT_EQ(DecodePictureFile(*flipped, flipped, "a.bmp", Language::English,
                              PictureReading::PaletteOnly, picture, message),
            PictureDecode::Decoded);
  EXPECT_NE(picture.owner, flipped);
  EXPECT_EQ(IndexAt(picture, 3, 2), 19);
}

// A 24-bit file read by the POSIX grammar becomes RGBA rows: blue, green,
// red in the file, red first in the picture.
TEST(DecodePictureFile, TruecolourBecomesRgba) {
  std::vector<uint8_t> file(54 + 8, 0);  // 2 x 1, 24 bits, one row of 6 bytes padded to 8
  file[0] = 'B';
  file[1] = 'M';
  PutU32LE(&file[2], static_cast<uint32_t>(file.size()));
  PutU32LE(&file[10], 54);
  PutU32LE(&file[14], 40);
  PutU32LE(&file[18], 2);
  PutU32LE(&file[22], 1);
  PutU16LE(&file[26], 1);
  PutU16LE(&file[28], 24);
  const uint8_t row[] = {0x01, 0x02, 0x03, 0x0A, 0x0B, 0x0C};
  std::copy(row, row + 6, file.begin() + 54);
  const Picture picture = PictureOf(file);
  ASSERT_EQ(picture.bits, 32);
  ASSERT_EQ(picture.width, 2);
  EXPECT_EQ(ColourAt(picture, 0, 0), (Rgba{0x03, 0x02, 0x01, 255}));
  EXPECT_EQ(ColourAt(picture, 1, 0), (Rgba{0x0C, 0x0B, 0x0A, 255}));
  std::string message;
  Picture slash;
  EXPECT_EQ(DecodePictureFile(file, nullptr, "t.bmp", Language::Japanese,
                              PictureReading::PaletteOnly, slash, message),
            PictureDecode::Refused);
  EXPECT_EQ(message, FormatMessageText(Language::Japanese, MessageId::ColourCount, 1 << 24));
}

// A file too short for its rows: the size is known, the rows are not, and
// the refusal names what the file holds and what it needs.
TEST(DecodePictureFile, RowsPastTheEndAreMissingNotRead) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 8;
  fixture.height = 4;
  fixture.pixels = MakePixels(8, 4, [](int, int) { return 7; });
  auto f = BuildBmp(fixture);
  const auto full = static_cast<long long>(f.size());
  f.resize(f.size() - 8);  // the top row is gone
  Picture picture;
  std::string message;
  EXPECT_EQ(DecodePictureFile(f, nullptr, "t.bmp", Language::English, PictureReading::PaletteOnly,
                              picture, message),
            PictureDecode::RowsMissing);
  EXPECT_EQ(picture.width, 8);
  EXPECT_EQ(picture.height, 4);
  EXPECT_EQ(picture.top, nullptr);
  EXPECT_EQ(message, FormatMessageText(Language::English, MessageId::InputTooShort, "t.bmp",
                                       static_cast<long long>(f.size()), full));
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
    // A count below 2^bits is taken as it is, here 3 instead of 16.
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
  // Leaves ten whole entries and the blue and green bytes of entry 10. That entry reads black
  // although its blue byte is present: a partial entry is not used.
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
