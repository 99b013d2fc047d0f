#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap/any_picture_decoders.h"
#include "bitmap/input_decoders.h"
#include "bitmap/picture_file.h"
#include "core/bytes.h"
#include "output/file_access.h"
#include "support/png_fixture.h"
#include "support/test_support.h"

#ifdef QUARVEL_HAVE_PNG
#include <zlib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<uint8_t, 4>;

// The path holds printf conversions on purpose: the expected messages below repeat it unchanged,
// so using it as a format string would show up as a mismatch.
const std::string kPath = "in%s%d.img";

// What one decode left behind. The bytes start as the input file and are rewritten in place, so
// after a refusal they can be compared with that input.
struct Decoded {
  bool ok = false;
  std::string message;
  Bytes bytes;
};

Decoded DecodeAny(const Bytes& file, Language language = Language::Japanese) {
  Decoded d;
  d.bytes = file;
  d.ok = DecodeInputImage(d.bytes, kPath, d.message, language, PictureReading::Any);
  return d;
}

// Pixel (x, y), y from the top, of a decoded 32-bit picture as red, green,
// blue, alpha, read by the layout the header promises.
Rgba PixelOf(const Bytes& picture, int32_t x, int32_t y) {
  const int32_t width = GetI32LE(&picture[18]);
  const int32_t height = GetI32LE(&picture[22]);
  // Pixels start at byte 54, right behind the 14-byte and 40-byte headers, and a 32-bit row needs
  // no padding. Rows are stored bottom-up, so y is mirrored: in a 2x2 picture, pixel (0, 0) lies
  // at 54 + 4 * (1 * 2 + 0) = 62. Nothing is bounds-checked, so callers assert that the decode
  // succeeded first.
  const size_t at = 54 + 4 * (size_t(height - 1 - y) * size_t(width) + size_t(x));
  // Stored order is blue, green, red, alpha, so red and blue change places here.
  return {picture[at + 2], picture[at + 1], picture[at], picture[at + 3]};
}

// A BMP put together field by field: 14-byte file header, an info header of
// `infoSize` bytes (masks at 54 when given), the colour table, the rows.
struct HandBmp {
  int bits = 24;
  int32_t width = 2;
  // A negative height marks a top-down picture, whose first stored row is the top one.
  int32_t height = 2;
  uint32_t compression = 0;
  // Counted from byte 14. With 40 the masks follow the header; with 108 or 124 they lie inside it,
  // still at byte 54.
  uint32_t infoSize = 40;
  std::vector<uint32_t> masks;  // written from byte 54 on
  std::vector<uint8_t> table;   // the colour table's bytes, 4 an entry
  std::vector<uint8_t> pixels;  // the stored rows, padding included
};

// Writes just what the fields say, without checking that they agree, so the tests can describe
// short files, odd masks and sizes that the pixel bytes do not cover.
Bytes Build(const HandBmp& b) {
  const size_t masksBytes = b.masks.size() * 4;
  // The larger of the two ends wins. Three masks behind a 40-byte header need 40 + 12 bytes, so
  // the header part ends at 66; four masks in a 108-byte header are already covered by it, so it
  // ends at 122.
  const size_t headerEnd = 14 + std::max<size_t>(b.infoSize, 40 + masksBytes);
  // Zero filling matters: header fields that are not set below, such as the colour count, stay 0,
  // and for a palette picture a count of 0 means a full table.
  Bytes file(headerEnd + b.table.size() + b.pixels.size(), 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32LE(&file[2], static_cast<uint32_t>(file.size()));
  // The pixels follow the colour table directly, with no gap.
  PutU32LE(&file[10], static_cast<uint32_t>(headerEnd + b.table.size()));
  PutU32LE(&file[14], b.infoSize);
  PutU32LE(&file[18], static_cast<uint32_t>(b.width));
  // The cast keeps the two's complement bits, so a height of -2 is stored as 0xFFFFFFFE and reads
  // back as -2.
  PutU32LE(&file[22], static_cast<uint32_t>(b.height));
  PutU16LE(&file[26], 1);
  PutU16LE(&file[28], static_cast<uint16_t>(b.bits));
  PutU32LE(&file[30], b.compression);
  for (size_t i = 0; i < b.masks.size(); ++i) PutU32LE(&file[54 + 4 * i], b.masks[i]);
  std::copy(b.table.begin(), b.table.end(), file.begin() + static_cast<std::ptrdiff_t>(headerEnd));
  std::copy(b.pixels.begin(), b.pixels.end(),
            file.begin() + static_cast<std::ptrdiff_t>(headerEnd + b.table.size()));
  return file;
}

TEST(AnyPictureBitmap, TwentyFourBitsBecomeThePlainThirtyTwoBitPicture) {
  HandBmp b;
  // Bottom row first: (blue, green, red) triples, each row padded to 8 bytes.
  b.pixels = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,   // bottom: (3,2,1) (6,5,4)
              0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};  // top: (0x13..) (0x16..)
  const Decoded d = DecodeAny(Build(b));
  ASSERT_TRUE(d.ok) << d.message;
  // The whole file is compared, so the header fields count as much as the pixels: 54 header bytes
  // plus 2 * 2 * 4 pixel bytes give the 70 in the size field, and the image size, resolution and
  // colour counts must be written as 0.
  const Bytes expected = {
      'B',  'M',  70,   0,    0,    0,    0,    0,    0, 0, 54, 0, 0, 0,  // file header
      40,   0,    0,    0,    2,    0,    0,    0,    2, 0, 0,  0, 1, 0,
      32,   0,  // size, width, height, planes, bits
      0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0,  0, 0, 0,
      0,    0,                                          // compression, size, resolution
      0,    0,    0,    0,    0,    0,    0,    0,      // colour counts
      0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0xFF,   // bottom row, alpha 255
      0x11, 0x12, 0x13, 0xFF, 0x14, 0x15, 0x16, 0xFF};  // top row
  EXPECT_EQ(d.bytes, expected);
}

