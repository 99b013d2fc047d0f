// Whole runs on small pictures, every expected byte and console line derived
// by hand from the file formats and report layouts.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the whole pattern `times` times; zero gives an empty result. One 4-bit 8x8 cell is 8 * 8
// / 2 = 32 bytes, so Repeat({0x11}, 32) is a cell of colour 1.
Bytes Repeat(std::initializer_list<uint8_t> pattern, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Seven letters and a zero fill eight bytes. With the eight bytes that the tests put after it,
// this makes the 16 header bytes that the console report adds to the layout size.
const Bytes kTag = {'q', 'u', 'a', 'r', 'v', 'e', 'l', 0};
const std::string kBanner = "** quarvel version 1.04a **\n";
const std::string kStart = "\nセル分割実行開始…";
const std::string kSuccess = "正常に終了しました。\n";

// Palette of the fixtures: black, white, red, then grey 8,8,8 for the rest.
std::vector<std::array<uint8_t, 3>> FixturePalette() {
  // Entries are in BMP order, blue first, which is why red is {0, 0, 255}. The fill value 8 is the
  // smallest that is still non-zero after reduction to five bits per channel.
  std::vector<std::array<uint8_t, 3>> p(16, {8, 8, 8});
  p[0] = {0, 0, 0};
  p[1] = {255, 255, 255};
  p[2] = {0, 0, 255};
  return p;
}

// 16x8, 4-bit: the left cell all colour 1, the right cell all colour 2.
Bytes TwoCellPicture() {
  BmpFixture fixture;
  fixture.width = 16;
  fixture.height = 8;
  fixture.palette = FixturePalette();
  fixture.pixels = MakePixels(16, 8, [](int x, int) { return x < 8 ? 1 : 2; });
  return BuildBmp(fixture);
}

// Googletest builds a new fixture object for each test, so every test starts with an empty folder
// of its own. Run passes that folder along, which lets the arguments and the expected console text
// use bare file names.
struct EndToEnd : ::testing::Test {
  TempDir dir;
  std::string At(const std::string& name) const { return dir / name; }
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunInProcess(args, input, dir.path);
  }
};

TEST_F(EndToEnd, TypicalRunWritesLayoutCellsAndPalette) {
  WriteBytes(At("pic.bmp"), TwoCellPicture());
  const RunResult r = RunBinary({"/Fpic.bmp", "/LB", "/PB"}, "", dir.path);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, kBanner +
                           "入力ファイル     : pic.bmp 16x8(16colors)\n"
                           "新規セルファイル : pic.cel\n"
                           "出力レイアウト   : pic.lay16bit+header cell=8x8 group=8x8\n"
                           "出力パレット     : pic.pal\n" +
                           kStart +
                           "実行終了\n"
                           "\t対象範囲         : (0,0)-(15,7) size:16x8\n"
                           "\t１セルのサイズ   : 8x8 , group = 8x8\n"
                           "\tセルヘッダ情報   : なし\n"
                           "\tセル数           :     2 個    (32x2 = 64 bytes)\n"
                           "\tレイアウトサイズ :    20 bytes ((2x1x2)+16)\n" +
                           kSuccess);
  // After the header come two 16-bit entries, low byte first: cell 0 for the left half and cell 1
  // for the right. 16 + 2 * 2 gives the 20 bytes reported on the console.
  EXPECT_EQ(ReadBytes(At("pic.lay")),
            Concat({kTag, {0x02, 0x01, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00}, {0, 0, 1, 0}}));
  EXPECT_EQ(ReadBytes(At("pic.cel")), Concat({Repeat({0x11}, 32), Repeat({0x22}, 32)}));
  // Colours become 15-bit words with red in the low five bits, stored low byte first. Red 255
  // gives 0x001F; grey 8 gives 1 in each field, 1 + 32 + 1024 = 0x0421, hence 21 04. Three named
  // colours and 13 greys fill 32 bytes.
  EXPECT_EQ(ReadBytes(At("pic.pal")),
            Concat({{0x00, 0x00, 0xFF, 0x7F, 0x1F, 0x00}, Repeat({0x21, 0x04}, 13)}));
  EXPECT_EQ(ListFolder(dir.path),
            (std::vector<std::string>{"pic.bmp", "pic.cel", "pic.lay", "pic.pal"}));
}

