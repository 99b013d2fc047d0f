// The picture a render writes, byte for byte: a 3 x 2 picture of indices
// 1 2 3 / 4 5 255 with two colours, red and (0, 132, 8).
#include "bitmap/picture_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/input_decoders.h"
#include "support/png_fixture.h"
#include "support/test_support.h"

#ifdef QUARVEL_HAVE_PNG
#include <zlib.h>  // the image data inflated back
#endif

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kPixels = {1, 2, 3, 4, 5, 255};
const std::vector<PaletteEntry> kColours = {{0, 0, 255}, {8, 132, 0}};  // blue, green, red

IndexedPicture Picture() { return IndexedPicture{3, 2, kPixels, kColours}; }

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  if (from + count > bytes.size()) return {};
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(EncodeIndexedBmp, HeaderTableAndBottomUpRows) {
  Bytes file;
  ASSERT_TRUE(EncodeIndexedBmp(Picture(), file));
  ASSERT_EQ(file.size(), 54u + 1024u + 8u);
  const Bytes header = {
      0x42, 0x4D, 0x3E, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // "BM", 1086 bytes
      0x36, 0x04, 0x00, 0x00,                                      // pixels at 1078
      0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,              // 40-byte info, width 3
      0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00,              // height 2, 1 plane, 8 bits
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // uncompressed, no size
      0xC4, 0x0E, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00,              // 3780 pixels a metre
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // no counts
  };
  EXPECT_EQ(Slice(file, 0, 54), header);
  // Blue, green, red, 0; black past the two colours, to entry 255.
  EXPECT_EQ(Slice(file, 54, 12),
            (Bytes{0x00, 0x00, 0xFF, 0x00, 0x08, 0x84, 0x00, 0x00, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(file, 54 + 4 * 255, 4), (Bytes{0, 0, 0, 0}));
  // The bottom row first, each padded to 4 bytes.
  EXPECT_EQ(Slice(file, 1078, 8), (Bytes{0x04, 0x05, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x00}));
}

// Drawn in place through the canvas, the same picture makes the same file:
// the top row is the file's last, one stride below it the row under it.
TEST(StartIndexedBmp, RowsDrawnInPlaceGiveTheEncodedFile) {
  BmpCanvas canvas;
  ASSERT_TRUE(StartIndexedBmp(3, 2, kColours, canvas));
  ASSERT_EQ(canvas.size, 1086);
  EXPECT_EQ(canvas.topRow, canvas.bytes.get() + 1078 + 4);
  EXPECT_EQ(canvas.rowStep, -4);
  for (int64_t y = 0; y < 2; ++y)
    for (int64_t x = 0; x < 3; ++x)
      canvas.topRow[y * canvas.rowStep + x] = kPixels[static_cast<size_t>(3 * y + x)];
  const Bytes file(canvas.bytes.get(), canvas.bytes.get() + canvas.size);
  Bytes encoded;
  ASSERT_TRUE(EncodeIndexedBmp(Picture(), encoded));
  EXPECT_EQ(file, encoded);
  EXPECT_EQ(Slice(file, 0, 2), (Bytes{0x42, 0x4D}));
  EXPECT_EQ(Slice(file, 1078, 8), (Bytes{0x04, 0x05, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x00}));
}

TEST(StartIndexedBmp, RefusesSizesThatDoNotHold) {
  BmpCanvas canvas;
  EXPECT_FALSE(StartIndexedBmp(0, 2, kColours, canvas));
  EXPECT_FALSE(StartIndexedBmp(3, -1, kColours, canvas));
  // 65536 x 32768 pixels: a file past 2^31 - 1 bytes, refused before any allocation.
  EXPECT_FALSE(StartIndexedBmp(65536, 32768, kColours, canvas));
  EXPECT_EQ(canvas.bytes, nullptr);
}

TEST(EncodeIndexedBmp, RefusesPixelsThatDoNotFitTheSize) {
  Bytes file;
  const Bytes short_ = {1, 2, 3};
  EXPECT_FALSE(EncodeIndexedBmp(IndexedPicture{3, 2, short_, kColours}, file));
  EXPECT_FALSE(EncodeIndexedBmp(IndexedPicture{0, 2, {}, kColours}, file));
  EXPECT_FALSE(EncodeIndexedPng(IndexedPicture{3, 2, short_, kColours}, 1, file));
}

#ifdef QUARVEL_HAVE_PNG

TEST(EncodeIndexedPng, SignatureHeaderPaletteAndEnd) {
  Bytes file;
  ASSERT_TRUE(EncodeIndexedPng(Picture(), 1, file));
  ASSERT_TRUE(PngOutputAvailable());
  const Bytes start = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,  // signature
      0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,  // 13 bytes of IHDR
      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02,  // 3 x 2
      0x08, 0x03, 0x00, 0x00, 0x00,                    // 8 bits, palette, deflate, no interlace
      0xAA, 0xAA, 0x96, 0x28,                          // CRC-32 of "IHDR" and the 13 bytes
      0x00, 0x00, 0x03, 0x00, 0x50, 0x4C, 0x54, 0x45,  // 768 bytes of PLTE
      0xFF, 0x00, 0x00, 0x00, 0x84, 0x08, 0x00, 0x00, 0x00,  // red, green, blue each
  };
  EXPECT_EQ(Slice(file, 0, start.size()), start);
  EXPECT_EQ(Slice(file, 33 + 8 + 3 * 255, 3), (Bytes{0, 0, 0}));  // entry 255 black
  EXPECT_EQ(Slice(file, file.size() - 12, 12),
            (Bytes{0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}));
}

// The image data: one zlib stream of the rows, each behind filter byte 0.
TEST(EncodeIndexedPng, ImageDataIsTheRowsUnfiltered) {
  Bytes file;
  ASSERT_TRUE(EncodeIndexedPng(Picture(), 1, file));
  const Bytes idat = FindPngChunk(file, "IDAT");
  ASSERT_GT(idat.size(), 12u);
  Bytes rows(64);
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(rows.data(), &size, idat.data() + 8, idat.size() - 12), Z_OK);
  rows.resize(size);
  EXPECT_EQ(rows, (Bytes{0, 1, 2, 3, 0, 4, 5, 255}));
}