struct BitmapCase {
  const char* name;
  HandBmp bmp;
  // Only the top row is checked. That is the whole picture in the one-row cases, and in the
  // top-down case it proves that the first stored row ended up on top.
  std::vector<Rgba> topRow;  // the two pixels of the top row
};

TEST(AnyPictureBitmap, EveryDepthAndMaskReadsItsColours) {
  // Channels narrower than 8 bits are stretched to the full range with rounding: 16 of 31 gives 16
  // * 255 / 31 = 131.6, so 132, and a 4-bit alpha of 7 gives 7 * 17 = 119. Without an alpha mask
  // the result is opaque, and with one an alpha of 0 still keeps its colour values.
  const std::vector<BitmapCase> cases = {
      // 5-5-5: 0x7FFF white, 0x001F blue 31 -> 255, 0x4210 16 each -> 132.
      {"16-bit 5-5-5",
       {16, 2, 1, 0, 40, {}, {}, {0x1F, 0x00, 0x10, 0x42}},
       {Rgba{0, 0, 255, 255}, Rgba{132, 132, 132, 255}}},
      // 5-6-5 bit fields: 0xF800 red, 0x07E0 green 63 -> 255.
      {"16-bit 5-6-5",
       {16, 2, 1, 3, 40, {0xF800, 0x07E0, 0x001F}, {}, {0x00, 0xF8, 0xE0, 0x07}},
       {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255}}},
      // 4-4-4-4 with the alpha mask of a 108-byte header: 0xF00F blue 15, alpha 15.
      {"16-bit 4-4-4-4",
       {16, 2, 1, 3, 108, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}, {0x0F, 0xF0, 0x00, 0x7F}},
       {Rgba{0, 0, 255, 255}, Rgba{255, 0, 0, 119}}},
      // 32 bits without masks: the fourth byte is not alpha.
      {"32-bit plain",
       {32, 2, 1, 0, 40, {}, {}, {1, 2, 3, 0, 4, 5, 6, 9}},
       {Rgba{3, 2, 1, 255}, Rgba{6, 5, 4, 255}}},
      // 32 bits, alpha mask in a 124-byte header.
      {"32-bit alpha",
       {32, 2, 1, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {1, 2, 3, 0, 4, 5, 6, 200}},
       {Rgba{3, 2, 1, 0}, Rgba{6, 5, 4, 200}}},
      // 32 bits, alpha bit fields behind a 40-byte header, channels moved.
      {"32-bit alpha bit fields",
       {32, 2, 1, 6, 40, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
       {Rgba{1, 2, 3, 4}, Rgba{5, 6, 7, 8}}},
      // Top-down 24 bits: the first stored row is the top one.
      {"24-bit top-down",
       {24, 2, -2, 0, 40, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
       {Rgba{3, 2, 1, 255}, Rgba{6, 5, 4, 255}}},
  };
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeAny(Build(c.bmp));
    // Has to be an assertion: the lines below index into the bytes, which is only sound for a
    // decoded picture.
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(GetU16LE(&d.bytes[28]), 32);
    EXPECT_EQ(PixelOf(d.bytes, 0, 0), c.topRow[0]);
    EXPECT_EQ(PixelOf(d.bytes, 1, 0), c.topRow[1]);
  }
}

