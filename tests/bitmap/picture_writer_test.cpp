// The picture a render writes, byte for byte: a 3 x 2 picture of indices
// 1 2 3 / 4 5 255 with two colours, red and (0, 132, 8).
#include "bitmap/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The data of the file's IDAT (this writer writes one), its CRC checked.
Bytes ImageData(const Bytes& file) {
  const Bytes idat = FindPngChunk(file, "IDAT");
  if (idat.size() < 12) return {};
  const size_t end = idat.size() - 4;
  const uint32_t stored = uint32_t{idat[end]} << 24 | uint32_t{idat[end + 1]} << 16 |
                          uint32_t{idat[end + 2]} << 8 | idat[end + 3];
  EXPECT_EQ(crc32(0, idat.data() + 4, static_cast<uInt>(end - 4)), stored) << "IDAT CRC";
  return Slice(idat, 8, end - 8);
}

// A zlib stream inflated; empty when it is broken or its Adler-32 is wrong.
Bytes Inflated(const Bytes& stream, size_t most) {
  Bytes raw(most + 1);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
    return {};
  raw.resize(size);
  return raw;
}

// The frame of the zlib stream, worked out by hand for the rows 0 1 2 3 and
// 0 4 5 255. CMF 0x78: deflate with a 32 KiB window. FLG makes CMF x 256 +
// FLG a multiple of 31 over the level's hint: 0x01 at the fastest level
// (hint 0; 0x7801 = 31 x 991), 0x9C for a picture kept (hint 2; 0x789C =
// 31 x 996). Adler-32: A = 1 + the bytes' sum = 1 + 270 = 271 = 0x010F;
// B = the sum of A after each byte = 1 + 2 + 4 + 7 + 7 + 11 + 16 + 271 =
// 319 = 0x013F; stored B then A, big-endian.
TEST(EncodeIndexedPng, ZlibHeaderAndAdlerTrailerOfATinyPicture) {
  Bytes fast;
  ASSERT_TRUE(EncodeIndexedPng(Picture(), 1, fast));
  Bytes bitmap;
  ASSERT_TRUE(EncodeIndexedBmp(Picture(), bitmap));
  const Bytes kept = BuildIndexedPng(PictureOf(bitmap), 256, 256, 1);
  struct Case {
    const Bytes* file;
    uint8_t flags;
  };
  for (const Case& c : {Case{&fast, 0x01}, Case{&kept, 0x9C}}) {
    const Bytes data = ImageData(*c.file);
    ASSERT_GT(data.size(), 6u);
    EXPECT_EQ(Slice(data, 0, 2), (Bytes{0x78, c.flags}));
    EXPECT_EQ(Slice(data, data.size() - 4, 4), (Bytes{0x01, 0x3F, 0x01, 0x0F}));
  }
}

// Rows that repeat three rows apart, with a change every seventh row, so
// that deflate's matches reach back across the cuts between parts.
Bytes PatternedRows(size_t rowBytes, int32_t height) {
  Bytes pixels(rowBytes * static_cast<size_t>(height));
  for (size_t y = 0; y < static_cast<size_t>(height); ++y)
    for (size_t x = 0; x < rowBytes; ++x) {
      const auto hash = static_cast<uint32_t>((x + 17 * (y % 3)) * 2654435761u);
      pixels[y * rowBytes + x] = static_cast<uint8_t>((hash >> 24) ^ (y % 7 == 0 ? y : 0));
    }
  return pixels;
}

// The raw stream a reader inflates: every row behind filter byte 0.
Bytes BehindFilterBytes(const Bytes& pixels, size_t rowBytes) {
  Bytes raw;
  for (size_t at = 0; at < pixels.size(); at += rowBytes) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at),
               pixels.begin() + static_cast<std::ptrdiff_t>(at + rowBytes));
  }
  return raw;
}

// The image data is deflated in parts of whole rows on workers: a stream
// below one part, exactly one, one row past it, several and a half, and
// rows longer than a part, each part then one row. Every one inflates to
// the rows written, with one thread or eight giving the same bytes.
TEST(EncodeIndexedPng, PartsOfRowsInflateToTheRowsOnAnyThreadCount) {
  // Rows of 1024 bytes with their filter byte: 1023 palette or 341 RGB pixels.
  static_assert(kPngPartBytes % 1024 == 0);
  constexpr auto kRows = static_cast<int32_t>(kPngPartBytes / 1024);
  struct Case {
    bool rgb;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {false, 1023, kRows - 1},
      {false, 1023, kRows},
      {false, 1023, kRows + 1},
      {false, 1023, 3 * kRows + kRows / 2},
      {true, 341, kRows},
      {true, 341, 3 * kRows + 1},
      {true, static_cast<int32_t>(kPngPartBytes / 3) + 5, 3},
  };
  const std::vector<PaletteEntry> colours(256);
  for (const Case& c : cases) {
    const size_t rowBytes = static_cast<size_t>(c.width) * (c.rgb ? 3 : 1);
    const Bytes pixels = PatternedRows(rowBytes, c.height);
    Bytes one;
    Bytes eight;
    if (c.rgb) {
      ASSERT_TRUE(EncodeRgbPng(c.width, c.height, pixels, 1, one));
      ASSERT_TRUE(EncodeRgbPng(c.width, c.height, pixels, 8, eight));
    } else {
      ASSERT_TRUE(EncodeIndexedPng(IndexedPicture{c.width, c.height, pixels, colours}, 1, one));
      ASSERT_TRUE(EncodeIndexedPng(IndexedPicture{c.width, c.height, pixels, colours}, 8, eight));
    }
    const Bytes raw = BehindFilterBytes(pixels, rowBytes);
    EXPECT_EQ(Inflated(ImageData(eight), raw.size()), raw) << c.width << " x " << c.height;
    EXPECT_TRUE(one == eight) << c.width << " x " << c.height;
  }
}

// The program's own reader takes a picture of several parts back to the
// same pixels.
TEST(EncodeIndexedPng, SeveralPartsReadBackAsTheSamePixels) {
  constexpr int32_t kWidth = 1000;
  const auto height = static_cast<int32_t>(3 * kPngPartBytes / (kWidth + 1) + 7);
  const Bytes pixels = PatternedRows(kWidth, height);
  const std::vector<PaletteEntry> colours(256);
  Bytes file;
  ASSERT_TRUE(EncodeIndexedPng(IndexedPicture{kWidth, height, pixels, colours}, 4, file));
  std::string message;
  ASSERT_TRUE(DecodeInputImage(file, "parts.png", message)) << message;
  const ::Picture picture = PictureOf(file);
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = picture.top + int64_t{y} * picture.stride;
    ASSERT_TRUE(std::equal(row, row + kWidth, pixels.begin() + int64_t{y} * kWidth)) << y;
  }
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
