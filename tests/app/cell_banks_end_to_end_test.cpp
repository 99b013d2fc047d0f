// Whole runs with per-cell banks (--banks=cell): the bytes of a small worked
// example, a picture of many banks drawn back from the files the run wrote,
// the refusals, and /CP keeping every entry in bank 0.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <span>

#include "cells/render_layout.h"
#include "core/bitmap_format.h"
#include "core/bytes.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;

const std::string kBanner = "** quarvel version 1.04a **\n";

Bytes EightBitPicture(int32_t width, int32_t height, Bytes pixels) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = width;
  fixture.height = height;
  fixture.palette = DistinctPalette();
  fixture.pixels = std::move(pixels);
  return BuildBmp(fixture);
}

// The worked example of the documentation: 24x8, three 8x8 cells of one
// shape (colours 1-4 on the left half, 0 on the right), in bank 1, in bank
// 3, and mirrored left-right in bank 2.
uint8_t ExampleShape(int cx, int cy) {
  return cx >= 4 ? 0 : static_cast<uint8_t>(1 + (cx + cy) % 4);
}

Bytes ExamplePicture() {
  return EightBitPicture(24, 8, MakePixels(24, 8, [](int x, int y) {
                           const int cx = x % 8;
                           if (x < 8) return 0x10 | ExampleShape(cx, y);
                           if (x < 16) return 0x30 | ExampleShape(cx, y);
                           return 0x20 | ExampleShape(7 - cx, y);
                         }));
}

TEST(CellBanksRun, WorkedExample) {
  TempDir dir;
  WriteBytes(dir / "level.bmp", ExamplePicture());
  const RunResult r = RunBinary(
      {"--lang=ja", "level.bmp", "--banks=cell", "--flip=h", "--layout", "--sheet"}, "", dir.path);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, kBanner +
                           "入力ファイル     : level.bmp 24x8(256colors)\n"
                           "パレットバンク   : セルごと(色の上位4bit)\n"
                           "新規セルファイル : level.cel\n"
                           "出力レイアウト   : level.lay16bit+header cell=8x8 group=8x8\n"
                           "\nセル分割実行開始…実行終了\n"
                           "\t対象範囲         : (0,0)-(23,7) size:24x8\n"
                           "\t１セルのサイズ   : 8x8 , group = 8x8\n"
                           "\tセルヘッダ情報   : なし\n"
                           "\tセル数           :     1 個    (32x1 = 32 bytes)\n"
                           "\tレイアウトサイズ :    22 bytes ((3x1x2)+16)\n"
                           "セルシートのビットマップを作成します(items=1)｡\n"
                           "正常に終了しました。\n");
  // Header, then bank 1 cell 0; bank 3 cell 0; bank 2, mirrored (0x0400), cell 0.
  EXPECT_EQ(ReadBytes(dir / "level.lay"),
            (Bytes{'q', 'u', 'a', 'r', 'v', 'e',  'l',  0,    3,    1,    1,
                   0,   16,  0,   0,   0,   0x00, 0x10, 0x00, 0x30, 0x00, 0x24}));
  // One 4-bit cell: row y holds colours 1+(y%4) .. on the left, left pixel low.
  const Bytes rows[4] = {
      {0x21, 0x43, 0, 0}, {0x32, 0x14, 0, 0}, {0x43, 0x21, 0, 0}, {0x14, 0x32, 0, 0}};
  Bytes cell;
  for (int y = 0; y < 8; ++y) cell.insert(cell.end(), rows[y % 4].begin(), rows[y % 4].end());
  EXPECT_EQ(ReadBytes(dir / "level.cel"), cell);
  // The sheet: 8-bit, the picture's palette, the cell in bank 1, where the
  // first position shows it; its top row is the file's last (row 7).
  const Bytes sheet = ReadBytes(dir / "level_cel.bmp");
  ASSERT_EQ(sheet.size(), 1078u + 8u * 256u);
  EXPECT_EQ(GetU16LE(&sheet[28]), 8u);
  EXPECT_EQ(Bytes(&sheet[1078 + 7 * 256], &sheet[1078 + 7 * 256 + 8]),
            (Bytes{0x11, 0x12, 0x13, 0x14, 0x10, 0x10, 0x10, 0x10}));
  EXPECT_EQ(Bytes(&sheet[54 + 4 * 0x13], &sheet[54 + 4 * 0x13 + 4]), (Bytes{0x08, 0x18, 0x30, 0}));
}

// 15-bit colour of a .pal entry against a BMP palette entry, by hand:
// red >> 3 in bits 0-4, green >> 3 in 5-9, blue >> 3 in 10-14.
uint16_t FifteenBit(const std::array<uint8_t, 3>& bgr) {
  return static_cast<uint16_t>((bgr[2] >> 3) | ((bgr[1] >> 3) << 5) | ((bgr[0] >> 3) << 10));
}