TEST(AnyPictureBitmap, OneAndTwoBitPicturesAreWidenedToFourBits) {
  // Ten pixels take two bytes, 0xA5 0x80, plus two fill bytes to reach a multiple of four.
  HandBmp one{1, 10, 1, 0, 40, {}, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}, {0xA5, 0x80, 0, 0}};
  // Five pixels at four to a byte: 0x1B holds 0, 1, 2, 3 and the top two bits of 0xC0 hold the
  // last 3.
  HandBmp two{
      2, 5, 1, 0, 40, {}, {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}, {0x1B, 0xC0, 0, 0}};
  const Decoded d1 = DecodeAny(Build(one));
  ASSERT_TRUE(d1.ok) << d1.message;
  // 16-entry table (two stored, then black), then the row 1010010110 as nibbles.
  ASSERT_EQ(d1.bytes.size(), size_t{54 + 64 + 8});
  EXPECT_EQ(GetU16LE(&d1.bytes[28]), 4);
  EXPECT_EQ(Bytes(d1.bytes.begin() + 54, d1.bytes.begin() + 62),
            (Bytes{0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}));
  // Byte 62 is the blue of entry 2, the first one the 1-bit file does not store.
  EXPECT_EQ(d1.bytes[62], 0);
  // Pixels start at 54 + 16 * 4 = 118. Each pair of 1-bit pixels becomes one byte with the left
  // pixel in the high nibble, so 1 0 turns into 0x10 and 0 1 into 0x01; five bytes are then padded
  // to eight.
  EXPECT_EQ(Bytes(d1.bytes.begin() + 118, d1.bytes.end()),
            (Bytes{0x10, 0x10, 0x01, 0x01, 0x10, 0, 0, 0}));
  const Decoded d2 = DecodeAny(Build(two));
  ASSERT_TRUE(d2.ok) << d2.message;
  // 00 01 10 11 | 11: indices 0 1 2 3 3.
  EXPECT_EQ(Bytes(d2.bytes.begin() + 118, d2.bytes.end()), (Bytes{0x01, 0x23, 0x30, 0}));
}

TEST(AnyPictureBitmap, RefusesBadMasksShortFilesAndHugePictures) {
  // The red mask 0x7C01 has bit 0 set apart from bits 10 to 14, and that bit also belongs to the
  // blue mask.
  HandBmp badMask{16, 2, 1, 3, 40, {0x7C01, 0x03E0, 0x001F}, {}, {0, 0, 0, 0}};
  Decoded d = DecodeAny(Build(badMask));
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[in%s%d.img]のビットフィールドが不正です。(mask=00007c01)");

  // The file has 54 + 11 = 65 bytes. The needed 68 are 54 + 8 + 6: the last row must have its six
  // colour bytes but not its two fill bytes.
  HandBmp shortFile{24, 2, 2, 0, 40, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9}};
  d = DecodeAny(Build(shortFile), Language::English);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[in%s%d.img]: the file is cut short (size=65,need=68)");

  // As 32-bit pixels this would take 30000 * 30000 * 4 = 3.6 billion bytes. The file holds no
  // pixel data at all, so the message also shows that the size is judged before the missing data.
  HandBmp huge{24, 30000, 30000, 0, 40, {}, {}, {}};
  d = DecodeAny(Build(huge));
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[in%s%d.img]の画像が大きすぎます。(30000x30000)");
  // Build gives the same bytes for the same fields, so a second call recovers the input and shows
  // that the refusal did not alter it.
  const Bytes original = Build(huge);
  EXPECT_EQ(d.bytes, original);
}

TEST(AnyPictureBitmap, SlashRunsStillLeaveOtherDepthsToSetup) {
  HandBmp b;
  b.pixels = Bytes(16, 0);
  Bytes file = Build(b);
  const Bytes original = file;
  std::string message;
  EXPECT_TRUE(DecodeInputImage(file, kPath, message));
  EXPECT_EQ(file, original);
}

