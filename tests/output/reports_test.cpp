/*
 * Pins the exact text that PrintSettings and PrintSummary write to the console. Each test fills a
 * fresh ReportRun, changes just the settings and counts it is about, and compares the complete
 * output with a literal, so wording, column padding and line order are all fixed. SettingsText and
 * SummaryText print into a string stream and pass the bytes through ConsoleTextOf, which lets one
 * expected string serve both Windows and other platforms. Nothing is written to disk; the file
 * names are only echoed.
 */
#include "output/reports.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/settings_echo.h"
#include "support/test_support.h"

namespace {

// A run as setup leaves it for /Fpic.bmp on a 4-bit image of 240x160: names
// filled in, region the whole image, 4-bit cells of 32 bytes.
struct ReportRun {
  Settings settings;
  RunState state;
  ReportRun() {
    settings.inputPath = "pic.bmp";
    settings.cellPath = "pic.cel";
    settings.regionWidth = 240;
    settings.regionHeight = 160;
    state.picture.width = 240;
    state.picture.height = 160;
    state.picture.bits = 4;
    // An 8x8 cell at 4 bits a pixel takes 32 bytes, 4 for each of its rows. The summary multiplies
    // this figure by a number of cells, so changing it changes the byte counts expected below.
    state.cellBytes = 32;
    state.cellRowBytes = 4;
  }
};

// The input stream stays empty: Console wants one, but the reports are only expected to write.
std::string SettingsText(const ReportRun& run) {
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  PrintSettings(console, run.settings, run.state);
  return ConsoleTextOf(out.str());
}

// layoutLength is handed over as a finished byte count and comes out as given. The tests work it
// out by hand, so it has to agree with the sum in brackets on the same line.
std::string SummaryText(const ReportRun& run, int32_t layoutLength) {
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  PrintSummary(console, run.settings, run.state, layoutLength);
  return ConsoleTextOf(out.str());
}

// The layout's entry size, its header and the cell and group sizes are not set here, so
// 16bit+header and 8x8 come from the defaults of Settings.
TEST(PrintSettings, NewModeWithLayoutAndPalette) {
  ReportRun run;
  run.settings.writeLayout = true;
  run.settings.layoutPath = "pic.lay";
  run.settings.writePalette = true;
  run.settings.palettePath = "pic.pal";
  EXPECT_EQ(SettingsText(run),
            "入力ファイル     : pic.bmp 240x160(16colors)\n"
            "新規セルファイル : pic.cel\n"
            "出力レイアウト   : pic.lay16bit+header cell=8x8 group=8x8\n"
            "出力パレット     : pic.pal\n");
}

// With every write flag left off, the layout, palette, source and data size lines are all missing,
// not printed empty.
TEST(PrintSettings, InputAndCellFileOnly) {
  ReportRun run;
  EXPECT_EQ(SettingsText(run),
            "入力ファイル     : pic.bmp 240x160(16colors)\n"
            "新規セルファイル : pic.cel\n");
}

TEST(PrintSettings, ReferenceModeEverySourceAndOptions) {
  ReportRun run;
  run.settings.inputPath = "100%s.bmp";  // printed literally
  run.settings.cellMode = CellMode::Reference;
  run.settings.cellPath = "ref.cel";
  run.settings.bankedCells = true;
  run.state.picture.bits = 8;  // bank mode still echoes the image's 256 colours
  // Reference mode prints this count behind the cell file's name; the new-file mode tested above
  // shows no count there.
  run.state.cellCount = 100;
  run.settings.writeLayoutSource = true;  // only the source: layoutPath stays empty
  run.settings.layoutSourcePath = "pic_l.src";
  run.settings.layoutWide = false;
  run.settings.layoutHeader = false;
  run.settings.cellWidth = 16;
  run.settings.groupWidth = 32;
  run.settings.groupHeight = 16;
  run.settings.blankFirstCell = true;
  run.settings.writePalette = true;
  run.settings.palettePath = "pic.pal";
  run.settings.paletteZeroBlack = true;
  run.settings.writeCellSource = true;
  run.settings.cellSourcePath = "pic_c.src";
  run.settings.writePaletteSource = true;
  run.settings.paletteSourcePath = "pic_p.src";
  // Printed as the last line, the data size, which belongs to the sources: the tests that write no
  // source do not expect it.
  run.settings.sourceBits = 8;
  EXPECT_EQ(SettingsText(run),
            "入力ファイル     : 100%s.bmp 240x160(256colors)\n"
            "参照セルファイル : ref.cel 100items\n"
            "出力レイアウト   : 8bit cell=16x8 group=32x16 #0-blank\n"
            "出力パレット     : pic.pal (pal#0→(00,00,00))\n"
            "セルソース       : pic_c.src\n"
            "レイアウトソース : pic_l.src\n"
            "パレットソース   : pic_p.src\n"
            "データサイズ     : 8bit\n");
}

// One source of the three is enough to bring out the data size line. sourceBits keeps its default,
// which prints as 16bit.
TEST(PrintSettings, AppendModeAndOneSource) {
  ReportRun run;
  run.settings.cellMode = CellMode::Append;
  run.settings.cellPath = "all.cel";
  run.state.cellCount = 5;
  run.settings.writeCellSource = true;
  run.settings.cellSourcePath = "pic_c.src";
  EXPECT_EQ(SettingsText(run),
            "入力ファイル     : pic.bmp 240x160(16colors)\n"
            "追加セルファイル : all.cel 5items\n"
            "セルソース       : pic_c.src\n"
            "データサイズ     : 16bit\n");
}

TEST(PrintSummary, NewModeWideLayoutWithHeader) {
  ReportRun run;
  run.settings.writeLayout = true;
  run.state.cellCount = 42;
  // 240x160 in 8x8 cells gives 30x20 entries. At two bytes each, with 16 bytes of header, that is
  // 1216, the figure the size line must show next to its parts.
  EXPECT_EQ(SummaryText(run, 30 * 20 * 2 + 16),
            "実行終了\n"
            "\t対象範囲         : (0,0)-(239,159) size:240x160\n"
            "\t１セルのサイズ   : 8x8 , group = 8x8\n"
            "\tセルヘッダ情報   : なし\n"
            "\tセル数           :    42 個    (32x42 = 1344 bytes)\n"
            "\tレイアウトサイズ :  1216 bytes ((30x20x2)+16)\n");
}

// With one byte an entry and no header, both the x2 and the +16 leave the bracketed sum, and 30x20
// = 600 remains.
TEST(PrintSummary, NarrowLayoutWithoutHeader) {
  ReportRun run;
  run.settings.writeLayout = true;
  run.settings.layoutWide = false;
  run.settings.layoutHeader = false;
  run.state.cellCount = 7;
  EXPECT_EQ(SummaryText(run, 600),
            "実行終了\n"
            "\t対象範囲         : (0,0)-(239,159) size:240x160\n"
            "\t１セルのサイズ   : 8x8 , group = 8x8\n"
            "\tセルヘッダ情報   : なし\n"
            "\tセル数           :     7 個    (32x7 = 224 bytes)\n"
            "\tレイアウトサイズ :   600 bytes ((30x20))\n");
}

// Corners are inclusive: x runs from 8 to 8 + 60 - 1 = 67 and y from 16 to 16 + 64 - 1 = 79. The
// layout has 8 columns, as 60 / 8 is rounded up, and 8 rows, so it takes 8x8x2+16 = 144 bytes. The
// group size does not enter this sum.
TEST(PrintSummary, RegionSmallerThanImageAndGridRoundedUp) {
  ReportRun run;
  run.state.picture.width = 100;
  run.state.picture.height = 160;
  run.settings.regionX = 8;
  run.settings.regionY = 16;
  run.settings.regionWidth = 60;  // 7.5 cells: counts 8; the size line counts the region's

  run.settings.regionHeight = 64;
  run.settings.groupWidth = 16;
  run.settings.groupHeight = 32;
  run.settings.writeLayoutSource = true;  // the source alone still prints the size line
  run.state.cellCount = 123456;           // wider than the field
  EXPECT_EQ(SummaryText(run, 144),
            "実行終了\n"
            "\t対象範囲         : (8,16)-(67,79) size:60x64\n"
            "\t１セルのサイズ   : 8x8 , group = 16x32\n"
            "\tセルヘッダ情報   : なし\n"
            "\tセル数           : 123456 個    (32x123456 = 3950592 bytes)\n"
            "\tレイアウトサイズ :   144 bytes ((8x8x2)+16)\n");
}

TEST(PrintSummary, ReferenceModePrintsNoCellCount) {
  ReportRun run;
  run.settings.cellMode = CellMode::Reference;
  // Set so that the missing cell line is due to the mode and not to a count of zero.
  run.state.cellCount = 100;
  EXPECT_EQ(SummaryText(run, 0),
            "実行終了\n"
            "\t対象範囲         : (0,0)-(239,159) size:240x160\n"
            "\t１セルのサイズ   : 8x8 , group = 8x8\n"
            "\tセルヘッダ情報   : なし\n");
}

TEST(PrintSummary, AppendModeAddedCells) {
  const std::string head =
      "実行終了\n"
      "\t対象範囲         : (0,0)-(239,159) size:240x160\n"
      "\t１セルのサイズ   : 8x8 , group = 8x8\n"
      "\tセルヘッダ情報   : なし\n";
  ReportRun run;
  run.settings.cellMode = CellMode::Append;
  // Append mode reports the difference between the two counts. 10 and 10 give the sentence for no
  // added cells; 13 against 10 gives 3 cells, and 3 x 32 = 96 bytes.
  run.state.initialCellCount = 10;
  run.state.cellCount = 10;
  EXPECT_EQ(SummaryText(run, 0), head + "\t追加セル数       : 追加セルはありません\n");
  run.state.cellCount = 13;
  EXPECT_EQ(SummaryText(run, 0), head + "\t追加セル数       :     3 個    (+96 bytes)\n");
}

TEST(PrintSummary, ModeList) {
  struct Case {
    bool blank;
    bool noMerge;
    FlipMode flip;
    std::string line;
  };
  // A flip mode by itself leaves the line bare, as the second case shows; it is added only behind
  // a blank or no-merge mark. The marks keep a fixed order: blank, no compress, flip. Vertical is
  // expected as H-flip and Horizontal as V-flip.
  const std::vector<Case> cases = {
      {false, false, FlipMode::None, "なし"},
      {false, false, FlipMode::Both, "なし"},
      {true, false, FlipMode::None, "なし(#0 blank mode)"},
      {true, false, FlipMode::Vertical, "なし(#0 blank mode,H-flip)"},
      {true, false, FlipMode::Both, "なし(#0 blank mode,VH-flip)"},
      {false, true, FlipMode::None, "なし(No compress mode)"},
      {false, true, FlipMode::Horizontal, "なし(No compress mode,V-flip)"},
      {true, true, FlipMode::None, "なし(#0 blank mode,No compress mode)"},
      {true, true, FlipMode::Vertical, "なし(#0 blank mode,No compress mode,H-flip)"},
  };
  for (const Case& c : cases) {
    // Names the expected mode text in a failure, since the cases share one assertion.
    SCOPED_TRACE(c.line);
    ReportRun run;
    run.settings.cellMode = CellMode::Reference;  // keeps the text to the lines above
    run.settings.blankFirstCell = c.blank;
    run.settings.noMerge = c.noMerge;
    run.settings.flipMode = c.flip;
    EXPECT_EQ(SummaryText(run, 0),
              "実行終了\n"
              "\t対象範囲         : (0,0)-(239,159) size:240x160\n"
              "\t１セルのサイズ   : 8x8 , group = 8x8\n"
              "\tセルヘッダ情報   : " +
                  c.line + "\n");
  }
}

// Turns on several settings that would each add text, so that the empty output can only come from
// logEnabled.
TEST(Reports, SilentWhenLoggingOff) {
  ReportRun run;
  run.settings.logEnabled = false;
  run.settings.writeLayout = true;
  run.settings.writePalette = true;
  run.settings.palettePath = "pic.pal";
  run.settings.writeCellSource = true;
  run.settings.blankFirstCell = true;
  run.settings.cellMode = CellMode::Append;
  EXPECT_EQ(SettingsText(run), "");
  EXPECT_EQ(SummaryText(run, 1216), "");
}

}  // namespace