// 32x8, 4-bit: a cell P, P mirrored left-right, P upside down, P again. P's
// rows alternate 0..7 and 8..15, so none of its flips equals P itself.
TEST_F(EndToEnd, FlippedCellsAreMergedWithTheirFlipBits) {
  BmpFixture fixture;
  fixture.width = 32;
  fixture.height = 8;
  fixture.palette = FixturePalette();
  // The mask wraps the value after two rows: row 0 is 0..7, row 1 is 8..15 and row 2 starts at 16
  // & 15 = 0 again.
  const auto p = [](int x, int y) { return (y * 8 + x) & 15; };
  fixture.pixels = MakePixels(32, 8, [&](int x, int y) {
    const int cx = x % 8;
    switch (x / 8) {
      case 1:
        return p(7 - cx, y);
      case 2:
        return p(cx, 7 - y);
      // Takes columns 0 and 3, so the last cell is an exact repeat of the first and must merge
      // even without flips.
      default:
        return p(cx, y);
    }
  });
  WriteBytes(At("pic.bmp"), BuildBmp(fixture));
  const RunResult r = Run({"/Fpic.bmp/LB/V3/N"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(r.console, kBanner + kSuccess);
  // All four entries name cell 0. The mirrored one adds 0x0400 (bit 10) and the upside-down one
  // 0x0800 (bit 11), which leaves bits 0 to 9 for the cell number.
  EXPECT_EQ(ReadBytes(At("pic.lay")), Concat({kTag,
                                              {0x04, 0x01, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00},
                                              {0x00, 0x00, 0x00, 0x04, 0x00, 0x08, 0x00, 0x00}}));
  // The left pixel of each pair sits in the low nibble, so pixels 0 and 1 become 0x10. The eight
  // bytes cover two rows, and four repeats make the one stored cell.
  EXPECT_EQ(ReadBytes(At("pic.cel")), Repeat({0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}, 4));

  // Without flip matching the three forms are three cells.
  const RunResult plain = Run({"/Fpic.bmp/LB/N"});
  EXPECT_EQ(plain.exitStatus, 0);
  // Three and not four, because the unflipped repeat still merges. This run also replaces the
  // one-cell table left by the first.
  EXPECT_EQ(ReadBytes(At("pic.cel")).size(), 3u * 32);
}

TEST_F(EndToEnd, ReferenceModeStopsAtTheFirstCellItLacks) {
  WriteBytes(At("pic.bmp"), TwoCellPicture());
  WriteBytes(At("ref.cel"), Repeat({0x11}, 32));
  // The reference holds just the colour 1 cell, so the left half matches and the search stops at
  // the right half, whose top left pixel is (8,0).
  const RunResult r = Run({"/Fpic.bmp", "/CRref.cel", "/LB"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.console, kBanner +
                           "入力ファイル     : pic.bmp 16x8(16colors)\n"
                           "参照セルファイル : ref.cel 1items\n"
                           "出力レイアウト   : pic.lay16bit+header cell=8x8 group=8x8\n" +
                           kStart +
                           "セルデータ生成に失敗しました。(-2)\n"
                           "一致セルが存在しません。(8,0)\n");
  // The console has already announced pic.lay by the time matching fails, yet the file must not
  // exist.
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"pic.bmp", "ref.cel"}));

  // With both cells in the reference the layout is written and the table is not.
  WriteBytes(At("ref.cel"), Concat({Repeat({0x22}, 32), Repeat({0x11}, 32)}));
  const RunResult ok = Run({"/Fpic.bmp", "/CRref.cel", "/LB", "/LH0", "/N"});
  EXPECT_EQ(ok.exitStatus, 0) << ok.console;
  // The reference now lists colour 2 first, so the left half is cell 1 and the right half cell 0.
  // /LH0 drops the 16-byte header and leaves just the two entries.
  EXPECT_EQ(ReadBytes(At("pic.lay")), (Bytes{1, 0, 0, 0}));
  EXPECT_FALSE(FileExists(At("pic.cel")));
}