// A truecolour file straight into the picture: the rows top-down, red,
// green, blue, alpha, and so for every split of the rows into bands.
struct DirectCase {
  const char* name;
  HandBmp bmp;
  Bytes rgba;  // the picture's rows, top row first
};

TEST(DecodeTruecolourBitmap, EveryMappingGivesTopDownRgbaInAnyBands) {
  const std::vector<DirectCase> cases = {
      // Rows of 9 bytes padded to 12; the fill bytes are junk, never pixels.
      {"24-bit bottom-up, odd width",
       {24, 3, 2, 0, 40, {}, {}, {1,    2,    3,    4,    5,    6,    7,    8,
                                  9,    0xEE, 0xEE, 0xEE, 0x11, 0x12, 0x13, 0x14,
                                  0x15, 0x16, 0x17, 0x18, 0x19, 0xEE, 0xEE, 0xEE}},
       {0x13, 0x12, 0x11, 255, 0x16, 0x15, 0x14, 255, 0x19, 0x18, 0x17, 255,
        3,    2,    1,    255, 6,    5,    4,    255, 9,    8,    7,    255}},
      // The file ends with the last row's last pixel: its fill is not there.
      {"24-bit top-down, last fill cut off",
       {24, 3, -2, 0, 40, {}, {}, {1,    2,    3,    4,    5,    6,    7,    8,    9,    0xEE, 0xEE,
                                   0xEE, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}},
       {3,    2,    1,    255, 6,    5,    4,    255, 9,    8,    7,    255,
        0x13, 0x12, 0x11, 255, 0x16, 0x15, 0x14, 255, 0x19, 0x18, 0x17, 255}},
      {"32-bit plain: the fourth byte is no alpha",
       {32,
        2,
        2,
        0,
        40,
        {},
        {},
        {1, 2, 3, 0, 4, 5, 6, 9, 0x11, 0x12, 0x13, 0x80, 0x14, 0x15, 0x16, 0}},
       {0x13, 0x12, 0x11, 255, 0x16, 0x15, 0x14, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
      {"32-bit usual bit fields behind a 40-byte header, top-down",
       {32, 2, -1, 3, 40, {0xFF0000, 0xFF00, 0xFF}, {}, {1, 2, 3, 7, 4, 5, 6, 8}},
       {3, 2, 1, 255, 6, 5, 4, 255}},
      // An alpha mask is read as it stands, even when every alpha is 0.
      {"32-bit alpha mask of a 124-byte header, all alpha 0",
       {32, 2, 1, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {1, 2, 3, 0, 4, 5, 6, 0}},
       {3, 2, 1, 0, 6, 5, 4, 0}},
      {"32-bit alpha bit fields, red in the low byte",
       {32, 2, 1, 6, 40, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      // 0x3FFFFC00: red and green 1023 -> 255, blue 0; 0x20080200: 512 each -> 128.
      {"32-bit ten bits a channel",
       {32,
        2,
        1,
        3,
        40,
        {0x3FF00000, 0xFFC00, 0x3FF},
        {},
        {0x00, 0xFC, 0xFF, 0x3F, 0x00, 0x02, 0x08, 0x20}},
       {255, 255, 0, 255, 128, 128, 128, 255}},
      // 0x7FFF white, 0x001F blue, 0x4210 16 each -> 132; rows of 6 bytes padded to 8.
      {"16-bit 5-5-5, odd width",
       {16, 3, 1, 0, 40, {}, {}, {0xFF, 0x7F, 0x1F, 0x00, 0x10, 0x42, 0xEE, 0xEE}},
       {255, 255, 255, 255, 0, 0, 255, 255, 132, 132, 132, 255}},
      {"16-bit 5-6-5 bit fields, top-down",
       {16,
        1,
        -2,
        3,
        40,
        {0xF800, 0x07E0, 0x001F},
        {},
        {0x00, 0xF8, 0xEE, 0xEE, 0xE0, 0x07, 0xEE, 0xEE}},
       {255, 0, 0, 255, 0, 255, 0, 255}},
      {"24-bit, five rows",
       {24, 1, 5, 0, 40, {}, {}, {1, 2, 3,  0,  4,  5, 6,  0,  7,  8,
                                  9, 0, 10, 11, 12, 0, 13, 14, 15, 0}},
       {15, 14, 13, 255, 12, 11, 10, 255, 9, 8, 7, 255, 6, 5, 4, 255, 3, 2, 1, 255}},
  };
  // One band; bands of a row or two on three threads; a band a row.
  const TruecolourThreads splits[] = {{1, kTruecolourBandPixels, {}}, {3, 1, {}}, {8, 1, {}}};
  for (const DirectCase& c : cases) {
    const Bytes file = Build(c.bmp);
    for (const TruecolourThreads& split : splits) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(split.threads));
      Picture picture;
      std::string message;
      ASSERT_EQ(DecodeTruecolourBitmap(file, kPath, Language::English, split, picture, message),
                TruecolourDecode::Decoded)
          << message;
      EXPECT_EQ(picture.bits, 32);
      EXPECT_EQ(picture.width, c.bmp.width);
      EXPECT_EQ(picture.height, std::abs(c.bmp.height));
      ASSERT_EQ(picture.stride, 4 * picture.width);
      EXPECT_EQ(Bytes(picture.top, picture.top + c.rgba.size()), c.rgba);
    }
  }
}

// The refusals of the plain form, word for word; the depths read elsewhere
// are left alone.
TEST(DecodeTruecolourBitmap, RefusesAsThePlainFormAndLeavesOtherDepths) {
  struct Refusal {
    HandBmp bmp;
    TruecolourDecode outcome;
    std::string message;
  };
  const std::vector<Refusal> cases = {
      {{24, 2, 2, 0, 40, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9}},
       TruecolourDecode::Refused,
       "[in%s%d.img]: the file is cut short (size=65,need=68)"},
      {{32, 2, 1, 3, 40, {0xFF0000, 0xFF01, 0xFF}, {}, Bytes(8, 0)},
       TruecolourDecode::Refused,
       "[in%s%d.img]: a bit-field mask is not usable (mask=0000ff01)"},
      {{32, 30000, 30000, 0, 40, {}, {}, {}},
       TruecolourDecode::Refused,
       "[in%s%d.img]: the picture is too large (30000x30000)"},
      {{24, 2, 1, 1, 40, {}, {}, Bytes(8, 0)}, TruecolourDecode::Other, ""},  // compressed
      {{8, 2, 1, 0, 40, {}, Bytes(1024, 0), Bytes(4, 0)}, TruecolourDecode::Other, ""},
      {{1, 2, 1, 0, 40, {}, Bytes(8, 0), Bytes(4, 0)}, TruecolourDecode::Other, ""},
      {{24, 2, 0, 0, 40, {}, {}, {}}, TruecolourDecode::Other, ""},  // setup's empty picture
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message);
    Picture picture;
    std::string message;
    EXPECT_EQ(DecodeTruecolourBitmap(Build(c.bmp), kPath, Language::English, {8, 1, {}}, picture,
                                     message),
              c.outcome);
    EXPECT_EQ(message, c.message);
  }
}