TEST(CellBanksRun, ManyBanksDrawBackFromCellsLayoutAndPalette) {
  TempDir dir;
  const Bytes pixels = ManyBanksPixels();
  WriteBytes(dir / "map.bmp", EightBitPicture(64, 32, pixels));
  const RunResult r =
      RunBinary({"--lang=ja", "map.bmp", "--banks=cell", "--flip=both", "--layout", "--palette"},
                "", dir.path);
  ASSERT_EQ(r.exitStatus, 0) << r.console;
  const Bytes cells = ReadBytes(dir / "map.cel");
  const Bytes layout = ReadBytes(dir / "map.lay");
  const Bytes palette = ReadBytes(dir / "map.pal");
  ASSERT_EQ(palette.size(), 512u);
  EXPECT_LT(cells.size(), 32u * 32u) << "cells of different banks were not merged";

  RenderGeometry g;
  g.cellBits = 4;
  ASSERT_TRUE(ApplyLayoutHeaderHints(g, ReadLayoutHeaderHints(layout)));
  const RenderResult drawn = RenderLayout(cells, layout, g);
  ASSERT_EQ(drawn.failure, RenderFailure::None);
  ASSERT_EQ(drawn.width, 64);
  ASSERT_EQ(drawn.height, 32);
  EXPECT_EQ(drawn.missingCells, 0);
  const auto colours = DistinctPalette();
  int differences = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t want = pixels[i];
    const uint8_t got = drawn.pixels[i];
    const bool same = (want & 0x0F) == 0
                          ? (got & 0x0F) == 0
                          : got == want && GetU16LE(&palette[2 * got]) == FifteenBit(colours[want]);
    if (!same && ++differences <= 5)
      ADD_FAILURE() << "pixel (" << i % 64 << "," << i / 64 << "): picture " << int{want}
                    << ", drawn " << int{got};
  }
  EXPECT_EQ(differences, 0);
}

// Every refusal exits 1, writes nothing and says why; the options' ones come
// before the picture is read.
TEST(CellBanksRun, RefusalsExitOneAndWriteNothing) {
  TempDir dir;
  Bytes twoBanks = MakePixels(24, 16, [](int x, int) { return x < 16 ? 0x31 : 0x70; });
  // The right-hand cells are colour 0 of bank 7, which fits any bank; the one
  // at (16,8) also holds a colour of bank 7 and one of bank 1.
  twoBanks[12 * 24 + 20] = 0x71;
  twoBanks[13 * 24 + 22] = 0x15;
  WriteBytes(dir / "two.bmp", EightBitPicture(24, 16, twoBanks));
  BmpFixture sixteen;
  sixteen.bits = 4;
  WriteBytes(dir / "sixteen.bmp", BuildBmp(sixteen));
  // The refusal is the run's error: on standard error, whatever -q says; the
  // settings echo before it stays on standard output.
  const struct {
    Args args;
    std::string console;
    std::string error;
  } cases[] = {
      {{"two.bmp", "--banks=cell", "--layout", "--palette", "--sheet"},
       kBanner + "入力ファイル     : two.bmp 24x16(256colors)\n"
                 "パレットバンク   : セルごと(色の上位4bit)\n"
                 "新規セルファイル : two.cel\n"
                 "出力レイアウト   : two.lay16bit+header cell=8x8 group=8x8\n"
                 "出力パレット     : two.pal\n"
                 "\nセル分割実行開始…\n",
       "セル(16,8)に２つのパレットバンクの色があります。(bank=1,7)"},
      {{"-q", "two.bmp", "--banks=cell", "--layout"},
       "",
       "セル(16,8)に２つのパレットバンクの色があります。(bank=1,7)"},
      {{"sixteen.bmp", "--banks=cell"},
       kBanner,
       "--banks=cell(セルごとのパレットバンク)は２５６色の画像のみ有効です。"},
      {{"missing.bmp", "--banks=cell", "--entry-bits=8"},
       kBanner,
       "--banks=cell(セルごとのパレットバンク)は16bitのレイアウトのみ有効です。"},
      {{"missing.bmp", "--bank=3", "--banks=cell"},
       kBanner,
       "--banks=cell(セルごとのパレットバンク)と--bank(全体のパレットバンク)"
       "は同時に指定できません。"},
      // --bank=0 names the default bank, but still asks for one bank for all.
      {{"missing.bmp", "--banks=cell", "--bank", "0"},
       kBanner,
       "--banks=cell(セルごとのパレットバンク)と--bank(全体のパレットバンク)"
       "は同時に指定できません。"},
  };
  const auto before = ListFolder(dir.path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Args args = c.args;
    args.insert(args.begin(), "--lang=ja");
    const RunResult r = RunInProcess(args, "", dir.path);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.console, c.console);
    EXPECT_EQ(r.errors, "quarvel: " + c.error + "\n");
    EXPECT_EQ(ListFolder(dir.path), before);
  }
}

// /CP keeps its own meaning (--banks and --banks=low, which are it, are in the
// POSIX-equals-slash list): every entry of the low-nibble layout is in bank 0.
TEST(CellBanksRun, LowNibbleModeKeepsEveryEntryInBankZero) {
  TempDir dir;
  WriteBytes(dir / "pic.bmp", EightBitPicture(64, 32, ManyBanksPixels()));
  const RunResult r = RunInProcess({"/Fpic.bmp/CP/LB/PB/CG/V3"}, "", dir.path);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(ListFolder(dir.path),
            (std::vector<std::string>{"pic.bmp", "pic.cel", "pic.lay", "pic.pal", "pic_cel.bmp"}));
  const Bytes layout = ReadBytes(dir / "pic.lay");
  for (size_t at = 16 + 1; at < layout.size(); at += 2) EXPECT_EQ(layout[at] & 0xF0, 0) << at;
}

}  // namespace