TEST(EncodeIndexedPng, ReadsBackAsTheSamePixels) {
  Bytes file;
  ASSERT_TRUE(EncodeIndexedPng(Picture(), 1, file));
  std::string message;
  ASSERT_TRUE(DecodeInputImage(file, "back.png", message)) << message;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      EXPECT_EQ(BmpPixel(file, x, y, false), kPixels[static_cast<size_t>(y * 3 + x)])
          << x << "," << y;
}

// The tRNS of the picture a run indexed, as the file holds it: banks of 16
// mark every bank's entry 0; one palette marks entry 0 alone, and nothing
// when no pixel is 0.
TEST(BuildIndexedPng, TransparentEntriesOfBanksAndOfOnePalette) {
  const Bytes withZero = {0, 2, 3, 4, 5, 255};
  struct Case {
    const Bytes* pixels;
    int32_t entries;
    int32_t bankEntries;
    Bytes trns;
  };
  const Bytes oneBank16 = {0x00, 0x00, 0x00, 0x11, 0x74, 0x52, 0x4E, 0x53,  // 17 bytes of tRNS
                           0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // bank 0: 0 alone clear
                           0x00,                                            // bank 1's entry 0
                           0x3D, 0x17, 0xAF, 0x2C};
  const Case cases[] = {
      {&withZero, 32, 16, oneBank16},
      {&withZero,
       256,
       256,
       {0x00, 0x00, 0x00, 0x01, 0x74, 0x52, 0x4E, 0x53, 0x00, 0x40, 0xE6, 0xD8, 0x66}},
      {&kPixels, 256, 256, {}},  // no pixel 0: nothing transparent
  };
  for (const Case& c : cases) {
    Bytes bitmap;
    ASSERT_TRUE(EncodeIndexedBmp(IndexedPicture{3, 2, *c.pixels, kColours}, bitmap));
    const Bytes file = BuildIndexedPng(PictureOf(bitmap), c.entries, c.bankEntries, 1);
    ASSERT_FALSE(file.empty()) << c.bankEntries;
    EXPECT_EQ(FindPngChunk(file, "tRNS"), c.trns) << c.entries << " " << c.bankEntries;
    EXPECT_EQ(
        Slice(FindPngChunk(file, "PLTE"), 0, 4),
        (Bytes{0, 0, Bytes::value_type(3 * c.entries >> 8), Bytes::value_type(3 * c.entries)}));
  }
}

#else

TEST(EncodeIndexedPng, RefusedWithoutLibpng) {
  Bytes file;
  EXPECT_FALSE(PngOutputAvailable());
  EXPECT_FALSE(EncodeIndexedPng(Picture(), 1, file));
}

#endif

}  // namespace