// A large 16-bit picture holding every value once reads each as a one-row
// picture of the same values does, and as the masks say: 5-6-5, 0x0821 is
// red 1 -> 8, green 1 -> 4, blue 1 -> 8.
TEST(DecodeTruecolourBitmap, LargeSixteenBitPictureReadsEveryValueAsASmallOne) {
  HandBmp big{16, 256, -256, 3, 40, {0xF800, 0x07E0, 0x001F}, {}, Bytes(2 * 65536)};
  for (uint32_t v = 0; v < 65536; ++v) PutU16LE(&big.pixels[2 * v], v);
  Picture all;
  std::string message;
  ASSERT_EQ(DecodeTruecolourBitmap(Build(big), kPath, Language::English, {4, 1, {}}, all, message),
            TruecolourDecode::Decoded);
  const auto at = [&all](uint32_t v) { return Bytes(all.top + 4 * v, all.top + 4 * v + 4); };
  EXPECT_EQ(at(0x0821), (Bytes{8, 4, 8, 255}));
  EXPECT_EQ(at(0xF800), (Bytes{255, 0, 0, 255}));
  EXPECT_EQ(at(0xFFFF), (Bytes{255, 255, 255, 255}));
  for (int32_t y = 0; y < 256; ++y) {
    HandBmp row = big;
    row.height = 1;
    row.pixels.assign(big.pixels.begin() + 512 * y, big.pixels.begin() + 512 * (y + 1));
    Picture one;
    ASSERT_EQ(DecodeTruecolourBitmap(Build(row), kPath, Language::English, {}, one, message),
              TruecolourDecode::Decoded);
    ASSERT_EQ(Bytes(one.top, one.top + 1024), Bytes(all.Row(y), all.Row(y) + 1024)) << y;
  }
}