TEST_F(EndToEnd, AppendModeReusesOldCellsAndAddsNewOnes) {
  WriteBytes(At("pic.bmp"), TwoCellPicture());
  // One old cell equal to the right half, plus 4 stray bytes that are no whole cell.
  WriteBytes(At("set.cel"), Concat({Repeat({0x22}, 32), {9, 9, 9, 9}}));
  const RunResult r = Run({"/Fpic.bmp", "/CAset.cel", "/LB", "/LH0"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_NE(r.console.find("追加セルファイル : set.cel 1items\n"), std::string::npos);
  EXPECT_NE(r.console.find("\t追加セル数       :     1 個    (+32 bytes)\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(At("pic.lay")), (Bytes{1, 0, 0, 0}));
  // The four stray bytes are dropped rather than kept in front of the new cell. Otherwise cell 1
  // would not start at byte 32, where layout entry 1 expects it.
  EXPECT_EQ(ReadBytes(At("set.cel")), Concat({Repeat({0x22}, 32), Repeat({0x11}, 32)}));

  // A second run adds nothing and says so.
  const RunResult again = Run({"/Fpic.bmp", "/CAset.cel"});
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_NE(again.console.find("\t追加セル数       : 追加セルはありません\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(At("set.cel")).size(), 64u);
}

// 8-bit pictures of `cells` distinct 8x8 cells in one row, cell j all colour j.
Bytes DistinctCells(int cells) {
  // Needs 8-bit pixels because the colour equals the cell number, which also caps `cells` at 256.
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = cells * 8;
  fixture.height = 8;
  fixture.pixels = MakePixels(fixture.width, 8, [](int x, int) { return x / 8; });
  return BuildBmp(fixture);
}

TEST_F(EndToEnd, EightBitEntryLimits) {
  // /LW0 asks for one-byte entries. The cell count itself is limited to 255, so 256 cells are
  // refused although their numbers end at 255. The offset is checked against the highest sum: 100
  // cells end at 99, and 99 + 156 = 255 fits while 99 + 157 = 256 does not.
  const struct {
    int cells;
    const char* offset;
    int exitStatus;
    std::string message;
  } cases[] = {
      {256, "/LO0", 1, "256個以上のセルが存在します。(256)\n"},
      {255, "/LO0", 0, kSuccess},
      {100, "/LO156", 0, kSuccess},
      {100, "/LO157", 1, "追加値により、256番以上のデータが発生しました。\n"},
  };
  for (const auto& c : cases) {
    // A folder per row keeps the files of a successful row from being found by the next, which may
    // expect none.
    TempDir d;
    WriteBytes(d / "pic.bmp", DistinctCells(c.cells));
    const RunResult r = RunInProcess({"/Fpic.bmp/LB/LW0/N", c.offset}, "", d.path);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << c.cells << c.offset;
    EXPECT_EQ(r.console, kBanner + c.message) << c.cells << c.offset;
    EXPECT_EQ(FileExists(d / "pic.lay"), c.exitStatus == 0);
    EXPECT_EQ(FileExists(d / "pic.cel"), c.exitStatus == 0);
  }
}

TEST_F(EndToEnd, LargeIndexSpillWarns) {
  WriteBytes(At("pic.bmp"), TwoCellPicture());
  // Cells 0 and 1 become 1023 and 1024. The second no longer fits in ten bits and reaches the bit
  // used for mirroring, but the run just warns and still succeeds.
  const RunResult r = Run({"/Fpic.bmp/LB/LO1023"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.console.find("警告:セル番号と追加値の和が1024以上のエントリがあります。(max=1024)\n"),
            std::string::npos);
}

TEST_F(EndToEnd, EveryOutputInItsPlace) {
  WriteBytes(At("pic.bmp"), TwoCellPicture());
  const RunResult r = Run({"/Fpic.bmp/LB/LS/CS/CG/PB/PS/N"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(ListFolder(dir.path),
            (std::vector<std::string>{"pic.bmp", "pic.cel", "pic.lay", "pic.pal", "pic_c.src",
                                      "pic_cel.bmp", "pic_l.src", "pic_p.src"}));
  // The same 20 bytes as the binary layout, printed as 16-bit words with the low byte first: 'q'
  // 0x71 and 'u' 0x75 give 0x7571. Eight words go on a line, and the last word has no comma.
  EXPECT_EQ(ReadText(At("pic_l.src")),
            "\t\t0x7571,0x7261,0x6576,0x006c,0x0102,0x0001,0x0010,0x0000,\r\n"
            "\t\t0x0000,0x0001\r\n");
  // Two 4-bit cells in one band: 118 header bytes and 8 rows of 128 bytes.
  EXPECT_EQ(ReadBytes(At("pic_cel.bmp")).size(), 118u + 8 * 128);
}

TEST_F(EndToEnd, DeclinedOverwriteAtAnyStepWritesNothing) {
  // Outputs in their order; each row declines at one of them. The outputs
  // written before it are never put in place.
  const std::vector<std::string> order = {"pic.lay",   "pic_l.src", "pic.cel",
                                          "pic_c.src", "pic.pal",   "pic_p.src"};
  for (size_t declined = 0; declined < order.size(); ++declined) {
    TempDir d;
    WriteBytes(d / "pic.bmp", TwoCellPicture());
    // Just one output exists beforehand, so the single "n" on the input answers the question about
    // that file.
    WriteText(d / order[declined], "old");
    const RunResult r = RunInProcess({"/Fpic.bmp/LB/LS/CS/PB/PS/O/N"}, "n", d.path);
    EXPECT_EQ(r.exitStatus, 1) << order[declined];
    // Compares the end alone, since the overwrite question comes earlier on the console.
    EXPECT_EQ(r.console.substr(r.console.size() - std::string("書き込みを中止しました。\n").size()),
              "書き込みを中止しました。\n")
        << order[declined];
    EXPECT_EQ(ReadText(d / order[declined]), "old");
    for (size_t i = 0; i < order.size(); ++i) {
      if (i == declined) continue;
      EXPECT_FALSE(FileExists(d / order[i])) << order[declined] << " / " << order[i];
    }
    EXPECT_EQ(ListFolder(d.path), (std::vector<std::string>{"pic.bmp", order[declined]}));
  }
}

TEST_F(EndToEnd, FailedCellFileWriteNamesTheResult) {
  WriteBytes(At("pic.bmp"), TwoCellPicture());
  // A folder under the output's name makes the write fail without relying on file permissions.
  std::filesystem::create_directory(dir.path / "pic.cel");
  const RunResult r = Run({"/Fpic.bmp/N"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.console, kBanner + "セルデータの出力に失敗しました。\n(-1:pic.cel)");
}

TEST_F(EndToEnd, RefusalsPrintEvenWhenLoggingIsOffAndWriteNothing) {
  // The %d must come back unchanged in the message, which shows that the file name is not used as
  // a format string.
  const RunResult r = Run({"/N/Fmissing%d.bmp"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.console, kBanner + "[missing%d.bmp]の読み込みに失敗しました。");
  EXPECT_TRUE(ListFolder(dir.path).empty());
}

TEST_F(EndToEnd, EveryRefusalExitsOneAndLeavesTheFolderAsItWas) {
  WriteBytes(At("pic.bmp"), TwoCellPicture());
  BmpFixture rgb;
  rgb.bits = 24;
  WriteBytes(At("rgb.bmp"), BuildBmp(rgb));
  // The sizes miss narrowly: a group of 12 is no multiple of the cell width 8, and an area 17 wide
  // exceeds the 16-pixel picture. No row passes /N, so the exact console match also shows that
  // each refusal comes before the file report.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"/Fpic.bmp/Q", "不明なコマンドが指定されました [/Q]\n処理を中止します。"},
      {"/LB", "ファイル名が指定されていません。処理を中止します。"},
      {"/Fpic.bmp/CA", "参照セルファイル名を指定してください。"},
      {"/Fpic.bmp/V1/LW0", "フリップ有効時、8bitのレイアウトは作成できません。"},
      {"/Fpic.bmp/DC8-8/DG12-8", "グループサイズの値がセルの大きさで割り切れません。"},
      {"/Frgb.bmp/LB", "元ファイルの色数は１６色か２５６色のみ有効です。(colors=16777216)"},
      {"/Fpic.bmp/Z0-0-17-8", "対象範囲が元データのサイズを越えています(0,0(17x8))\n"},
      {"/Fpic.bmp/CP", "パレットバンクモードは２５６色のみ有効です。"},
      {"/Fpic.bmp/CRnone.cel", "参照セルファイルの読み込みに失敗しました。\n(none.cel)"},
  };
  // Taken once, after both inputs are written. The rows share the folder, so a file left by one
  // would also fail those after it.
  const auto before = ListFolder(dir.path);
  for (const auto& c : cases) {
    const RunResult r = Run({c.args});
    EXPECT_EQ(r.exitStatus, 1) << c.args;
    EXPECT_EQ(r.console, kBanner + c.message) << c.args;
    EXPECT_EQ(ListFolder(dir.path), before) << c.args;
  }
}

TEST(Binary, UsageAndMalformedCommandLines) {
  const RunResult usage = RunBinary({});
  EXPECT_EQ(usage.exitStatus, 0);
  EXPECT_EQ(usage.console, RunInProcess({}).console);
  // rfind with position 0 tests for a prefix, leaving the rest of the usage text free to change.
  EXPECT_EQ(usage.console.rfind(kBanner + "\n usage : quarvel /command[parameter]", 0), 0u);
  EXPECT_NE(
      usage.console.find("cell:8*8　header:enable　layout:16bit　palette:disable　src:16bit\n"),
      std::string::npos);

  const RunResult bad = RunBinary({"/Fa.bmp", "/A"});
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_EQ(bad.console, kBanner + "不明なコマンドが指定されました [/A]\n処理を中止します。");

  // /DC gets one number here instead of a pair such as 8-8. The closing line is then printed
  // alone, without the reason that an unknown command gets.
  const RunResult quiet = RunBinary({"/N/DC8"});
  EXPECT_EQ(quiet.exitStatus, 1);
  EXPECT_EQ(quiet.console, kBanner + "処理を中止します。");
}

}  // namespace
