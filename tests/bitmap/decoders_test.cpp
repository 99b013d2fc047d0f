/*
 * Checks how DecodeInputImage turns run-length BMPs, top-down BMPs and indexed PNGs into plain
 * bottom-up BMPs in the caller's buffer. A test builds a file in memory, runs it through Decode
 * and compares the resulting bytes with a plain BMP of the same pixels, or the message with the
 * exact expected text. Refused files must leave the buffer as it was, which is why tests compare
 * the bytes after a failure too. The PNG tests exist only in builds with libpng; one of them forks
 * a child to bound memory. The last group compares decoded corpus files pixel by pixel and colour
 * by colour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap_reader.h"
#include "bitmap/input_decoders.h"
#include "core/bitmap_format.h"
#include "core/bytes.h"
#include "support/test_support.h"

#ifdef QUARVEL_HAVE_PNG
#include <png.h>
#include <zlib.h>
#endif

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, while GCC defines __SANITIZE_ADDRESS__, so
// the address-space test further down checks both. The feature test has its own nested #if because
// a preprocessor without __has_feature cannot parse the call, even behind a defined() in the same
// condition.
#define QUARVEL_UNDER_ASAN 1
#endif
#endif
#ifndef QUARVEL_UNDER_ASAN
#define QUARVEL_UNDER_ASAN 0
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using Colour = std::array<uint8_t, 3>;  // blue, green, red

// A path with format characters: messages must copy it literally.
const std::string kPath = "in%s%d.img";

// The outcome of one decode. The bytes start as the input and are what the decoder left behind, so
// on failure they can be compared with the file that went in.
struct Decoded {
  bool ok = false;
  std::string message;
  Bytes bytes;
};

// Works on a copy, because DecodeInputImage rewrites the vector it is given; the caller's file
// stays available for the comparison afterwards.
Decoded Decode(const Bytes& file) {
  Decoded d;
  d.bytes = file;
  d.ok = DecodeInputImage(d.bytes, kPath, d.message);
  return d;
}

// The plain picture for these pixels and colours: a plain BMP with a
// 40-byte header and a full table, colours past `colours` black, reserved 0.
Bytes Canonical(int bits, int32_t width, int32_t height, const Bytes& pixels,
                std::vector<Colour> colours) {
  // 4 bits give 16 entries and 8 bits give 256. The list is taken by value, so growing it does not
  // touch the caller's colours.
  colours.resize(size_t{1} << bits, Colour{0, 0, 0});
  BmpFixture fixture;
  fixture.bits = bits;
  fixture.width = width;
  fixture.height = height;
  fixture.pixels = pixels;
  fixture.palette = colours;
  Bytes file = BuildBmp(fixture);
  // The table starts at 54 = 14 + 40, and the reserved byte is the fourth of each entry: entry 1
  // starts at 58 and has it at 61. Decoded files are compared byte for byte, so these must be 0
  // too.
  for (size_t i = 0; i < colours.size(); ++i) file[54 + 4 * i + 3] = 0;
  return file;
}

// Blue, green, red. No two entries are alike and none is black, so a swapped channel, a shifted
// index or an entry wrongly read as black shows up. RleBmp's default colour count of 8 matches
// this list.
const std::vector<Colour> kColours = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90},
                                      {0xA0, 0xB0, 0xC0}, {0xD0, 0xE0, 0xF0}, {0x01, 0x02, 0x03},
                                      {0x04, 0x05, 0x06}, {0x07, 0x08, 0x09}};

// A run-length BMP: the header and colour table of BuildBmp, then `runs`.
Bytes RleBmp(int bits, int32_t width, int32_t height, const Bytes& runs, uint32_t colourCount = 8) {
  // Builds a 1 x 1 file first, for its header and table, and then patches in the claimed size. The
  // claimed size can therefore be huge or zero without any rows being built for it.
  BmpFixture fixture;
  fixture.bits = bits;
  fixture.width = 1;  // no pixel rows are built: the runs replace them
  fixture.height = 1;
  // Compression 1 is RLE8 and goes with 8 bits; 2 is RLE4 and goes with 4 bits.
  fixture.compression = bits == 8 ? 1 : 2;
  fixture.colourCount = colourCount;
  fixture.palette = kColours;
  Bytes file = BuildBmp(fixture);
  // Bytes 10 to 13 hold the pixel offset. Cutting the file there drops the placeholder row, so the
  // runs appended below start exactly where the header points.
  file.resize(GetU32LE(&file[10]));
  PutU32LE(&file[18], static_cast<uint32_t>(width));
  PutU32LE(&file[22], static_cast<uint32_t>(height));
  file.insert(file.end(), runs.begin(), runs.end());
  // The file size field is written last, once the runs have settled the length.
  PutU32LE(&file[2], static_cast<uint32_t>(file.size()));
  return file;
}

// One message serves all malformed run data, whether a record leaves the picture or the file ends
// inside it.
std::string RleMessage() { return "[" + kPath + "]のRLEデータが壊れています。"; }

// ---------------------------------------------------------------------------
// Recognition

TEST(DecodeInputImage, RefusesWhatIsNeitherBmpNorPng) {
  const std::string expected = "[" + kPath + "]はBMPファイルでもPNGファイルでもありません。";
  // One byte short of the 54 that the file header and a 40-byte info header take, so the file is
  // not accepted as a BMP.
  Bytes shortBmp = BuildBmp(BmpFixture{});
  shortBmp.resize(53);
  const std::vector<Bytes> cases = {
      {},
      shortBmp,
      {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A},  // 7 bytes of the signature
      // The signature after a line-end conversion: all eight bytes count.
      {0x89, 'P', 'N', 'G', '\n', 0x1A, '\n', 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\r', 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'},
      {'b', 'm', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  // The index is logged, not the file, since an entry may be empty or unprintable. The last check
  // holds the decoder to leaving a refused file as it was.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Decoded d = Decode(cases[i]);
    EXPECT_FALSE(d.ok) << i;
    EXPECT_EQ(d.message, expected) << i;
    EXPECT_EQ(d.bytes, cases[i]) << i;
  }
}

// Files the decoders do not handle reach setup's own checks byte for byte.
TEST(DecodeInputImage, LeavesOtherBitmapsUntouched) {
  // One header variation. truncateTo is 0 in the rows whose file is not cut.
  struct Case {
    const char* what;
    int bits;
    int32_t width;
    int32_t height;
    uint32_t headerSize;
    uint32_t compression;
    size_t truncateTo;
  };
  // None of these is a pairing the decoders take: compression 1 needs 8 bits, compression 2 needs
  // 4 bits, and both need a bottom-up picture and more than a core header. Top-down files are
  // turned only with a palette depth and a width that is not negative.
  const std::vector<Case> cases = {
      {"plain 4-bit", 4, 8, 8, 40, 0, 0},       {"plain 8-bit, long header", 8, 8, 8, 124, 0, 0},
      {"24-bit top-down", 24, 8, -4, 40, 0, 0}, {"core header", 4, 8, 8, 12, 0, 0},
      {"RLE8 with 4 bits", 4, 8, 8, 40, 1, 0},  {"RLE4 with 8 bits", 8, 8, 8, 40, 2, 0},
      {"RLE8 top-down", 8, 8, -8, 40, 1, 0},    {"RLE8 with a core header", 8, 8, 8, 12, 1, 0},
      {"compression 3", 8, 8, 8, 40, 3, 0},     {"negative width, top-down", 4, -8, -8, 40, 0, 0},
      {"zero height", 4, 8, 0, 40, 0, 0},       {"truncated plain", 4, 8, 8, 40, 0, 60},
  };
  for (const Case& c : cases) {
    BmpFixture fixture;
    fixture.bits = c.bits;
    fixture.width = c.width;
    fixture.height = c.height;
    fixture.headerSize = c.headerSize;
    fixture.compression = c.compression;
    fixture.truncateTo = c.truncateTo;
    const Bytes file = BuildBmp(fixture);
    // Success with an empty message and unchanged bytes means "not mine", which differs from a
    // refusal: the caller goes on with the file as it is.
    const Decoded d = Decode(file);
    EXPECT_TRUE(d.ok) << c.what;
    EXPECT_EQ(d.message, "") << c.what;
    EXPECT_EQ(d.bytes, file) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Run-length BMP

TEST(DecodeRle, Rle8RecordsGiveTheCanonicalPicture) {
  // 5 x 4, rows bottom-up as stored.
  const Bytes runs = {
      3, 0x02,                          // bottom row: 2 2 2
      0, 0,                             // end of line
      0, 3,    0x04, 0x05, 0x06, 0x00,  // absolute run of 3, padded
      2, 0x07,                          // 4 5 6 7 7
      0, 0,                             //
      0, 2,    1,    1,                 // delta: one right, one up (row 2 skipped)
      4, 0x01,                          // top row: . 1 1 1 1
      0, 1,                             // end of bitmap
      5, 0x03,                          // after the end: never read
  };
  // Listed top row first, while the runs start at the bottom. After the second end of line the
  // position is column 0 of stored row 2; the delta 1,1 moves it to column 1 of row 3. So row 2
  // and the first pixel of the top row are never written and stay 0.
  const Bytes pixels = {
      0, 1, 1, 1, 1,  //
      0, 0, 0, 0, 0,  //
      4, 5, 6, 7, 7,  //
      2, 2, 2, 0, 0,  //
  };
  const Decoded d = Decode(RleBmp(8, 5, 4, runs, 6));
  ASSERT_TRUE(d.ok) << d.message;
  // The file declares six colours, yet the picture uses index 7. That index must survive in the
  // pixels while its colour comes out black, not as the eighth entry of kColours.
  const std::vector<Colour> six(kColours.begin(), kColours.begin() + 6);
  EXPECT_EQ(d.bytes, Canonical(8, 5, 4, pixels, six));
}

TEST(DecodeRle, Rle4RecordsGiveTheCanonicalPicture) {
  // 7 x 3: runs alternate the two nibbles; absolute runs read nibbles in order.
  const Bytes runs = {
      5, 0x12,                          // bottom row: 1 2 1 2 1
      0, 0,                             //
      0, 3,    0x34, 0x50,              // absolute 3: 3 4 5, two bytes, already even
      0, 2,    1,    0,                 // delta one right
      3, 0x67,                          // 3 4 5 . 6 7 6
      0, 0,                             //
      0, 5,    0x76, 0x54, 0x30, 0x00,  // absolute 5: 7 6 5 4 3, padded to 4 bytes
      2, 0x11,                          // 7 6 5 4 3 1 1
  };                                    // ends without end of bitmap
  // The run 3, 0x67 starts with the high nibble and gives 6 7 6. Absolute 3 reads 0x34 0x50 as 3 4
  // 5 and drops the last nibble. Absolute 5 needs three bytes, so a fourth pads it to an even
  // count. The delta leaves column 3 of the middle row at 0.
  const Bytes pixels = {
      7, 6, 5, 4, 3, 1, 1,  //
      3, 4, 5, 0, 6, 7, 6,  //
      1, 2, 1, 2, 1, 0, 0,  //
  };
  const Decoded d = Decode(RleBmp(4, 7, 3, runs));
  ASSERT_TRUE(d.ok) << d.message;
  EXPECT_EQ(d.bytes, Canonical(4, 7, 3, pixels, kColours));
}

TEST(DecodeRle, DataEndingEarlyLeavesTheRestZero) {
  // One run, then the file ends: every other pixel is colour 0. An end of line
  // after the last row and a delta to the end of a row stay inside.
  struct Case {
    const char* what;
    Bytes runs;
  };
  // The position may rest just outside the pixels as long as nothing is written there. Two ends of
  // line bring a 2-row picture to row 2, and the delta 2,1 after a run of 2 brings the column to
  // 4, the width; both are accepted.
  const std::vector<Case> cases = {
      {"no end of bitmap", {2, 0x05}},
      {"end of line past the last row", {2, 0x05, 0, 0, 0, 0}},
      {"delta to the row's end", {2, 0x05, 0, 2, 2, 1}},
      {"empty data", {}},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(RleBmp(8, 4, 2, c.runs));
    ASSERT_TRUE(d.ok) << c.what << ": " << d.message;
    // The values are top row first, so the run of two 5s, which fills the start of the bottom row,
    // appears in the second half.
    const Bytes pixels =
        c.runs.empty() ? Bytes{0, 0, 0, 0, 0, 0, 0, 0} : Bytes{0, 0, 0, 0, 5, 5, 0, 0};
    EXPECT_EQ(d.bytes, Canonical(8, 4, 2, pixels, kColours)) << c.what;
  }
}

// The counterpart of the test above: here a record writes or moves beyond the limits. With width
// 4, a run of 3 followed by a run of 2 would end at column 5. After two ends of line the row is 2,
// above the top row, so one more pixel or one more end of line is refused. An absolute run of
// three bytes must be followed by a padding byte, even at the end of the file.
TEST(DecodeRle, RefusesRecordsOutsideThePictureOrCutOff) {
  struct Case {
    const char* what;
    int bits;
    Bytes runs;
  };
  // Pictures of 4 x 2.
  const std::vector<Case> cases = {
      {"run past the row's end", 8, {3, 1, 2, 1}},
      {"RLE4 run past the row's end", 4, {5, 0x11}},
      {"absolute run past the row's end", 8, {2, 1, 0, 3, 1, 2, 3, 0}},
      {"pixel above the top row", 8, {0, 0, 0, 0, 1, 1}},
      {"second end of line past the top", 8, {0, 0, 0, 0, 0, 0}},
      {"delta past the right edge", 8, {0, 2, 5, 0}},
      {"delta past the top", 8, {0, 2, 0, 3}},
      {"delta to beyond the last row's start", 8, {0, 2, 1, 2}},
      {"half a record", 8, {2, 1, 0}},
      {"delta cut off", 8, {0, 2, 1}},
      {"absolute run cut off", 8, {0, 4, 1, 2, 3}},
      {"absolute run without its padding", 8, {0, 3, 1, 2, 3}},
      {"RLE4 absolute run cut off", 4, {0, 4, 0x12}},
  };
  for (const Case& c : cases) {
    const Bytes file = RleBmp(c.bits, 4, 2, c.runs);
    const Decoded d = Decode(file);
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_EQ(d.message, RleMessage()) << c.what;
    // Some of these files have valid records before the bad one. The buffer must still hold the
    // original file, so pixels decoded up to that point may not appear in it.
    EXPECT_EQ(d.bytes, file) << c.what;
  }
}

TEST(DecodeRle, RefusesPixelDataPastTheEndOfTheFile) {
  Bytes file = RleBmp(8, 4, 2, {2, 1});
  // One past the end is the first offset refused. An offset equal to the file size is the "empty
  // data" case above, which decodes to a picture of zeros.
  PutU32LE(&file[10], static_cast<uint32_t>(file.size() + 1));
  const Decoded d = Decode(file);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, RleMessage());
}

TEST(DecodeRle, RefusesACutColourTable) {
  // 8 stored entries from byte 54: the table needs 86 bytes.
  Bytes file = RleBmp(4, 4, 2, {});
  // One byte below the need. With no runs the pixel offset equals the uncut size, so it now lies
  // past the end as well; the expected message shows that the table is checked before the run
  // data.
  file.resize(85);
  const Decoded d = Decode(file);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[" + kPath + "]のデータが不足しています。(size=85,need=86)");
}

TEST(DecodeRle, RefusesAPictureAbove2GiBBeforeAllocating) {
  // At one byte a pixel this is 60000 * 40000 = 2,400,000,000 bytes, above 2^31 = 2,147,483,648.
  // The run data is a valid end of bitmap, so the size alone causes the refusal.
  const Bytes file = RleBmp(8, 60000, 40000, {0, 1});
  const Decoded d = Decode(file);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[" + kPath + "]の画像が大きすぎます。(60000x40000)");
}

// Both pictures have no pixels, so the run 1, 1 has nowhere to go. It must not be reported as
// damaged: an empty picture succeeds without its runs being judged, and the header keeps the one
// dimension that is not 0.
TEST(DecodeRle, ZeroSizeGivesAnEmptyCanonicalPicture) {
  for (const auto& [width, height] : {std::pair{0, 3}, std::pair{3, 0}}) {
    const Decoded d = Decode(RleBmp(8, width, height, {1, 1, 0, 1}));
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.bytes, Canonical(8, width, height, {}, kColours));
  }
}

// ---------------------------------------------------------------------------
// Top-down BMP

TEST(DecodeTopDown, FlipsRowsInPlace) {
  struct Case {
    const char* what;
    int bits;
    int32_t width;
    uint32_t headerSize;
    uint32_t gap;
  };
  // Three rows leave a middle row that must stay in place while the outer two change places. A
  // single row has nothing to swap, and only its height changes sign.
  const std::vector<Case> cases = {
      {"4-bit, odd width", 4, 5, 40, 0},
      {"8-bit, long header and a gap", 8, 6, 124, 10},
      {"8-bit, one row", 8, 3, 40, 0},
  };
  for (const Case& c : cases) {
    BmpFixture fixture;
    fixture.bits = c.bits;
    fixture.width = c.width;
    // Width 3 is used only by the one-row case and serves as its mark.
    fixture.height = c.width == 3 ? 1 : 3;
    fixture.headerSize = c.headerSize;
    fixture.gap = c.gap;
    fixture.colourCount = 5;
    // In the 4-bit case the largest value is 4 * 3 + 2 = 14, which still fits a nibble.
    fixture.pixels = MakePixels(c.width, fixture.height, [](int x, int y) { return x * 3 + y; });
    const Bytes bottomUp = BuildBmp(fixture);
    // Only the sign of the height differs between the two files, so the decoded one must equal the
    // bottom-up one in every byte: header, colour table, gap and rows.
    fixture.height = -fixture.height;
    const Decoded d = Decode(BuildBmp(fixture));
    ASSERT_TRUE(d.ok) << c.what;
    EXPECT_EQ(d.bytes, bottomUp) << c.what;
  }
}

// Three rows of 4 bytes after a 64-byte table need 54 + 64 + 12 = 130 bytes, and the file has 129.
// The decoder still reports success and leaves it to a later check to refuse the file.
TEST(DecodeTopDown, ShortFileKeepsItsRowsForTheTruncationCheck) {
  BmpFixture fixture;
  fixture.height = -3;
  fixture.pixels = MakePixels(8, 3, [](int x, int y) { return x + y; });
  fixture.truncateTo = 54 + 64 + 4 * 2 + 3;  // the last stored row lacks a byte
  Bytes expected = BuildBmp(fixture);
  // The height turns positive, but the rows keep their stored order: the expected bytes are the
  // input with just this field changed.
  PutU32LE(&expected[22], 3);
  const Decoded d = Decode(BuildBmp(fixture));
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.bytes, expected);
}

// The colour table's second entry is the first four pixel bytes: the entry
// is those bytes as the file holds them, not as the rows are after the flip.
TEST(DecodeTopDown, ColourTableSharingBytesWithTheRowsIsReadFromTheFile) {
  // clang-format off
  const Bytes file = {
      'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 58, 0, 0, 0,  // file header: pixels at 58
      40, 0, 0, 0, 4, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,  // 4 wide, 2 rows top-down
      1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0,               // 8 bits, uncompressed
      0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,   // two colours
      0xF8, 0x00, 0x00, 0x00,                           // colour 0: blue
      0x10, 0x20, 0x30, 0x00,                           // colour 1 and the top row
      0x01, 0x01, 0x01, 0x01,                           // the bottom row
  };
  // clang-format on
  const Decoded d = Decode(file);
  ASSERT_TRUE(d.ok);
  const PaletteEntry first = GetPaletteEntry(d.bytes, 0);
  // Entry 1 lies at bytes 58 to 61, where the flip puts the bottom row of 1s. A table read after
  // the flip would give 1, 1, 1 instead of 0x10, 0x20, 0x30.
  const PaletteEntry second = GetPaletteEntry(d.bytes, 1);
  // The header counts two colours, so entry 2 is black although pixel bytes follow at its place.
  const PaletteEntry third = GetPaletteEntry(d.bytes, 2);
  EXPECT_EQ((std::array<int, 3>{first.blue, first.green, first.red}),
            (std::array<int, 3>{0xF8, 0, 0}));
  EXPECT_EQ((std::array<int, 3>{second.blue, second.green, second.red}),
            (std::array<int, 3>{0x10, 0x20, 0x30}));
  EXPECT_EQ((std::array<int, 3>{third.blue, third.green, third.red}), (std::array<int, 3>{}));
  // The same four bytes are also the indices of the top row, so they must be right both as a
  // colour and as pixels.
  const int top[4] = {0x10, 0x20, 0x30, 0x00};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(BmpPixel(d.bytes, x, 0, false), top[x]);
    EXPECT_EQ(BmpPixel(d.bytes, x, 1, false), 1);
  }
}

// No row has a byte: the height is made positive and no row is visited,
// however many the header claims.
TEST(DecodeTopDown, WidthZeroTakesNoRowWork) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 0;
  // The fixture is built with height 0 and the huge height is patched into the header below, so
  // the builder has no rows to make either.
  fixture.height = 0;
  Bytes file = BuildBmp(fixture);
  // Only the headers remain, and the pixel offset is moved to the end of the file. There is no
  // colour table and no pixel byte.
  file.resize(54);
  PutU32LE(&file[10], 54);
  // The largest claim whose sign can be changed: -INT32_MAX becomes INT32_MAX, while INT32_MIN has
  // no positive counterpart in 32 bits.
  PutU32LE(&file[22], static_cast<uint32_t>(-INT32_MAX));
  const Decoded d = Decode(file);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(GetI32LE(&d.bytes[22]), INT32_MAX);
}

// A row counts as present once its pixel bytes are there. The flip must still work when the last
// stored row, which becomes the first in the file, is shorter than the stride.
TEST(DecodeTopDown, LastRowNeedsNoFillBytes) {
  // 8-bit, 5 wide: stride 8, the last stored row's 3 fill bytes are absent.
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 5;
  fixture.height = -2;
  fixture.pixels = MakePixels(5, 2, [](int x, int y) { return 10 * y + x + 1; });
  // Headers 54, table 256 * 4 = 1024, one full stride of 8, then the 5 pixel bytes of the last
  // row.
  fixture.truncateTo = 54 + 1024 + 8 + 5;
  const Decoded d = Decode(BuildBmp(fixture));
  ASSERT_TRUE(d.ok);
  for (int x = 0; x < 5; ++x) {
    // The pixels run from 1 to 5 and from 11 to 15. None is 0, so a pixel lost in the flip cannot
    // pass for a correct one.
    EXPECT_EQ(BmpPixel(d.bytes, x, 0, false), x + 1);
    EXPECT_EQ(BmpPixel(d.bytes, x, 1, false), 11 + x);
  }
}

// ---------------------------------------------------------------------------
// PNG

#ifdef QUARVEL_HAVE_PNG

struct PngFixture {
  // The defaults describe a valid 8-bit indexed file on their own, so a test sets just the fields
  // it is about.
  uint32_t width = 6;
  uint32_t height = 4;
  int bitDepth = 8;
  int colourType = PNG_COLOR_TYPE_PALETTE;
  bool interlaced = false;
  std::vector<Colour> plte = kColours;  // blue, green, red, as everywhere here
  Bytes trns;                           // tRNS alphas, palette files only
  Bytes pixels;                         // one value a pixel, row-major from the top
};

// Write callback for libpng: the I/O pointer is the output vector that WritePng registers with
// png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng requires its error callback not to return. This one jumps to the setjmp in WritePngRows;
// the text is dropped, since WritePng reports the failure itself.
[[noreturn]] void FailPngWrite(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Packs each row to the file's depth and writes the whole PNG. Every C++
// object lives in the caller, so libpng's jump skips no destructor.
bool WritePngRows(png_structp png, png_infop info, const PngFixture& fixture,
                  std::vector<png_color>& plte, std::vector<Bytes>& rows) {
  // setjmp returns 0 at first and non-zero when FailPngWrite jumps back, so an error in any libpng
  // call below ends here as false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colourType,
               fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Tests write indices past the palette on purpose, for example 11 with 8 entries. Without this,
  // libpng's writer would object to them.
  png_set_check_for_invalid_index(png, 0);
  if (fixture.colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    if (!fixture.trns.empty()) {
      png_set_tRNS(png, info, fixture.trns.data(), static_cast<int>(fixture.trns.size()), nullptr);
    }
  }
  png_write_info(png, info);
  // Gives 7 passes for Adam7 and 1 otherwise. Every pass is handed all the full-width rows, and
  // libpng picks the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (Bytes& row : rows) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  return true;
}

Bytes WritePng(const PngFixture& fixture) {
  int channels = 1;
  if (fixture.colourType == PNG_COLOR_TYPE_RGB) channels = 3;
  if (fixture.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (fixture.colourType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  // Rounded up to whole bytes: 7 pixels of 4 bits are 28 bits, and (28 + 7) / 8 = 4 bytes.
  const size_t rowBytes = (fixture.width * channels * fixture.bitDepth + 7) / 8;
  std::vector<Bytes> rows(fixture.height, Bytes(rowBytes, 0));
  for (uint32_t y = 0; y < fixture.height; ++y) {
    for (uint32_t x = 0; x < fixture.width; ++x) {
      const size_t i = y * fixture.width + x;
      // Pixels the fixture does not give are 0, so a test may leave the vector empty.
      const uint8_t v = i < fixture.pixels.size() ? fixture.pixels[i] : 0;
      if (fixture.bitDepth == 8) {
        for (int c = 0; c < channels; ++c) rows[y][x * channels + c] = v;
      } else {
        const int perByte = 8 / fixture.bitDepth;
        // The leftmost pixel takes the highest bits, as PNG packs them. At 4 bits, x = 0 shifts by
        // 4 and x = 1 by 0; at 2 bits, x = 1 shifts by 8 - 2 * 2 = 4.
        const int shift = 8 - fixture.bitDepth * (1 + static_cast<int>(x) % perByte);
        rows[y][x / perByte] |= static_cast<uint8_t>(v << shift);
      }
    }
  }
  std::vector<png_color> plte;
  // Colour is stored blue first and png_color red first, so the outer channels change places.
  for (const Colour& c : fixture.plte) plte.push_back(png_color{c[2], c[1], c[0]});
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailPngWrite, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  const bool written = WritePngRows(png, info, fixture, plte, rows);
  // Reached after success and failure alike, because WritePngRows turns libpng's jump into a
  // return value.
  png_destroy_write_struct(&png, &info);
  // Records a failure without leaving the function, which has to return a value; the caller then
  // gets whatever was written so far.
  if (!written) ADD_FAILURE() << "the test could not write its PNG";
  return out;
}

// Offset of the first chunk of that type, or 0.
size_t FindChunk(const Bytes& png, const char* type) {
  // Starts after the 8-byte signature. The condition keeps the length and type fields inside the
  // buffer.
  for (size_t at = 8; at + 8 <= png.size();) {
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    const uint32_t length =
        static_cast<uint32_t>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    // Length, type and CRC take 12 bytes around the data. IHDR at 8 has 13 data bytes, so the next
    // chunk starts at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return 0;
}

// Inserts a chunk with a correct CRC before the chunk at `at`.
Bytes InsertChunk(const Bytes& png, size_t at, const char* type, const Bytes& data) {
  // Only the low byte of the big-endian length is filled in, so the data may be at most 255 bytes.
  Bytes chunk = {0, 0, 0, static_cast<uint8_t>(data.size())};
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // A chunk's CRC covers the type and the data but not the length, so the first 4 bytes are
  // skipped.
  const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.end());
  return out;
}

// A PNG put together chunk by chunk, for bytes libpng's writer never makes.
Bytes HandMadePng(uint32_t width, uint32_t height, int bitDepth, const Bytes& plte,
                  const Bytes& filteredRows) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: big-endian length, type, data, then the CRC over type and data. The length
  // is not limited to one byte here.
  const auto chunk = [&png](const char* type, const Bytes& data) {
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    const uint32_t length = static_cast<uint32_t>(data.size());
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<uint8_t>(length >> shift));
    png.insert(png.end(), body.begin(), body.end());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
  };
  Bytes ihdr;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(v >> shift));
  // Colour type 3 is indexed; the zeros are the compression method, filter method and no
  // interlacing. With the two sizes this makes the 13 bytes that IHDR must have.
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(bitDepth), 3, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("PLTE", plte);
  // compressBound gives an upper limit for the buffer, and compress overwrites packedSize with the
  // real length. The resize below removes the unused tail, which would otherwise end up in IDAT.
  // The caller supplies the filter byte before each row.
  uLongf packedSize = compressBound(static_cast<uLong>(filteredRows.size()));
  Bytes packed(packedSize);
  compress(packed.data(), &packedSize, filteredRows.data(),
           static_cast<uLong>(filteredRows.size()));
  packed.resize(packedSize);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

// Decodes with standard error captured: libpng must print nothing.
Decoded DecodeQuietly(const Bytes& file) {
  testing::internal::CaptureStderr();
  Decoded d = Decode(file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  return d;
}

TEST(DecodePng, IndexedPicturesGiveTheCanonicalPicture) {
  struct Case {
    const char* what;
    int bitDepth;
    uint32_t width;
    uint32_t height;
    bool interlaced;
  };
  // The interlaced sizes exceed the 8 x 8 Adam7 block in both directions and are not multiples of
  // it, so partial blocks are covered. Interlacing must leave no trace in the result.
  const std::vector<Case> cases = {
      {"8-bit", 8, 6, 4, false},           {"8-bit interlaced", 8, 13, 9, true},
      {"4-bit odd width", 4, 7, 3, false}, {"4-bit interlaced, odd width", 4, 11, 10, true},
      {"4-bit one pixel", 4, 1, 1, false},
  };
  for (const Case& c : cases) {
    PngFixture fixture;
    fixture.bitDepth = c.bitDepth;
    fixture.width = c.width;
    fixture.height = c.height;
    fixture.interlaced = c.interlaced;
    // Indices up to 11, past the 8 PLTE entries: those read black.
    fixture.pixels = MakePixels(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height),
                                [](int x, int y) { return (x * 5 + y * 3) % 12; });
    const Decoded d = DecodeQuietly(WritePng(fixture));
    ASSERT_TRUE(d.ok) << c.what << ": " << d.message;
    EXPECT_EQ(d.bytes, Canonical(c.bitDepth, static_cast<int32_t>(c.width),
                                 static_cast<int32_t>(c.height), fixture.pixels, kColours))
        << c.what;
  }
}

TEST(DecodePng, UnusedBitsOfTheLastByteAreNotCopied) {
  // 3 x 2, 4-bit: each row 0x12 0x3F after its filter byte 0; the F is padding.
  const Bytes plte = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0xC0, 0xB0, 0xA0};
  // PLTE is red first, so 0x30, 0x20, 0x10 is the first entry of kColours. Three 4-bit pixels
  // leave the low nibble of the second byte over; the expected picture has 0 there, and a plain
  // copy of the row would carry the F along.
  const Decoded d = DecodeQuietly(HandMadePng(3, 2, 4, plte, {0, 0x12, 0x3F, 0, 0x12, 0x3F}));
  ASSERT_TRUE(d.ok) << d.message;
  const std::vector<Colour> colours(kColours.begin(), kColours.begin() + 4);
  EXPECT_EQ(d.bytes, Canonical(4, 3, 2, {1, 2, 3, 1, 2, 3}, colours));
}

TEST(DecodePng, AncillaryChunksAreIgnored) {
  PngFixture fixture;
  fixture.pixels = MakePixels(6, 4, [](int x, int y) { return x + y; });
  fixture.trns = {0, 128, 255};
  Bytes png = WritePng(fixture);
  // A text chunk, and a tRNS longer than the palette (libpng's benign error).
  png = InsertChunk(png, FindChunk(png, "IDAT"), "tEXt", {'a', 0, 'b'});
  // Nine alphas for a palette of eight. The CRC is correct, so the length is the only thing wrong,
  // and the file must still decode.
  const Bytes badTrns = InsertChunk(WritePng(PngFixture{}),
                                    FindChunk(WritePng(PngFixture{}), "IDAT"), "tRNS", Bytes(9, 0));
  for (const Bytes& file : {png, badTrns}) {
    const Decoded d = DecodeQuietly(file);
    ASSERT_TRUE(d.ok) << d.message;
  }
  // Transparency has no effect on the output: the result equals that of the same picture without
  // tRNS or text.
  EXPECT_EQ(DecodeQuietly(png).bytes, Canonical(8, 6, 4, fixture.pixels, kColours));
}

TEST(DecodePng, RefusesOtherColourTypesAndDepths) {
  struct Case {
    int colourType;
    int bitDepth;
    std::string message;
  };
  const std::string notIndexed = "[" + kPath + "]はパレット形式のPNGではありません。";
  // The type in the message is the PNG colour type number. For indexed files of other depths the
  // message gives 2^depth colours instead: 2 for 1 bit, 4 for 2 bits.
  const std::vector<Case> cases = {
      {PNG_COLOR_TYPE_GRAY, 8, notIndexed + "(type=0)"},
      {PNG_COLOR_TYPE_GRAY, 4, notIndexed + "(type=0)"},
      {PNG_COLOR_TYPE_RGB, 8, notIndexed + "(type=2)"},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, notIndexed + "(type=4)"},
      {PNG_COLOR_TYPE_RGB_ALPHA, 8, notIndexed + "(type=6)"},
      {PNG_COLOR_TYPE_PALETTE, 1, "元ファイルの色数は１６色か２５６色のみ有効です。(colors=2)"},
      {PNG_COLOR_TYPE_PALETTE, 2, "元ファイルの色数は１６色か２５６色のみ有効です。(colors=4)"},
  };
  for (const Case& c : cases) {
    PngFixture fixture;
    fixture.colourType = c.colourType;
    fixture.bitDepth = c.bitDepth;
    // A 1-bit palette holds at most two entries, so the eight default colours would not fit that
    // case.
    fixture.plte.resize(2);
    const Bytes file = WritePng(fixture);
    const Decoded d = DecodeQuietly(file);
    EXPECT_FALSE(d.ok) << c.message;
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.bytes, file);
  }
}

TEST(DecodePng, RefusesDamagedFiles) {
  PngFixture fixture;
  fixture.pixels = MakePixels(6, 4, [](int x, int y) { return x * y; });
  const Bytes good = WritePng(fixture);
  const size_t idat = FindChunk(good, "IDAT");
  const size_t iend = FindChunk(good, "IEND");
  ASSERT_NE(idat, 0u);
  ASSERT_NE(iend, 0u);
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  Bytes badIdatCrc = good;
  // The chunk's data starts 8 bytes in, after length and type. Flipping one bit there leaves the
  // stored CRC wrong.
  badIdatCrc[idat + 8] ^= 0x01;
  cases.push_back({"IDAT CRC", badIdatCrc});
  Bytes badAncillaryCrc = InsertChunk(good, idat, "tEXt", {'a', 0, 'b'});
  // The text chunk was inserted at this offset, so the same position now holds its first data
  // byte. An ancillary chunk is ignored for its content, but a wrong CRC in it still makes the
  // file damaged.
  badAncillaryCrc[idat + 8] ^= 0x01;
  cases.push_back({"tEXt CRC", badAncillaryCrc});
  // 8 signature bytes, 8 of length and type, and 4 of the 13 data bytes: the file ends after the
  // width.
  cases.push_back({"cut in IHDR", Bytes(good.begin(), good.begin() + 20)});
  cases.push_back(
      {"cut in IDAT", Bytes(good.begin(), good.begin() + static_cast<long>(idat) + 12)});
  // All pixel data is present here; the missing end chunk alone is enough for a refusal.
  cases.push_back({"no IEND", Bytes(good.begin(), good.begin() + static_cast<long>(iend))});
  cases.push_back({"signature only", Bytes(good.begin(), good.begin() + 8)});
  Bytes noPlte = good;
  const size_t plte = FindChunk(good, "PLTE");
  // Removes the whole chunk: 12 bytes of framing and 8 entries of 3 bytes, 36 in all.
  noPlte.erase(noPlte.begin() + static_cast<long>(plte),
               noPlte.begin() + static_cast<long>(plte) + 12 + 3 * 8);
  cases.push_back({"no PLTE", noPlte});
  // An upper-case first letter marks a chunk as critical in PNG, so a reader that does not know it
  // may not skip it.
  Bytes unknownCritical = InsertChunk(good, idat, "QUUX", {1, 2, 3});
  cases.push_back({"unknown critical chunk", unknownCritical});
  for (const Case& c : cases) {
    const Decoded d = DecodeQuietly(c.file);
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_EQ(d.message, "[" + kPath + "]のPNGデータが壊れています。") << c.what;
    EXPECT_EQ(d.bytes, c.file) << c.what;
  }
}

TEST(DecodePng, RefusesAPictureAbove2GiBBeforeAllocating) {
  // Only the header is real: the size check comes before any row is read.
  struct Case {
    uint32_t width;
    uint32_t height;
    int bitDepth;
  };
  // 50000 * 50000 is 2.5 billion bytes. The second has rows of 2^30 bytes, three of them. The
  // third is one pixel wide, but each row is padded to 4 bytes, so its rows take 4 * 536870912 =
  // 2^31 bytes: a check without the padding would let it through.
  for (const Case& c : {Case{50000, 50000, 8}, Case{2147483647, 3, 4}, Case{1, 536870912, 4}}) {
    PngFixture fixture;
    fixture.width = 1;
    fixture.height = 1;
    fixture.bitDepth = c.bitDepth;
    Bytes file = WritePng(fixture);
    for (int i = 0; i < 4; ++i) {
      // IHDR's data starts at 16, after the signature, length and type: width at 16, height at 20,
      // both big-endian.
      file[16 + i] = static_cast<uint8_t>(c.width >> (24 - 8 * i));
      file[20 + i] = static_cast<uint8_t>(c.height >> (24 - 8 * i));
    }
    // The CRC is made right again, so that the size is refused and not the damage: 4 type bytes
    // from 12 plus 13 data bytes, stored at 29.
    const uLong crc = crc32(0, &file[12], 17);
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    const Decoded d = DecodeQuietly(file);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.message, "[" + kPath + "]の画像が大きすぎます。(" + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + ")");
  }
}

// A header may claim any size: the width is held to 262144 pixels before
// libpng sizes its row buffers, and the rows take memory only as they are
// decoded. Checked in a child process whose address space is held to 256 MiB,
// where an allocation of the claimed size fails and says "too large".
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !QUARVEL_UNDER_ASAN
TEST(DecodePng, ClaimedSizeCostsOnlyWhatIsDecoded) {
  const Bytes plte = {0, 0, 0, 255, 255, 255};
  struct Case {
    uint32_t width;
    uint32_t height;
    std::string message;
  };
  // 100000 x 5000 needs 500 MB, more than the child may have, so reserving it up front would give
  // "too large" instead of "damaged". 262145 is one past the width limit and would fit in memory
  // easily, so only that limit can refuse it.
  const std::vector<Case> cases = {
      {100000, 5000, "[" + kPath + "]のPNGデータが壊れています。"},
      {2147418112, 1, "[" + kPath + "]の画像が大きすぎます。(2147418112x1)"},
      {262145, 1, "[" + kPath + "]の画像が大きすぎます。(262145x1)"},
  };
  for (const Case& c : cases) {
    // 4000 zero bytes are less than one row in every case, and they pack into the tiny file that
    // the next line insists on.
    const Bytes file = HandMadePng(c.width, c.height, 8, plte, Bytes(4000, 0));
    ASSERT_LT(file.size(), 200u);
    // fork copies unwritten stdio buffers, so anything pending would otherwise be printable by
    // both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set after the fork, so the limit binds the child alone and the remaining tests keep their
      // memory.
      const rlimit limit{rlim_t{256} << 20, rlim_t{256} << 20};
      setrlimit(RLIMIT_AS, &limit);
      const Decoded d = DecodeQuietly(file);
      // Leaves without exit handlers or destructors, so the child does not go on as a second test
      // run. Its verdict travels only in the exit status.
      std::_Exit(!d.ok && d.message == c.message ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has not exited normally and counts as a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.width << "x" << c.height;
  }
}
#endif

// A whole run on an indexed PNG writes the same files as on the same picture
// saved as a plain BMP.
TEST(DecodePng, WholeRunMatchesThePlainBitmap) {
  for (int depth : {4, 8}) {
    PngFixture png;
    png.width = 20;
    png.height = 12;
    png.bitDepth = depth;
    // The values stay below 6, so every pixel has a colour among the 8 that both files store.
    png.pixels =
        MakePixels(20, 12, [](int x, int y) { return ((x / 8) * 3 + (y / 4) + x % 2) % 6; });
    BmpFixture bmp;
    bmp.bits = depth;
    bmp.width = 20;
    bmp.height = 12;
    bmp.palette = png.plte;
    bmp.colourCount = static_cast<uint32_t>(png.plte.size());  // entries past it read black
    bmp.pixels = png.pixels;
    // Separate directories let both runs use the base name "pic", so their outputs have the same
    // names and cannot overwrite each other.
    TempDir fromPng, fromBmp;
    WriteBytes(fromPng / "pic.png", WritePng(png));
    WriteBytes(fromBmp / "pic.bmp", BuildBmp(bmp));
    const RunResult a = RunInProcess({"/Fpic.png/LB/LS/CS/PB/PS/CG/V3/N"}, "", fromPng.path);
    const RunResult b = RunInProcess({"/Fpic.bmp/LB/LS/CS/PB/PS/CG/V3/N"}, "", fromBmp.path);
    EXPECT_EQ(a.exitStatus, 0) << a.console;
    EXPECT_EQ(b.exitStatus, 0) << b.console;
    // Compared as raw bytes, so any name or format of the source that leaked into an output would
    // show up as a difference.
    for (const char* out :
         {"pic.cel", "pic.lay", "pic.pal", "pic_c.src", "pic_l.src", "pic_p.src", "pic_cel.bmp"})
      EXPECT_EQ(ReadBytes(fromPng / out), ReadBytes(fromBmp / out)) << depth << " " << out;
  }
}

#else

// Without libpng the signature is still recognised: the user is told that the build lacks PNG
// support, not that the file is no picture.
TEST(DecodePng, NeedsAPngBuild) {
  const Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  const Decoded d = Decode(file);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.message, "[" + kPath + "]を読むにはPNG対応のビルドが必要です。");
}

// Shows up as skipped in the test report, so a build without libpng does not look as if PNG
// decoding had been tested.
TEST(DecodePng, PictureTests) { GTEST_SKIP() << "built without libpng: PNG decoding not tested"; }

#endif

// ---------------------------------------------------------------------------
// BMP Suite files

Bytes CorpusFile(const std::string& name) { return ReadBytes((CorpusDir() / name).string()); }

// Compares the three colour channels only; the reserved byte may differ between files of the same
// picture.
bool SameColour(const PaletteEntry& p, const PaletteEntry& q) {
  return p.blue == q.blue && p.green == q.green && p.red == q.red;
}

// Every pixel and every colour as the program reads them.
void ExpectSamePicture(const Bytes& a, const Bytes& b, const std::string& what) {
  int32_t width = 0, height = 0, otherWidth = 0, otherHeight = 0;
  uint16_t bits = 0, otherBits = 0;
  GetBitmapInfo(a, width, height, bits);
  GetBitmapInfo(b, otherWidth, otherHeight, otherBits);
  // A failed ASSERT leaves this helper, not the test that called it. It keeps the loops below from
  // reading one file with the other's dimensions.
  ASSERT_EQ(width, otherWidth) << what;
  ASSERT_EQ(height, otherHeight) << what;
  ASSERT_EQ(bits, otherBits) << what;
  // Differences are counted and checked once, so a wrong picture gives one failure instead of one
  // for every pixel.
  int differing = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (BmpPixel(a, x, y, false) != BmpPixel(b, x, y, false)) ++differing;
  EXPECT_EQ(differing, 0) << what;
  // Goes through all 2^bits entries, including those no pixel uses; entries past a file's stored
  // count must agree as well.
  for (int i = 0; i < (1 << bits); ++i) {
    EXPECT_TRUE(SameColour(GetPaletteEntry(a, i), GetPaletteEntry(b, i))) << what << " " << i;
  }
}

// Skipping in SetUp keeps the test body from running, so the tests may read corpus files without
// checking for them.
class BmpSuite : public testing::Test {
 protected:
  void SetUp() override {
    if (CorpusDir().empty()) GTEST_SKIP() << "BMP Suite corpus not found";
  }
};

TEST_F(BmpSuite, RleAndTopDownGiveThePlainPicture) {
  // Each encoded file is paired with the plain file that shows the same picture.
  const std::pair<const char*, const char*> pairs[] = {
      {"g/pal4rle.bmp", "g/pal4.bmp"},
      {"g/pal8rle.bmp", "g/pal8.bmp"},
      {"g/pal8topdown.bmp", "g/pal8.bmp"},
  };
  for (const auto& [encoded, plain] : pairs) {
    const Decoded d = Decode(CorpusFile(encoded));
    ASSERT_TRUE(d.ok) << encoded << ": " << d.message;
    ExpectSamePicture(d.bytes, CorpusFile(plain), encoded);
  }
}

// These files keep index 0 for the skipped pixels and shift the picture's
// colours up by one, so the picture is compared colour by colour.
TEST_F(BmpSuite, CutRunsLeaveSkippedPixelsZero) {
  const std::pair<const char*, const char*> pairs[] = {
      {"q/pal4rlecut.bmp", "g/pal4.bmp"},
      {"q/pal8rlecut.bmp", "g/pal8.bmp"},
  };
  for (const auto& [encoded, plain] : pairs) {
    const Decoded d = Decode(CorpusFile(encoded));
    ASSERT_TRUE(d.ok) << encoded << ": " << d.message;
    const Bytes full = CorpusFile(plain);
    int skipped = 0;
    int wrong = 0;
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 127; ++x) {
        // Index 0 stands for a pixel the runs never wrote. For any other index the two files use
        // different numbers for the same colour, so the palette entries are compared, not the
        // indices.
        const uint8_t got = BmpPixel(d.bytes, x, y, false);
        if (got == 0) {
          ++skipped;
        } else if (!SameColour(GetPaletteEntry(d.bytes, got),
                               GetPaletteEntry(full, BmpPixel(full, x, y, false)))) {
          ++wrong;
        }
      }
    }
    // Without this the test would also pass if no pixel had been skipped, and it would then prove
    // nothing about cut runs.
    EXPECT_GT(skipped, 0) << encoded;
    EXPECT_EQ(wrong, 0) << encoded;
  }
}

// Each file must be refused with the run-length message itself, not merely fail for some other
// reason such as its size or colour table.
TEST_F(BmpSuite, BadRunsGiveTheRleMessage) {
  const char* names[] = {"b/badrle.bmp",     "b/badrle4.bmp",   "b/badrle4bis.bmp",
                         "b/badrle4ter.bmp", "b/badrlebis.bmp", "b/badrleter.bmp"};
  for (const char* name : names) {
    const Decoded d = Decode(CorpusFile(name));
    EXPECT_FALSE(d.ok) << name;
    EXPECT_EQ(d.message, RleMessage()) << name;
  }
}

}  // namespace
