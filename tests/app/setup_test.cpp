/*
 * Pins down what RunSetup refuses, in which order, and what it leaves in Settings and RunState
 * when it succeeds. Most tests write a small BMP into a temporary folder, adjust the settings, run
 * once, and compare either the derived sizes or the exact text that FailureText returns. Settings
 * is output as well as input: group sizes, region and default file names are filled in there,
 * while the picture, the buffers and the cell counts land in RunState. Table-driven tests
 * therefore build a new Settings and RunState for each row. MakeOutputName is tested directly, and
 * the last test calls the loader and IndexPictureByColour itself instead of going through
 * RunSetup.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "bitmap/bitmap_reader.h"
#include "bitmap/picture_file.h"
#include "output/file_access.h"
#include "support/test_support.h"

namespace {

// The last dot anywhere in the string starts the part that is cut, even when it sits in a folder
// name: "dir/x.y/pic" loses ".y/pic". A dot at index 1 does not count, so "a.bmp" keeps its ending
// and becomes "a.bmp.cel", while "ab.bmp", with the dot at index 2, becomes "ab.cel".
TEST(MakeOutputName, ReplacesTheLastExtensionAcrossTheWholePath) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"pic.bmp", "pic.cel"},       {"a.b.bmp", "a.b.cel"},    {"a.bmp", "a.bmp.cel"},
      {"pic", "pic.cel"},           {"set.2\\pic", "set.cel"}, {"", ".cel"},
      {"dir/x.y/pic", "dir/x.cel"}, {"ab.bmp", "ab.cel"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeOutputName(c.source, ".cel"), c.expected) << c.source;
}

// A 4-bit 16x8 picture with two different cells, written into a fresh folder.
struct SetupFixture : ::testing::Test {
  // Must stay declared above input, whose initialiser uses it; members are initialised in
  // declaration order.
  TempDir dir;
  std::string input = dir / "pic.bmp";
  Settings settings;
  RunState state;

  void SetUp() override {
    BmpFixture fixture;
    fixture.width = 16;
    fixture.height = 8;
    // Columns 0 to 7 hold index 1 and columns 8 to 15 hold index 2, so the default 8x8 cells split
    // the picture into two that differ.
    fixture.pixels = MakePixels(16, 8, [](int x, int) { return x < 8 ? 1 : 2; });
    WriteBytes(input, BuildBmp(fixture));
    settings.inputPath = input;
  }

  // Runs setup expecting failure and returns its text. EXPECT_FALSE is needed here because the
  // fatal ASSERT macros only compile in functions returning void; an unexpected success is still
  // recorded, and the text comparison runs as well.
  std::string Refusal() {
    EXPECT_FALSE(RunSetup(settings, state));
    return FailureText(state.diagnostics);
  }
};

TEST_F(SetupFixture, OptionRefusalsComeInOrderBeforeTheInputIsOpened) {
  // Each row changes the defaults; the input path points at a missing file, so
  // a refusal that came after the load would say so instead.
  const struct {
    std::function<void(Settings&)> change;
    const char* message;
  } cases[] = {
      {[](Settings& s) { s.inputPath.clear(); },
       "ファイル名が指定されていません。処理を中止します。"},
      {[](Settings& s) { s.cellMode = CellMode::Reference; },
       "参照セルファイル名を指定してください。"},
      {[](Settings& s) { s.cellMode = CellMode::Append; },
       "参照セルファイル名を指定してください。"},
      {[](Settings& s) {
         s.flipMode = FlipMode::Vertical;
         s.layoutWide = false;
       },
       "フリップ有効時、8bitのレイアウトは作成できません。"},
      {[](Settings& s) {
         s.flipMode = FlipMode::Both;
         s.noMerge = true;
       },
       "フリップと無圧縮の同時指定はできません。"},
      {[](Settings& s) {
         s.entryBank = 1;
         s.layoutWide = false;
       },
       "パレットバンク設定時は、8bitのレイアウトを指定できません。"},
      {[](Settings& s) { s.groupWidth = 12; },
       "グループサイズの値がセルの大きさで割り切れません。"},
      {[](Settings& s) {
         s.cellWidth = 16;
         s.cellHeight = 16;
         // 24 exceeds the cell height of 16 and leaves a remainder of 8, so raising the group to
         // the cell size does not apply and the run is refused.
         s.groupHeight = 24;
       },
       "グループサイズの値がセルの大きさで割り切れません。"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.inputPath = dir / "missing.bmp";
    // Applied after the path is set, otherwise the first row could not clear it.
    c.change(s);
    RunState st;
    EXPECT_FALSE(RunSetup(s, st));
    EXPECT_EQ(FailureText(st.diagnostics), c.message);
    // A null top shows that no picture was loaded by the time the option was refused.
    EXPECT_EQ(st.picture.top, nullptr);
  }
}

TEST_F(SetupFixture, GroupsAreRaisedToTheCellSize) {
  settings.cellWidth = 16;
  settings.cellHeight = 8;
  settings.groupWidth = 4;
  settings.groupHeight = 4;
  ASSERT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  // The corrected values are written back into the caller's settings: width goes from 4 to 16 and
  // height from 4 to 8.
  EXPECT_EQ(settings.groupWidth, 16);
  EXPECT_EQ(settings.groupHeight, 8);
}

TEST_F(SetupFixture, DefaultNamesOnlyForEnabledOutputs) {
  settings.writeLayout = true;
  settings.writePaletteSource = true;
  settings.cellSourcePath = "";
  ASSERT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  // The cell path is filled in although this test turns on no switch for it, unlike the layout and
  // palette source paths.
  EXPECT_EQ(settings.cellPath, dir / "pic.cel");
  EXPECT_EQ(settings.layoutPath, dir / "pic.lay");
  // The palette source name gets "_p" before its extension, so it is not simply the input name
  // with a new ending.
  EXPECT_EQ(settings.paletteSourcePath, dir / "pic_p.src");
  EXPECT_EQ(settings.palettePath, "");
  EXPECT_EQ(settings.cellSourcePath, "");
  EXPECT_EQ(settings.layoutSourcePath, "");
}

TEST_F(SetupFixture, ValidRunIsSizedFromImageAndRegion) {
  ASSERT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  EXPECT_EQ(state.picture.width, 16);
  EXPECT_EQ(state.picture.height, 8);
  EXPECT_EQ(state.picture.bits, 4);
  // The region was not set by the test; setup replaced it with the size of the whole picture.
  EXPECT_EQ(settings.regionWidth, 16);
  EXPECT_EQ(settings.regionHeight, 8);
  // Two 4-bit pixels share a byte, so an 8x8 cell takes 8 * 8 / 2 = 32 bytes and one of its rows 8
  // / 2 = 4.
  EXPECT_EQ(state.cellBytes, 32);
  EXPECT_EQ(state.cellRowBytes, 4);
  // A 16-byte header followed by one 2-byte entry for each of the two cell positions, 20 bytes in
  // all.
  EXPECT_EQ(state.layout.size(), 16u + 2 * 2);
  // Room for every position; no cell is held yet.
  EXPECT_EQ(state.cellTable.capacity(), 2u * 32);
  EXPECT_EQ(state.cellTable.size(), 0u);
  EXPECT_EQ(state.cellCount, 0);
}

TEST_F(SetupFixture, LayoutCountsTheImageAndTableTheRegion) {
  // 8-bit 100x20 image, region 16x8 at (8,8), 8x8 cells, blank first cell, 8-bit entries
  // without header: layout 13 x 3 entries of one byte, table (2 + 1) cells of 64 bytes.
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 100;
  fixture.height = 20;
  WriteBytes(input, BuildBmp(fixture));
  settings.regionX = 8;
  settings.regionY = 8;
  settings.regionWidth = 16;
  settings.regionHeight = 8;
  settings.blankFirstCell = true;
  settings.layoutWide = false;
  settings.layoutHeader = false;
  ASSERT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  // 100 / 8 and 20 / 8 are rounded up, so a cell only partly covered at the right or bottom edge
  // still gets an entry. The smaller region has no effect on this size.
  EXPECT_EQ(state.layout.size(), 13u * 3);
  EXPECT_EQ(state.cellTable.capacity(), 3u * 64);
  EXPECT_EQ(state.cellTable.size(), 64u) << "the blank cell, all zeros";
  EXPECT_EQ(std::count(state.cellTable.begin(), state.cellTable.end(), 0), 64);
  // The blank cell counts as held from the start, before any picture cell is added.
  EXPECT_EQ(state.cellCount, 1);
  EXPECT_EQ(state.cellBytes, 64);
}

TEST_F(SetupFixture, InputImageRefusalsInOrder) {
  BmpFixture base;
  base.width = 16;
  base.height = 8;
  const auto path = [&](const std::string& name) { return dir / name; };
  // Builds an 8-bit BMP whose header still claims the full width and height while the file stops
  // after size bytes. The caller below passes 132149, one byte less than 1078 + 256 * 512 =
  // 132150.
  const auto CutEightBit = [&](int32_t width, int32_t height, size_t size) {
    BmpFixture s = base;
    s.bits = 8;
    s.width = width;
    s.height = height;
    s.truncateTo = size;
    return BuildBmp(s);
  };
  const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    std::function<void(Settings&)> change;
    std::string message;
  } cases[] = {
      {"short.bmp", [&] { return std::vector<uint8_t>(53, 'B'); }, nullptr,
       "[" + path("short.bmp") + "]はBMPファイルでもPNGファイルでもありません。"},
      {"png.bmp",
       [&] {
         auto f = BuildBmp(base);
         // 0x89 is the first byte of the PNG signature, but the second byte is still the 'M' of
         // "BM", so the file matches neither format. One matching byte must not be enough to take
         // it for a PNG.
         f[0] = 0x89;
         return f;
       },
       nullptr, "[" + path("png.bmp") + "]はBMPファイルでもPNGファイルでもありません。"},
      {"core.bmp",
       [&] {
         BmpFixture s = base;
         s.headerSize = 12;
         return BuildBmp(s);
       },
       nullptr, "[" + path("core.bmp") + "]は対応していないBMP形式です。(header=12)"},
      // The header size is a signed field: 2^31 reads as -2^31.
      {"huge-header.bmp",
       [&] {
         auto f = BuildBmp(base);
         // Bytes 14 to 17 are the header size, little-endian, directly after the 14-byte file
         // header.
         f[14] = 0, f[15] = 0, f[16] = 0, f[17] = 0x80;
         return f;
       },
       nullptr,
       "[" + path("huge-header.bmp") + "]は対応していないBMP形式です。(header=-2147483648)"},
      // Sizes no reading makes sense of, each named.
      {"minus-width.bmp",
       [&] {
         auto f = BuildBmp(base);
         // Bytes 18 to 21 are the width, little-endian: 0xFFFFFFF0 read as a signed number.
         f[18] = 0xF0, f[19] = 0xFF, f[20] = 0xFF, f[21] = 0xFF;  // -16
         return f;
       },
       nullptr, "[" + path("minus-width.bmp") + "]の幅または高さが負の値です。(-16x8)"},
      {"min-height.bmp",
       [&] {
         auto f = BuildBmp(base);
         // The height field becomes 0x80000000. A negative height normally marks a top-down
         // picture, but -2^31 has no positive counterpart in 32 bits, so it is refused as a
         // negative size instead of being negated.
         f[22] = 0, f[23] = 0, f[24] = 0, f[25] = 0x80;
         return f;
       },
       nullptr, "[" + path("min-height.bmp") + "]の幅または高さが負の値です。(16x-2147483648)"},
      {"topdown-rle.bmp",
       [&] {
         BmpFixture s = base;
         // Compression 2 is the 4-bit run-length form and matches the depth of this picture, which
         // leaves the negative height as the reason for refusal.
         s.compression = 2;
         s.height = -8;
         s.pixels = std::vector<uint8_t>(16 * 8, 0);
         return BuildBmp(s);
       },
       nullptr,
       "[" + path("topdown-rle.bmp") +
           "]は上から下へのRLE圧縮BMPです。RLEは下から上の形式のみ有効です。"},
      {"rgb.bmp",
       [&] {
         BmpFixture s = base;
         // The figure in the message is two to the power of the depth: 2^24 = 16777216 here and
         // 2^1 = 2 in the next row.
         s.bits = 24;
         return BuildBmp(s);
       },
       nullptr, "元ファイルの色数は１６色か２５６色のみ有効です。(colors=16777216)"},
      {"mono.bmp",
       [&] {
         BmpFixture s = base;
         s.bits = 1;
         return BuildBmp(s);
       },
       nullptr, "元ファイルの色数は１６色か２５６色のみ有効です。(colors=2)"},
      {"rgba.bmp",
       [&] {
         BmpFixture s = base;
         s.bits = 32;
         return BuildBmp(s);
       },
       nullptr, "元ファイルの色数は１６色か２５６色のみ有効です。(colors=1)"},
      {"fields.bmp",
       [&] {
         BmpFixture s = base;
         s.compression = 3;
         return BuildBmp(s);
       },
       nullptr,
       "[" + path("fields.bmp") + "]は圧縮されたBMPです。非圧縮のBMPのみ有効です。(compression=3)"},
      // Run-length data only with its own depth.
      {"rle8of4.bmp",
       [&] {
         BmpFixture s = base;
         // Compression 1 is the 8-bit run-length form, while the base picture has 4 bits per
         // pixel.
         s.compression = 1;
         return BuildBmp(s);
       },
       nullptr,
       "[" + path("rle8of4.bmp") +
           "]は圧縮されたBMPです。非圧縮のBMPのみ有効です。(compression=1)"},
      {"wide.bmp", [&] { return BuildBmp(base); },
       [](Settings& s) {
         s.regionX = 0;
         s.regionY = 0;
         // One pixel wider than the picture. The width is compared on its own, not together with
         // the start position.
         s.regionWidth = 17;
         s.regionHeight = 8;
       },
       "対象範囲が元データのサイズを越えています(0,0(17x8))\n"},
      {"corner.bmp", [&] { return BuildBmp(base); },
       [](Settings& s) {
         // The start may lie at most on the right edge, x = 16; 17 is one past it, although the
         // width of 8 would be acceptable.
         s.regionX = 17;
         s.regionY = 0;
         s.regionWidth = 8;
         s.regionHeight = 8;
       },
       "対象範囲が元データのサイズを越えています(17,0(8x8))\n"},
      {"empty.bmp",
       [&] {
         BmpFixture s = base;
         s.width = 0;
         return BuildBmp(s);
       },
       nullptr, "元ファイルの幅または高さが0です。"},
      // 16x8 4-bit: pixels from 118, stride 8; the last row needs 118 + 7*8 + 8 = 182 bytes.
      {"cut.bmp",
       [&] {
         BmpFixture s = base;
         // One byte short of the need. The pixel start of 118 is 14 + 40 bytes of headers plus 16
         // colours of 4 bytes.
         s.truncateTo = 181;
         return BuildBmp(s);
       },
       nullptr, "[" + path("cut.bmp") + "]のデータが不足しています。(size=181,need=182)"},
      // A colour table that runs past the end of the file.
      {"pal.bmp",
       [&] {
         BmpFixture s = base;
         s.bits = 8;
         s.width = 4;
         s.height = 1;
         // The cut falls inside the colour table, which runs from byte 54 to 1078. The need of
         // 1082 adds the single 4-byte pixel row.
         s.truncateTo = 300;
         return BuildBmp(s);
       },
       nullptr, "[" + path("pal.bmp") + "]のデータが不足しています。(size=300,need=1082)"},
      // The same with the pixels said to start inside the header: the table decides.
      {"pal2.bmp",
       [&] {
         BmpFixture s = base;
         s.bits = 8;
         s.width = 4;
         s.height = 1;
         s.truncateTo = 300;
         auto f = BuildBmp(s);
         // Bytes 10 and 11 are the low half of the pixel offset, lowered from 1078 to 60. The
         // pixels alone would then end at 64, well within the 300 bytes, so only the end of the
         // table at 1078 can cause the refusal.
         f[10] = 60;
         f[11] = 0;
         return f;
       },
       nullptr, "[" + path("pal2.bmp") + "]のデータが不足しています。(size=300,need=1078)"},
      // Files big enough to be mapped, not read: the same refusals, the same figures.
      // 512x256 8-bit: pixels from 14 + 40 + 1024 = 1078, 256 rows of 512 bytes.
      {"bigcut.bmp", [&] { return CutEightBit(512, 256, 132149); }, nullptr,
       "[" + path("bigcut.bmp") + "]のデータが不足しています。(size=132149,need=132150)"},
      {"big.gif", [&] { return std::vector<uint8_t>(200000, 'G'); }, nullptr,
       "[" + path("big.gif") + "]はBMPファイルでもPNGファイルでもありません。"},
      {"empty.bmp", [&] { return std::vector<uint8_t>{}; }, nullptr,
       "[" + path("empty.bmp") + "]はBMPファイルでもPNGファイルでもありません。"},
      {"bank.bmp", [&] { return BuildBmp(base); }, [](Settings& s) { s.bankedCells = true; },
       "パレットバンクモードは２５６色のみ有効です。"},
      {"odd.bmp", [&] { return BuildBmp(base); },
       [](Settings& s) {
         s.cellWidth = 3;
         s.cellHeight = 5;
         // The group equals the cell so that the divisibility check passes and the odd width is
         // what gets refused. At two pixels per byte, a row of 3 would end in the middle of a
         // byte.
         s.groupWidth = 3;
         s.groupHeight = 5;
       },
       "１６色セルの幅は偶数で指定してください。(cell=3x5)"},
  };
  for (const auto& c : cases) {
    // Written immediately before its own run, because two rows share the name "empty.bmp" with
    // different contents.
    WriteBytes(path(c.name), c.file());
    Settings s;
    s.inputPath = path(c.name);
    // Rows without a change hold an empty std::function, and calling one would throw
    // std::bad_function_call.
    if (c.change) c.change(s);
    RunState st;
    EXPECT_FALSE(RunSetup(s, st)) << c.name;
    EXPECT_EQ(FailureText(st.diagnostics), c.message) << c.name;
  }
}

TEST_F(SetupFixture, MissingInputAndPercentInItsName) {
  // The "%s" has to come out unchanged. It would not if the finished message, or the name in it,
  // were ever used as a printf-style format.
  settings.inputPath = dir / "100%s.bmp";
  EXPECT_EQ(Refusal(), "[" + (dir / "100%s.bmp") + "]の読み込みに失敗しました。");
}

TEST_F(SetupFixture, RegionMayRunPastTheImageEdges) {
  // Start and size are each checked against the picture, not their sum: x = 16 and width 16 both
  // equal the limit of 16 and pass, although the region lies wholly outside the picture.
  settings.regionX = 16;  // at the right edge: accepted, every pixel reads 0
  settings.regionY = 8;
  settings.regionWidth = 16;
  settings.regionHeight = 8;
  EXPECT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
}

TEST_F(SetupFixture, OddWidthIsFineForEightBitCells) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 9;
  fixture.height = 3;
  WriteBytes(input, BuildBmp(fixture));
  settings.cellWidth = 3;
  settings.cellHeight = 3;
  settings.groupWidth = 3;
  settings.groupHeight = 3;
  ASSERT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  // At one byte per pixel a row of 3 ends on a byte boundary, so the even-width rule for 4-bit
  // cells does not apply: 3 * 3 = 9 bytes.
  EXPECT_EQ(state.cellBytes, 9);
  EXPECT_EQ(state.cellRowBytes, 3);
}

TEST_F(SetupFixture, OversizedBuffersAreRefusedWithTheirRealSize) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 64;
  fixture.height = 64;
  WriteBytes(input, BuildBmp(fixture));
  // A cell above 4096 x 4096 pixels is refused before the picture is read,
  // however small the picture: the work space is a few cells.
  for (const auto& [w, h] : {std::pair{65536, 65536}, std::pair{46340, 46340},
                             std::pair{4097, 4096}, std::pair{16777217, 1}}) {
    // The sizes probe the arithmetic as well as the limit. 65536 * 65536 is 2^32, which wraps to 0
    // in 32 bits; 46340 * 46340 = 2147395600 just fits a signed 32-bit number; 4097x4096 is one
    // row or column too many; and 16777217x1 is a single pixel over 16777216.
    Settings s;
    s.inputPath = dir / "missing.bmp";
    s.cellWidth = w;
    s.cellHeight = h;
    RunState st;
    EXPECT_FALSE(RunSetup(s, st));
    EXPECT_EQ(FailureText(st.diagnostics), "セルが大きすぎます。(cell=" + std::to_string(w) + "x" +
                                               std::to_string(h) + "、16777216画素まで)");
  }
  // Exactly 16777216 pixels, so the limit itself is accepted, even for a cell far larger than the
  // 64x64 picture.
  settings.cellWidth = 4096;
  settings.cellHeight = 4096;
  EXPECT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  EXPECT_EQ(state.cellBytes, 4096 * 4096);

  Settings s2;
  s2.inputPath = input;
  s2.cellWidth = 1;
  s2.cellHeight = 1;
  s2.groupWidth = 1;
  s2.groupHeight = 1;
  RunState st2;
  EXPECT_TRUE(RunSetup(s2, st2)) << FailureText(st2.diagnostics);
  // The other extreme: with 1x1 cells each pixel is a position, giving 4096 entries of 2 bytes
  // after the 16-byte header.
  EXPECT_EQ(st2.layout.size(), 16u + 64 * 64 * 2);
}

TEST_F(SetupFixture, ReferenceModeLoadsWholeCellsOnly) {
  const std::string cells = dir / "ref.cel";
  WriteBytes(cells, std::vector<uint8_t>(100, 0x11));
  settings.cellMode = CellMode::Reference;
  settings.cellPath = cells;
  ASSERT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  // 100 / 32 gives 3 whole cells. The 4 bytes left over stay in the table but are not counted.
  EXPECT_EQ(state.cellCount, 3);
  EXPECT_EQ(state.cellTable.size(), 100u);
  // Stays 0 although cells were loaded; Append mode records its loaded cells here.
  EXPECT_EQ(state.initialCellCount, 0);
}

TEST_F(SetupFixture, ReferenceModeRefusals) {
  const std::string cells = dir / "ref.cel";
  // Two valid 32-byte cells, so in the first two rows the file itself gives no ground for refusal
  // and the option pair must be the cause.
  WriteBytes(cells, std::vector<uint8_t>(64, 0));
  const struct {
    std::function<void(Settings&)> change;
    std::string message;
  } cases[] = {
      {[](Settings& s) { s.blankFirstCell = true; }, "[/CR]と[/0]を同時に指定することはできません"},
      {[](Settings& s) { s.noMerge = true; }, "[/CR]と[/CZ]を同時に設定することはできません"},
      {[&](Settings& s) { s.cellPath = dir / "none.cel"; },
       "参照セルファイルの読み込みに失敗しました。\n(" + (dir / "none.cel") + ")"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.inputPath = input;
    s.cellMode = CellMode::Reference;
    s.cellPath = cells;
    c.change(s);
    RunState st;
    EXPECT_FALSE(RunSetup(s, st));
    EXPECT_EQ(FailureText(st.diagnostics), c.message);
  }
}

TEST_F(SetupFixture, EmptyReferenceFileLoadsNoCell) {
  const std::string cells = dir / "empty.cel";
  WriteBytes(cells, {});
  settings.cellMode = CellMode::Reference;
  settings.cellPath = cells;
  ASSERT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  // An empty file is a valid reference with nothing in it, whereas Append mode refuses one.
  EXPECT_EQ(state.cellCount, 0);
}

TEST_F(SetupFixture, AppendModeReadsCellsAndMakesRoomForEveryPosition) {
  const std::string cells = dir / "old.cel";
  std::vector<uint8_t> old(70);
  // Values 1 to 70 are all different, so a lost, moved or zeroed byte shows up in the final
  // comparison.
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i + 1);
  WriteBytes(cells, old);
  settings.cellMode = CellMode::Append;
  settings.cellPath = cells;
  settings.noMerge = true;  // accepted in Append mode
  ASSERT_TRUE(RunSetup(settings, state)) << FailureText(state.diagnostics);
  // 70 / 32 gives 2 whole cells; the 6 trailing bytes are kept in the table, as in Reference mode.
  EXPECT_EQ(state.cellCount, 2);
  EXPECT_EQ(state.initialCellCount, 2);
  // The loaded 70 bytes plus 64 for each of the two picture positions. The room is counted at one
  // byte per pixel here, not at the packed 32 bytes of a 4-bit cell.
  EXPECT_EQ(state.cellTable.capacity(), 70u + 2 * 8 * 8);
  EXPECT_EQ(state.cellTable, old);
}

TEST_F(SetupFixture, AppendModeRefusals) {
  // Only this file is created. "x.cel" never exists, so its row also shows that the option
  // conflict is reported before the cell file is looked at; an empty file and a missing one give
  // the same text.
  WriteBytes(dir / "empty.cel", {});
  const struct {
    std::string cellPath;
    bool blank;
    std::string message;
  } cases[] = {
      {dir / "x.cel", true, "[/CA]と[/0]を同時に指定することはできません"},
      {dir / "missing.cel", false, (dir / "missing.cel") + "のサイズ取得に失敗しました。"},
      {dir / "empty.cel", false, (dir / "empty.cel") + "のサイズ取得に失敗しました。"},
  };
  for (const auto& c : cases) {
    Settings s;
    s.inputPath = input;
    s.cellMode = CellMode::Append;
    s.cellPath = c.cellPath;
    s.blankFirstCell = c.blank;
    RunState st;
    EXPECT_FALSE(RunSetup(s, st));
    EXPECT_EQ(FailureText(st.diagnostics), c.message);
  }
}

TEST_F(SetupFixture, LongerHeadersAndPixelGapsAreAccepted) {
  for (uint32_t header : {40u, 108u, 124u}) {
    BmpFixture fixture;
    fixture.width = 16;
    fixture.height = 8;
    fixture.headerSize = header;
    // With extra bytes before the pixels and a table of only 5 colours, the pixel start has to
    // come from the offset stored in the file, not from the header size plus a full table. The
    // test checks acceptance, not the pixels read.
    fixture.gap = 10;
    fixture.colourCount = 5;
    WriteBytes(input, BuildBmp(fixture));
    Settings s;
    s.inputPath = input;
    RunState st;
    EXPECT_TRUE(RunSetup(s, st)) << header << ": " << FailureText(st.diagnostics);
  }
}

#ifndef _WIN32
// A mapped palette picture cut short by another process while it is read by
// its colours: the pages past the new end read zeros, and the run must fail
// as a failed read instead of converting them (the picture it hands on is
// the indexed one, so no later check could see the loss).
TEST(IndexPictureByColour, MappedPictureCutShortIsAFailedRead) {
  TempDir dir;
  const std::string path = dir / "big.bmp";
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 256;
  fixture.height = 512;  // 128 KiB of rows: mapped
  // The indexes run from 1 to 15: they fit the 4-bit depth asked for below, and none is 0, so a
  // zero read after the cut is never real picture data.
  fixture.pixels = MakePixels(256, 512, [](int x, int y) { return 1 + (x / 8 + y / 8) % 15; });
  WriteBytes(path, BuildBmp(fixture));
  // The uncut pass shows that the same steps succeed on an intact file. It must come first, since
  // the second pass shortens the file on disk for good.
  for (const bool cut : {false, true}) {
    Settings settings;
    settings.inputPath = path;
    settings.posixGrammar = true;
    settings.depth = 4;
    // RunSetup is bypassed here, so the region it would have filled in is set by hand.
    settings.regionWidth = 256;
    settings.regionHeight = 512;
    RunState state;
    const auto any = [](std::span<const uint8_t>) { return true; };
    std::span<const uint8_t> bytes;
    // bytes is only a view and keeps nothing alive; owner is passed along with it to ViewBitmap.
    std::shared_ptr<const void> owner;
    ASSERT_EQ(LoadInputFile(path, any, PictureHeaderBytes, bytes, owner), InputLoad::Loaded);
    state.picture = ViewBitmap(bytes, owner);
    // Has to happen after the load, which would otherwise see a short file, and before the pixels
    // are indexed. 4096 bytes keep the headers and the colour table, which end at 1078, so only
    // pixel rows are lost.
    if (cut) std::filesystem::resize_file(path, 4096);
    EXPECT_EQ(IndexPictureByColour(settings, state), !cut) << FailureText(state.diagnostics);
    // The cut run must report the ordinary read failure for this path, and the intact run must
    // leave no message at all.
    EXPECT_EQ(FailureText(state.diagnostics), cut ? InputReadFailure(path, settings.language) : "");
  }
}
#endif

}  // namespace