// A picture large enough for several bands of the usual size, read the way a
// run reads it: every pixel where the file's bottom-up blue, green, red rows
// put it, whatever the thread count.
// Read from memory and from a mapping whose pages are let go every few MiB
// as the bands read them (a page a neighbouring band still needs comes back
// from the file).
TEST(DecodeTruecolourBitmap, LargePictureIsTheSameOnEveryThreadCount) {
  const int32_t width = 641;    // rows of 1923 bytes and one of fill
  const int32_t height = 2600;  // 5 MB of rows: past the 4 MiB between releases
  const auto stride = static_cast<size_t>(1924);
  HandBmp b{24, width, height, 0, 40, {}, {}, Bytes(stride * height, 0xEE)};
  const auto colour = [](int32_t x, int32_t y) {
    return Rgba{uint8_t((x ^ y) & 0xFF), uint8_t(y & 0xFF), uint8_t(x & 0xFF), 255};
  };
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = &b.pixels[stride * size_t(height - 1 - y)];
    for (int32_t x = 0; x < width; ++x) {
      const Rgba c = colour(x, y);
      row[3 * x] = c[2];
      row[3 * x + 1] = c[1];
      row[3 * x + 2] = c[0];
    }
  }
  const Bytes bytes = Build(b);
  TempDir dir;
  WriteBytes(dir / "t.bmp", bytes);
  for (const bool mapped : {false, true})
    for (const int32_t threads : {1, 2, 7}) {
      SCOPED_TRACE(std::to_string(threads) + (mapped ? " mapped" : ""));
      std::span<const uint8_t> file = bytes;
      std::shared_ptr<const void> owner;
      if (mapped) {
        ASSERT_EQ(LoadInputFile(
                      dir / "t.bmp", [](std::span<const uint8_t>) { return true; },
                      PictureHeaderBytes, file, owner),
                  InputLoad::Loaded);
      }
      Picture picture;
      std::string message;
      ASSERT_EQ(DecodePictureFile(file, owner, "t.bmp", Language::English, PictureReading::Any,
                                  picture, message, threads),
                PictureDecode::Decoded);
      size_t wrong = 0;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = picture.Row(y) + 4 * x;
          wrong += Rgba{p[0], p[1], p[2], p[3]} != colour(x, y);
        }
      EXPECT_EQ(wrong, 0u);
    }
}

#ifdef QUARVEL_HAVE_PNG

struct PngCase {
  const char* name;
  int colourType;
  int bitDepth;
  std::vector<uint16_t> samples;  // two pixels
  bool trns = false;
  // Given at the file's own depth. Grey pictures use the first value only, RGB pictures all three.
  std::array<uint16_t, 3> trnsSample{};
  std::array<Rgba, 2> expected;
};

