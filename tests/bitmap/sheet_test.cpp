/*
 * Checks the code that turns a table of cells into one bitmap sheet, from size arithmetic and
 * header bytes up to whole files on disk. The first tests call the helpers directly with expected
 * values written out by hand. The later ones build a SheetRun, adjust its settings or state, call
 * Write and read the result back from the run's temporary folder. Two kinds of check complement
 * each other there: literal bytes at computed offsets pin the file layout, and ExpectCellsReadBack
 * compares whole pictures pixel by pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bitmap/bitmap_writer.h"
#include "core/bitmap_format.h"
#include "core/bytes.h"
#include "core/records.h"
#include "support/test_support.h"

namespace {

TEST(BitmapFileSize, HeaderPlusStrideTimesHeight) {
  struct Case {
    int64_t width, height;
    int bits;
    int64_t size;
  };
  // The fixed part is 54 header bytes plus four bytes per palette colour: 54 + 4 * 16 = 118 at 4
  // bits, 54 + 4 * 256 = 1078 at 8 bits, and no table at 24 bits. Each row is padded to a multiple
  // of four bytes, so 300 pixels at 4 bits need 150 bytes but take 152. Height 0 leaves just
  // headers and palette.
  const Case cases[] = {
      {256, 16, 4, 118 + 16 * 128}, {256, 16, 8, 1078 + 16 * 256}, {256, 0, 8, 1078},
      {3, 2, 4, 118 + 2 * 4},       {5, 1, 8, 1078 + 8},           {9, 3, 1, 62 + 3 * 4},
      {5, 2, 24, 54 + 2 * 16},      {300, 6, 4, 118 + 6 * 152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.bits));
    EXPECT_EQ(BitmapFileSize(c.width, c.height, c.bits), c.size);
  }
}

TEST(BuildBitmapHeader, FieldsAndPaletteByteForByte) {
  // The 0xAA fill makes a skipped field visible, since a zero field has to be written to read as
  // zero. The four extra bytes stand where pixels would begin.
  std::vector<uint8_t> buffer(118 + 4, 0xAA);
  std::vector<uint8_t> palette(64);
  // Numbering the source bytes from 1 means no input byte is 0, so a zero fourth byte in the
  // output cannot have been copied. Entry 15 starts at source byte 60, which puts 63 in its third
  // place.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i + 1);
  BuildBitmapHeader(buffer.data(), 256, 16, 4, palette.data());
  const std::vector<uint8_t> header = {
      0x42, 0x4D, 0x76, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // BM, 2166, reserved
      0x76, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,              // offset 118, info 40
      0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,              // 256 x 16
      0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,              // planes, bits, compression
      0x00, 0x00, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00,              // image size, 3780
      0xC4, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // 3780, colours used
      0x00, 0x00, 0x00, 0x00,                                      // important colours
  };
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 54), header);
  // Blue, green, red as given, the fourth byte always 0.
  const std::vector<uint8_t> firstEntries = {1, 2, 3, 0, 5, 6, 7, 0};
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 54, buffer.begin() + 62), firstEntries);
  EXPECT_EQ(buffer[54 + 4 * 15 + 2], 63);
  EXPECT_EQ(buffer[54 + 4 * 15 + 3], 0);
  // The pixel bytes behind the header are not touched.
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 118, buffer.end()),
            std::vector<uint8_t>(4, 0xAA));

  // No palette: the table area is left zero.
  std::vector<uint8_t> bare(1078, 0xAA);
  BuildBitmapHeader(bare.data(), 256, 0, 8, nullptr);
  EXPECT_EQ(GetU32LE(&bare[2]), 1078u);
  EXPECT_EQ(GetU32LE(&bare[10]), 1078u);
  EXPECT_EQ(GetU16LE(&bare[28]), 8u);
  EXPECT_EQ(std::vector<uint8_t>(bare.begin() + 54, bare.end()), std::vector<uint8_t>(1024, 0));
}

TEST(PutBitmapHeader, EveryFieldAtItsOffset) {
  BitmapHeaderFields fields;
  fields.fileSize = 0x01020304;
  fields.pixelOffset = 138;
  fields.infoSize = 124;
  fields.width = 300;
  // A negative height marks rows stored from the top down; as a little-endian 32-bit value, -2
  // becomes FE FF FF FF.
  fields.height = -2;
  fields.bits = 8;
  fields.compression = 1;
  fields.imageSize = 0x1234;
  fields.pixelsPerMetre = 2835;
  fields.colourCount = 5;
  std::vector<uint8_t> buffer(58, 0);
  // Only the bytes behind the 54-byte header are marked, so the whole-buffer comparison also
  // catches a write past the end.
  std::fill(buffer.begin() + 54, buffer.end(), 0xAA);
  PutBitmapHeader(buffer.data(), fields);
  const std::vector<uint8_t> expected = {
      0x42, 0x4D, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00,  // BM, size, reserved
      0x8A, 0x00, 0x00, 0x00, 0x7C, 0x00, 0x00, 0x00,              // offset 138, info 124
      0x2C, 0x01, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,              // 300 x -2 (top-down)
      0x01, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00,              // planes, bits, RLE8
      0x34, 0x12, 0x00, 0x00, 0x13, 0x0B, 0x00, 0x00,              // image size, 2835
      0x13, 0x0B, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,              // 2835, colours used
      0x00, 0x00, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0xAA,              // important, not written past
  };
  EXPECT_EQ(buffer, expected);
}

TEST(CellSheetPath, LastDotBecomesUnderscore) {
  // The last dot is looked for in the whole path, so a dot in a folder name is replaced when the
  // file name has none. A dot at the very start stays, and .bmp is simply appended.
  const std::pair<std::string, std::string> cases[] = {
      {"tiles.cel", "tiles_cel.bmp"},       {"tiles", "tiles.bmp"},
      {"map.v2/tiles", "map_v2/tiles.bmp"}, {".cel", ".cel.bmp"},
      {"a.b.cel", "a.b_cel.bmp"},           {"out/pic.cel", "out/pic_cel.bmp"},
  };
  for (const auto& [cell, sheet] : cases) EXPECT_EQ(CellSheetPath(cell), sheet) << cell;
}

// A run's state built by hand: the image (for depth and palette) and a cell
// table whose every byte differs from its neighbours.
struct SheetRun {
  TempDir dir;
  Settings settings;
  RunState state;
  std::string cellPath;
  std::string sheetPath;

  SheetRun(int imageBits, bool bankedCells, int32_t cellWidth, int32_t cellHeight, int32_t count) {
    BmpFixture fixture;
    fixture.bits = imageBits;
    state.picture = PictureOf(BuildBmp(fixture));
    settings.bankedCells = bankedCells;
    settings.cellWidth = cellWidth;
    settings.cellHeight = cellHeight;
    // Cells hold two pixels a byte for a 4-bit image and also for banked cells of an 8-bit image.
    // CellPixel repeats this condition and must stay in step with it.
    const bool packed = imageBits == 4 || bankedCells;
    // Halving is exact only for even widths. The packed runs here use widths 8, 12 and 300; the
    // odd width 5 appears only with one byte per pixel.
    state.cellRowBytes = packed ? cellWidth / 2 : cellWidth;
    state.cellBytes = state.cellRowBytes * cellHeight;
    state.cellCount = count;
    state.cellTable.resize(static_cast<size_t>(count) * static_cast<size_t>(state.cellBytes));
    // Because 37 is odd, 256 successive bytes take 256 different values, so a shifted or swapped
    // byte shows up in the comparison.
    for (size_t i = 0; i < state.cellTable.size(); ++i)
      state.cellTable[i] = static_cast<uint8_t>(i * 37 + 11);
    cellPath = dir / "tiles.cel";
    sheetPath = dir / "tiles_cel.bmp";
  }

  uint8_t* CellRow(int32_t cell, int32_t row) {
    // The pointer leads into the table itself, so tests can overwrite a row before Write. Resizing
    // the table may invalidate it.
    return &state.cellTable[static_cast<size_t>(cell * state.cellBytes + row * state.cellRowBytes)];
  }

  // Settings and state are read at the time of the call, so a test may change them after
  // construction, or between two calls as the bank test does.
  int32_t Write() { return WriteCellSheetBitmap(cellPath, state.cellCount, settings, state); }
};

// Pixel x of a cell row in the table: two a byte, the left one in bits 0-3.
uint8_t CellPixel(const SheetRun& run, int32_t cell, int32_t row, int32_t x) {
  const bool packed = run.state.picture.bits == 4 || run.settings.bankedCells;
  // For packed cells x / 2 picks the byte and the parity of x picks the half. With row bytes 0x21,
  // 0x43, 0x65, pixel 5 lies in byte 2, in the upper half, and is 6.
  const size_t at = static_cast<size_t>(cell * run.state.cellBytes + row * run.state.cellRowBytes +
                                        (packed ? x / 2 : x));
  const uint8_t byte = run.state.cellTable[at];
  if (!packed) return byte;
  return x % 2 == 0 ? static_cast<uint8_t>(byte & 0x0F) : static_cast<uint8_t>(byte >> 4);
}

// Reads the sheet back as an image: every cell where its band and column put
// it, in its stored orientation, and colour 0 wherever no cell lies.
void ExpectCellsReadBack(const SheetRun& run, const std::vector<uint8_t>& sheet, int32_t perBand) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(sheet, width, height, bits);
  const int32_t w = run.settings.cellWidth;
  const int32_t h = run.settings.cellHeight;
  std::vector<uint8_t> expected(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // Cells run left to right, then down by bands. With 32 cells of 8x8 a band and a width of 256,
  // cell 33 is in band 1, column 1, so its top left pixel is (8, 8), index 8 * 256 + 8 = 2056. The
  // expected value carries no bank offset, so this helper suits only sheets drawn in bank 0.
  for (int32_t j = 0; j < run.state.cellCount; ++j)
    for (int32_t k = 0; k < h; ++k)
      for (int32_t x = 0; x < w; ++x)
        expected[static_cast<size_t>((j / perBand * h + k) * width + j % perBand * w + x)] =
            CellPixel(run, j, k, x);
  // The counter rises only on a differing pixel, because it stands behind the comparison. The
  // first five are reported by position; the rest are just counted, so one misplaced cell does not
  // flood the log.
  int mismatches = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (BmpPixel(sheet, x, y, false) != expected[static_cast<size_t>(y * width + x)] &&
          ++mismatches <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
  EXPECT_EQ(mismatches, 0);
}

TEST(WriteCellSheetBitmap, FortyCellsFromA4BitImage) {
  SheetRun run(4, false, 8, 8, 40);
  // The table keeps the left pixel in the low half of a byte, whereas a 4-bit bitmap keeps it in
  // the high half. Each byte therefore reaches the file with its halves exchanged: 0x21 becomes
  // 0x12.
  const uint8_t first[] = {0x21, 0x43, 0x65, 0x87};
  const uint8_t band2[] = {0x10, 0x32, 0x54, 0x76};
  std::copy(std::begin(first), std::end(first), run.CellRow(0, 0));
  std::copy(std::begin(band2), std::end(band2), run.CellRow(32, 0));
  ASSERT_EQ(run.Write(), 0);
  const std::vector<uint8_t> sheet = ReadBytes(run.sheetPath);
  // The size is asserted rather than expected, since the lines below index into the sheet and must
  // not run on a shorter one.
  ASSERT_EQ(sheet.size(), 118u + 16u * 128u);
  EXPECT_EQ(GetU32LE(&sheet[10]), 118u);
  EXPECT_EQ(GetI32LE(&sheet[18]), 256);
  EXPECT_EQ(GetI32LE(&sheet[22]), 16);
  EXPECT_EQ(GetU16LE(&sheet[28]), 4u);
  // Top rows: cell 0 in file row 15, cell 32 in file row 7, halves exchanged.
  const std::vector<uint8_t> cell0 = {0x12, 0x34, 0x56, 0x78};
  // Cells 32 to 39 fill 8 * 8 = 64 pixels of the second band, or 32 bytes a row, which is why the
  // blank area checked below starts at byte 32.
  const std::vector<uint8_t> cell32 = {0x01, 0x23, 0x45, 0x67};
  EXPECT_EQ(std::vector<uint8_t>(&sheet[118 + 15 * 128], &sheet[118 + 15 * 128 + 4]), cell0);
  EXPECT_EQ(std::vector<uint8_t>(&sheet[118 + 7 * 128], &sheet[118 + 7 * 128 + 4]), cell32);
  // The right 192 pixels of the second band are colour 0.
  for (int row = 0; row < 8; ++row)
    for (int b = 32; b < 128; ++b) ASSERT_EQ(sheet[static_cast<size_t>(118 + row * 128 + b)], 0);
  ExpectCellsReadBack(run, sheet, 32);
}

TEST(WriteCellSheetBitmap, FortyCellsFromAn8BitImage) {
  SheetRun run(8, false, 8, 8, 40);
  ASSERT_EQ(run.Write(), 0);
  const std::vector<uint8_t> sheet = ReadBytes(run.sheetPath);
  ASSERT_EQ(sheet.size(), 1078u + 16u * 256u);
  EXPECT_EQ(GetU32LE(&sheet[10]), 1078u);
  for (int32_t j = 0; j < 40; ++j) {
    SCOPED_TRACE(j);
    // File rows run bottom to top, so the top line of band 0 is row 15 and that of band 1 is row
    // 7. Cell 33 thus starts at 1078 + 7 * 256 + 8 = 2878.
    const size_t at = static_cast<size_t>(1078 + (15 - 8 * (j / 32)) * 256 + (j % 32) * 8);
    EXPECT_EQ(std::vector<uint8_t>(&sheet[at], &sheet[at + 8]),
              std::vector<uint8_t>(run.CellRow(j, 0), run.CellRow(j, 0) + 8));
  }
  ExpectCellsReadBack(run, sheet, 32);
}

TEST(WriteCellSheetBitmap, GeometryForEveryCellWidth) {
  struct Case {
    int bits;
    int32_t cellWidth, cellHeight, count;
    int32_t perBand, width, height;
    size_t size;
  };
  // A band holds 256 / cellWidth cells, rounded down but at least one, and the sheet is 256 pixels
  // wide unless a single cell is wider. Bands are rounded up: 40 cells of 16x16 at 16 a band need
  // three, giving height 48.
  const Case cases[] = {
      {4, 8, 8, 32, 32, 256, 8, 118 + 8 * 128},    // one full band
      {4, 8, 8, 33, 32, 256, 16, 118 + 16 * 128},  // one more cell opens a band
      {8, 16, 16, 40, 16, 256, 48, 1078 + 48 * 256},
      {4, 8, 8, 0, 32, 256, 0, 118},  // only headers and palette
      {8, 8, 8, 0, 32, 256, 0, 1078},
      {8, 12, 8, 22, 21, 256, 16, 1078 + 16 * 256},  // 252 pixels used of 256
      {4, 12, 8, 22, 21, 256, 16, 118 + 16 * 128},
      {8, 300, 4, 3, 1, 300, 12, 1078 + 12 * 300},  // wider than 256: one a band
      {4, 300, 2, 3, 1, 300, 6, 118 + 6 * 152},
      {8, 200, 2, 2, 1, 256, 4, 1078 + 4 * 256},
      {8, 5, 3, 60, 51, 256, 6, 1078 + 6 * 256},  // odd width, 8-bit cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.cellWidth) + "x" +
                 std::to_string(c.cellHeight) + ", " + std::to_string(c.count) + " cells");
    SheetRun run(c.bits, false, c.cellWidth, c.cellHeight, c.count);
    ASSERT_EQ(run.Write(), 0);
    const std::vector<uint8_t> sheet = ReadBytes(run.sheetPath);
    EXPECT_EQ(sheet.size(), c.size);
    EXPECT_EQ(GetU32LE(&sheet[2]), c.size);
    EXPECT_EQ(GetI32LE(&sheet[18]), c.width);
    EXPECT_EQ(GetI32LE(&sheet[22]), c.height);
    ExpectCellsReadBack(run, sheet, c.perBand);
  }
}

TEST(WriteCellSheetBitmap, BankModeDrawsEach4BitPixelAsOneByte) {
  // The image is 8-bit but the cells are packed, so an 8x8 cell takes 32 bytes in the table and 64
  // in the sheet.
  SheetRun run(8, true, 8, 8, 40);
  const uint8_t row[] = {0x21, 0x43, 0x65, 0x87};
  std::copy(std::begin(row), std::end(row), run.CellRow(33, 0));
  ASSERT_EQ(run.Write(), 0);
  const std::vector<uint8_t> sheet = ReadBytes(run.sheetPath);
  ASSERT_EQ(sheet.size(), 1078u + 16u * 256u);
  EXPECT_EQ(GetU16LE(&sheet[28]), 8u);
  const size_t at = 1078 + 7 * 256 + 8;  // cell 33: second band, second column
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(std::vector<uint8_t>(&sheet[at], &sheet[at + 8]), pixels);
  ExpectCellsReadBack(run, sheet, 32);
}

// Per-cell banks: each cell in the bank the conversion noted for it; a cell
// no position showed (-1) or past the notes stays in bank 0.
TEST(WriteCellSheetBitmap, PerCellBanksDrawEachCellInItsBank) {
  SheetRun run(8, true, 8, 8, 4);
  run.settings.bankOfEachCell = true;
  // The bank forms the upper half of each sheet byte: pixel 1 in bank 3 is 3 * 16 + 1 = 0x31. Cell
  // 1 covers the -1 note and cell 3 the list that ends too soon; both keep the bare pixel values.
  run.state.cellBanks = {3, -1, 15};  // cell 3 has no note
  const uint8_t row[] = {0x10, 0x32, 0x54, 0x76};
  for (int32_t cell = 0; cell < 4; ++cell)
    std::copy(std::begin(row), std::end(row), run.CellRow(cell, 0));
  ASSERT_EQ(run.Write(), 0);
  const std::vector<uint8_t> sheet = ReadBytes(run.sheetPath);
  ASSERT_EQ(sheet.size(), 1078u + 8u * 256u);
  const size_t top = 1078 + 7 * 256;  // the top row of the one band
  const std::vector<std::vector<uint8_t>> expected = {
      {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},
      {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},
  };
  for (size_t cell = 0; cell < expected.size(); ++cell)
    EXPECT_EQ(std::vector<uint8_t>(&sheet[top + 8 * cell], &sheet[top + 8 * cell + 8]),
              expected[cell])
        << "cell " << cell;
  // Without per-cell banks the same notes are ignored: bank 0 throughout.
  run.settings.bankOfEachCell = false;
  ASSERT_EQ(run.Write(), 0);
  // Byte 16 of the top row is the first pixel of cell 2, which was 0xF0 in the first sheet, so a
  // zero here proves that the second call rewrote it without the bank.
  EXPECT_EQ(ReadBytes(run.sheetPath)[top + 16], 0x00);
}

TEST(WriteCellSheetBitmap, PaletteIsTheInputsWhateverZeroBlackSays) {
  SheetRun run(8, false, 8, 8, 1);
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.headerSize = 124;  // the table starts at byte 138
  fixture.colourCount = 200;
  for (int i = 0; i < 200; ++i)
    fixture.palette.push_back({static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i), 0x80});
  // Swapping the picture after construction keeps the cell sizes valid because the depth is still
  // 8 bits.
  run.state.picture = PictureOf(BuildBmp(fixture));
  run.settings.paletteZeroBlack = true;
  ASSERT_EQ(run.Write(), 0);
  const std::vector<uint8_t> sheet = ReadBytes(run.sheetPath);
  ASSERT_GE(sheet.size(), 1078u);
  // Entry 0 is deliberately not black, so it would change if paletteZeroBlack had any effect on
  // the sheet.
  const std::vector<uint8_t> first = {0xFF, 0x00, 0x80, 0x00, 0xFE, 0x01, 0x80, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(&sheet[54], &sheet[62]), first);
  // Entry 199 is 255 - 199 = 56 (0x38) and 199 (0xC7). The 56 entries after it make up the 224
  // zero bytes checked last.
  const std::vector<uint8_t> last = {0x38, 0xC7, 0x80, 0x00};  // entry 199
  EXPECT_EQ(std::vector<uint8_t>(&sheet[54 + 4 * 199], &sheet[54 + 4 * 200]), last);
  // Entries past the colour count are black.
  EXPECT_EQ(std::vector<uint8_t>(&sheet[54 + 4 * 200], &sheet[1078]), std::vector<uint8_t>(224, 0));
}

TEST(WriteCellSheetBitmap, ReplacesAnExistingFileWithoutAQuestion) {
  SheetRun run(4, false, 8, 8, 2);
  run.settings.confirmOverwrite = true;
  WriteText(run.sheetPath, "old");
  ASSERT_EQ(run.Write(), 0);
  // Two cells still make a full band 256 pixels wide, hence eight rows of 128 bytes in place of
  // the three old ones.
  EXPECT_EQ(ReadBytes(run.sheetPath).size(), 118u + 8u * 128u);
}

TEST(WriteCellSheetBitmap, FailuresAreMinusOne) {
  {
    SCOPED_TRACE("the sheet's name is a folder");
    SheetRun run(4, false, 8, 8, 2);
    std::filesystem::create_directory(run.sheetPath);
    EXPECT_EQ(run.Write(), -1);
    EXPECT_TRUE(std::filesystem::is_directory(run.sheetPath));
    // The folder listing also shows that the failed write left no other file behind.
    EXPECT_EQ(ListFolder(run.dir.path), std::vector<std::string>{"tiles_cel.bmp"});
  }
  {
    SCOPED_TRACE("the folder is missing");
    SheetRun run(4, false, 8, 8, 2);
    run.cellPath = run.dir / "missing/tiles.cel";
    EXPECT_EQ(run.Write(), -1);
  }
  {
    SCOPED_TRACE("a sheet above 2147483647 bytes is never allocated");
    // Starting from zero cells keeps the fixture from building a huge table; the count is raised
    // only afterwards. At 32 cells a band, 2147483647 cells need 67108864 bands of 8 * 256 bytes,
    // about 137 billion bytes. The second attempt reaches the limit through the cell height
    // instead.
    SheetRun run(8, false, 8, 8, 0);
    run.state.cellCount = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(run.Write(), -1);
    run.state.cellCount = 1;
    run.settings.cellHeight = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(run.Write(), -1);
    EXPECT_TRUE(ListFolder(run.dir.path).empty());
  }
  {
    SCOPED_TRACE("a cell table shorter than its count");
    SheetRun run(8, false, 8, 8, 3);
    // Three cells of 64 bytes need 192, but 138 remain: two whole cells and ten bytes of the
    // third. The call has to fail without leaving a partial sheet.
    run.state.cellTable.resize(2 * 64 + 10);
    EXPECT_EQ(run.Write(), -1);
    EXPECT_FALSE(FileExists(run.sheetPath));
  }
}

}  // namespace