TEST(AnyPicturePng, EveryGreyAndTruecolourDepthReadsItsColours) {
  // Grey below 8 bits is stretched, so 1 of 3 becomes 85 and 1 of 15 becomes 17. 16-bit samples
  // keep their high byte: 0xFF00 gives 0xFF, where scaling by 255 / 65535 would give 254. A tRNS
  // colour makes a pixel transparent only when every channel matches, so 1, 2, 4 stays opaque
  // beside 1, 2, 3.
  const std::vector<PngCase> cases = {
      {"grey 1", 0, 1, {0, 1}, false, {}, {Rgba{0, 0, 0, 255}, Rgba{255, 255, 255, 255}}},
      {"grey 2", 0, 2, {1, 2}, false, {}, {Rgba{85, 85, 85, 255}, Rgba{170, 170, 170, 255}}},
      {"grey 4", 0, 4, {1, 15}, false, {}, {Rgba{17, 17, 17, 255}, Rgba{255, 255, 255, 255}}},
      {"grey 8", 0, 8, {7, 200}, false, {}, {Rgba{7, 7, 7, 255}, Rgba{200, 200, 200, 255}}},
      {"grey 16",
       0,
       16,
       {0x1234, 0xABCD},
       false,
       {},
       {Rgba{0x12, 0x12, 0x12, 255}, Rgba{0xAB, 0xAB, 0xAB, 255}}},
      {"grey 8 tRNS",
       0,
       8,
       {7, 200},
       true,
       {7, 0, 0},
       {Rgba{7, 7, 7, 0}, Rgba{200, 200, 200, 255}}},
      {"grey 2 tRNS",
       0,
       2,
       {3, 2},
       true,
       {3, 0, 0},
       {Rgba{255, 255, 255, 0}, Rgba{170, 170, 170, 255}}},
      {"grey alpha 8",
       4,
       8,
       {10, 20, 30, 200},
       false,
       {},
       {Rgba{10, 10, 10, 20}, Rgba{30, 30, 30, 200}}},
      {"grey alpha 16",
       4,
       16,
       {0x1000, 0xFF00, 0x2000, 0x0100},
       false,
       {},
       {Rgba{0x10, 0x10, 0x10, 0xFF}, Rgba{0x20, 0x20, 0x20, 0x01}}},
      {"RGB 8",
       2,
       8,
       {1, 2, 3, 250, 251, 252},
       false,
       {},
       {Rgba{1, 2, 3, 255}, Rgba{250, 251, 252, 255}}},
      {"RGB 16",
       2,
       16,
       {0x0102, 0x0304, 0x0506, 0xFF00, 0x8000, 0x0001},
       false,
       {},
       {Rgba{1, 3, 5, 255}, Rgba{0xFF, 0x80, 0, 255}}},
      {"RGB 8 tRNS",
       2,
       8,
       {1, 2, 3, 1, 2, 4},
       true,
       {1, 2, 3},
       {Rgba{1, 2, 3, 0}, Rgba{1, 2, 4, 255}}},
      {"RGBA 8", 6, 8, {1, 2, 3, 4, 5, 6, 7, 8}, false, {}, {Rgba{1, 2, 3, 4}, Rgba{5, 6, 7, 8}}},
      {"RGBA 16",
       6,
       16,
       {0x1100, 0x2200, 0x3300, 0x4400, 0xAA00, 0xBB00, 0xCC00, 0xDDFF},
       false,
       {},
       {Rgba{0x11, 0x22, 0x33, 0x44}, Rgba{0xAA, 0xBB, 0xCC, 0xDD}}},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    PngPicture p;
    p.width = 2;
    p.height = 1;
    p.colourType = c.colourType;
    p.bitDepth = c.bitDepth;
    p.samples = c.samples;
    p.hasTransparentSample = c.trns;
    p.transparentSample = c.trnsSample;
    const Decoded d = DecodeAny(WritePngPicture(p));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(GetU16LE(&d.bytes[28]), 32);
    EXPECT_EQ(PixelOf(d.bytes, 0, 0), c.expected[0]);
    EXPECT_EQ(PixelOf(d.bytes, 1, 0), c.expected[1]);
  }
}

TEST(AnyPicturePng, InterlacedRowsGiveTheSamePictureAsPlainOnes) {
  PngPicture p;
  p.width = 11;
  p.height = 9;
  p.colourType = 6;
  // Red is the pixel's index, so no two of the 99 pixels are alike and a misplaced one cannot go
  // unnoticed. Eleven by nine also leaves incomplete 8x8 interlace tiles at the right and bottom
  // edges.
  for (uint32_t i = 0; i < p.width * p.height; ++i)
    p.samples.insert(p.samples.end(), {uint16_t(i), uint16_t(255 - i), uint16_t(i * 7 % 256), 200});
  const Decoded plain = DecodeAny(WritePngPicture(p));
  p.interlaced = true;
  const Decoded interlaced = DecodeAny(WritePngPicture(p));
  ASSERT_TRUE(plain.ok && interlaced.ok) << plain.message << interlaced.message;
  EXPECT_EQ(interlaced.bytes, plain.bytes);
  // Guards against both decodes being wrong in the same way. Pixel (10, 8) has index 8 * 11 + 10 =
  // 98, so green is 255 - 98 = 157 and blue is 686 % 256 = 174.
  EXPECT_EQ(PixelOf(plain.bytes, 10, 8), (Rgba{98, 157, 174, 200}));
}

TEST(AnyPicturePng, OneAndTwoBitPalettesAreWidenedToFourBits) {
  PngPicture p;
  p.width = 3;
  p.height = 2;
  p.colourType = 3;
  p.bitDepth = 2;
  p.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  p.paletteAlpha = {0};  // transparency of palette pictures is not read
  p.samples = {0, 1, 2, 3, 2, 1};
  const Decoded d = DecodeAny(WritePngPicture(p));
  ASSERT_TRUE(d.ok) << d.message;
  EXPECT_EQ(GetU16LE(&d.bytes[28]), 4);
  // The PNG palette is red first and the BMP table blue first, so {1, 2, 3} is stored as 3, 2, 1,
  // 0.
  EXPECT_EQ(Bytes(d.bytes.begin() + 54, d.bytes.begin() + 70),
            (Bytes{3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0}));
  EXPECT_EQ(d.bytes[70], 0);
  // Bottom row (3 2 1) first, then the top row (0 1 2), each padded to 4 bytes.
  EXPECT_EQ(Bytes(d.bytes.begin() + 118, d.bytes.end()),
            (Bytes{0x32, 0x10, 0, 0, 0x01, 0x20, 0, 0}));
  // The same picture object is reused, so the palette has to shrink to the two entries that one
  // bit can address.
  p.bitDepth = 1;
  p.palette.resize(2);
  p.samples = {1, 0, 1, 0, 0, 1};
  const Decoded one = DecodeAny(WritePngPicture(p));
  ASSERT_TRUE(one.ok) << one.message;
  EXPECT_EQ(Bytes(one.bytes.begin() + 118, one.bytes.end()),
            (Bytes{0x00, 0x10, 0, 0, 0x10, 0x10, 0, 0}));
}

TEST(AnyPicturePng, FourAndEightBitPalettesDecodeAsForEveryRun) {
  for (const int depth : {4, 8}) {
    SCOPED_TRACE(depth);
    PngPicture p;
    p.width = 5;
    p.height = 3;
    p.colourType = 3;
    p.bitDepth = depth;
    p.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    p.paletteAlpha = {0, 128};
    p.samples = {0, 1, 2, 1, 0, 2, 2, 1, 0, 0, 1, 1, 2, 2, 0};
    const Bytes file = WritePngPicture(p);
    Bytes plain = file;
    std::string message;
    // The call without the flag supplies the expected result: for these two depths the flag must
    // make no difference.
    ASSERT_TRUE(DecodeInputImage(plain, kPath, message)) << message;
    const Decoded any = DecodeAny(file);
    ASSERT_TRUE(any.ok) << any.message;
    EXPECT_EQ(any.bytes, plain);
  }
}

TEST(AnyPicturePng, RefusesDamagedCutAndOversizedFiles) {
  PngPicture p;
  p.width = 64;
  p.height = 64;
  p.samples.assign(64 * 64 * 3, 0);
  for (size_t i = 0; i < p.samples.size(); ++i) p.samples[i] = uint16_t(i * 31 % 251);
  Bytes file = WritePngPicture(p);
  file.resize(file.size() / 2);
  Decoded d = DecodeAny(file);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[in%s%d.img]のPNGデータが壊れています。");
  // Even when decoding fails partway through the image data, the caller's buffer must still hold
  // the file.
  EXPECT_EQ(d.bytes, file);

  // Wider than the row limit libpng is held to.
  PngPicture wide;
  // One pixel over 1 << 18. At 32 bits the row would take only about 1 MB, so it is the width and
  // not the total size that is refused.
  wide.width = (1u << 18) + 1;
  wide.height = 1;
  wide.colourType = 0;
  wide.bitDepth = 1;
  d = DecodeAny(WritePngPicture(wide), Language::English);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[in%s%d.img]: the picture is too large (262145x1)");

  // A small file whose header claims about 2 GB of picture: its data runs out
  // long before, and it is refused as damaged.
  PngPicture tall;
  // With 5000 rows claimed, the output would be 100000 * 5000 * 4 = 2.0 billion bytes, just below
  // 2 GiB, so the size check lets it through.
  tall.width = 100000;
  tall.height = 3;
  tall.colourType = 0;
  tall.bitDepth = 1;
  Bytes claimed = WritePngPicture(tall);
  ASSERT_FALSE(claimed.empty());
  const Bytes rows5000 = {0x00, 0x00, 0x13, 0x88};  // big-endian, in IHDR
  // The height sits at byte 20, behind the 8-byte signature, the chunk's length and type, and the
  // width.
  std::copy(rows5000.begin(), rows5000.end(), claimed.begin() + 20);
  // The CRC covers the 4 type bytes and 13 data bytes from byte 12 and is stored at byte 29. Left
  // stale, it would get the header refused with this same message, and the test would pass without
  // reaching the missing rows.
  const uLong crc = crc32(0, &claimed[12], 17);
  for (int i = 0; i < 4; ++i) claimed[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  d = DecodeAny(claimed);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[in%s%d.img]のPNGデータが壊れています。");
}

#endif

}  // namespace
