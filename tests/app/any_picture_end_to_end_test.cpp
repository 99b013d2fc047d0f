// Whole POSIX runs on pictures without a palette: the palette of the banks in
// use, the cells drawn in their banks, the indexed PNG, the refusals and the
// slash line's unchanged refusal of the same file.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cells/render_layout.h"
#include "support/png_fixture.h"
#include "support/test_support.h"

#ifdef QUARVEL_HAVE_PNG
#include <png.h>

namespace {

using Bytes = std::vector<uint8_t>;

// A 16x8 RGBA PNG of two cells side by side, each pixel's red, green, blue
// and alpha from `rgbaAt(x, y)`.
template <typename F>
Bytes TwoCellRgbaPng(F rgbaAt) {
  PngPicture p;
  p.width = 16;
  p.height = 8;
  p.colourType = 6;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const std::array<uint16_t, 4> c = rgbaAt(x, y);
      p.samples.insert(p.samples.end(), c.begin(), c.end());
    }
  return WritePngPicture(p);
}

// 16x8 RGBA: the left cell reds 8k (k = 1 ... 15, 15-bit colour k), the right
// cell greens 8k (15-bit colour 32k), so no bank holds both; pixel 0 of each
// row transparent by its alpha, and one red (12, 0, 0) that becomes red 8.
Bytes TwoBankPng() {
  return TwoCellRgbaPng([](uint32_t x, uint32_t y) {
    const auto k = uint16_t(1 + (x % 8 + 8 * y) % 15);
    const uint16_t alpha = x % 8 == 0 ? 0 : 255;
    const auto level = uint16_t(8 * k + (x == 1 && y == 0 ? 4 : 0));
    if (x < 8) return std::array<uint16_t, 4>{level, 0, 0, alpha};
    return std::array<uint16_t, 4>{0, uint16_t(8 * k), 0, alpha};
  });
}

struct Ran {
  RunResult run;
  TempDir dir;
};

void RunOn(Ran& ran, const Bytes& picture, const std::vector<std::string>& args) {
  WriteBytes(ran.dir / "pic.png", picture);
  WriteBytes(ran.dir / "four.bmp", BuildBmp(BmpFixture{}));
  ran.run = RunInProcess(args, "", ran.dir.path);
}

TEST(AnyPictureRun, TwoBanksGiveTheirPaletteCellsAndIndexedPicture) {
  Ran ran;
  RunOn(ran, TwoBankPng(),
        {"pic.png", "--palette", "--layout", "--no-header", "--save-indexed=idx.png", "--lang=ja"});
  ASSERT_EQ(ran.run.exitStatus, 0) << ran.run.console;
  EXPECT_NE(ran.run.errors.find("(1色)"), std::string::npos) << ran.run.errors;
  // Two banks of 16 entries: entry 0 black, then the colours darkest first.
  const Bytes expectedPalette = {
      0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05,
      0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09, 0x00, 0x0A, 0x00,
      0x0B, 0x00, 0x0C, 0x00, 0x0D, 0x00, 0x0E, 0x00, 0x0F, 0x00,  // bank 0: reds
      0x00, 0x00, 0x20, 0x00, 0x40, 0x00, 0x60, 0x00, 0x80, 0x00, 0xA0,
      0x00, 0xC0, 0x00, 0xE0, 0x00, 0x00, 0x01, 0x20, 0x01, 0x40, 0x01,
      0x60, 0x01, 0x80, 0x01, 0xA0, 0x01, 0xC0, 0x01, 0xE0, 0x01};  // bank 1: greens
  EXPECT_EQ(ReadBytes(ran.dir / "pic.pal"), expectedPalette);
  // The two cells differ only in their bank: one 4-bit cell, each pixel its
  // colour's place in the bank; the first row 0 2 3 4 5 6 7 8 (pixel 0
  // transparent), the left pixel of a pair in the low bits.
  const Bytes cells = ReadBytes(ran.dir / "pic.cel");
  ASSERT_EQ(cells.size(), 32u);
  EXPECT_EQ(Bytes(cells.begin(), cells.begin() + 4), (Bytes{0x20, 0x43, 0x65, 0x87}));
  // The one cell in bank 0 on the left, in bank 1 (bank x 4096) on the right.
  EXPECT_EQ(ReadBytes(ran.dir / "pic.lay"), (Bytes{0x00, 0x00, 0x00, 0x10}));
}

// The indexed PNG read back by libpng: 8-bit palette, 32 PLTE entries, each
// bank's entry 0 transparent, pixels bank x 16 + colour.
TEST(AnyPictureRun, TheIndexedPictureHoldsBankTimesSixteenPlusColour) {
  Ran ran;
  RunOn(ran, TwoBankPng(), {"pic.png", "--save-indexed=idx.png", "-q"});
  ASSERT_EQ(ran.run.exitStatus, 0) << ran.run.console;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const Bytes file = ReadBytes(ran.dir / "idx.png");
  ASSERT_NE(png_image_begin_read_from_memory(&image, file.data(), file.size()), 0);
  EXPECT_EQ(image.colormap_entries, 32u);
  image.format = PNG_FORMAT_RGBA_COLORMAP;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  Bytes colours(PNG_IMAGE_COLORMAP_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, colours.data()), 0);
  EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 16),
            (Bytes{0, 2, 3, 4, 5, 6, 7, 8, 16, 18, 19, 20, 21, 22, 23, 24}));
  EXPECT_EQ(Bytes(colours.begin(), colours.begin() + 8), (Bytes{0, 0, 0, 0, 8, 0, 0, 255}));
  EXPECT_EQ(colours[16 * 4 + 3], 0);
  EXPECT_EQ(Bytes(colours.begin() + 17 * 4, colours.begin() + 18 * 4), (Bytes{0, 8, 0, 255}));
}

// 8-bit cells have one transparent entry, 0: the indexed picture marks it
// alone, and a 256-colour picture that never uses it gets no tRNS at all.
TEST(AnyPictureRun, TheIndexedPictureOfEightBitCellsHasOneTransparentEntry) {
  BmpFixture noZero;
  noZero.bits = 8;
  noZero.pixels = MakePixels(8, 8, [](int32_t x, int32_t y) { return 16 + (x + y) % 16; });
  const std::vector<std::pair<std::vector<std::string>, Bytes>> cases = {
      {{"pic.png", "--depth=8", "--save-indexed=idx.png", "-q"},
       {0x00, 0x00, 0x00, 0x01, 0x74, 0x52, 0x4E, 0x53, 0x00, 0x40, 0xE6, 0xD8, 0x66}},
      {{"eight.bmp", "--save-indexed=idx.png", "-q"}, {}},
  };
  for (const auto& [args, trns] : cases) {
    Ran ran;
    WriteBytes(ran.dir / "eight.bmp", BuildBmp(noZero));
    RunOn(ran, TwoBankPng(), args);
    ASSERT_EQ(ran.run.exitStatus, 0) << ran.run.console;
    const Bytes file = ReadBytes(ran.dir / "idx.png");
    ASSERT_FALSE(FindPngChunk(file, "PLTE").empty()) << args[0];
    EXPECT_EQ(FindPngChunk(file, "tRNS"), trns) << args[0];
  }
}

TEST(AnyPictureRun, OnePaletteAndTheTransparentColour) {
  Ran ran;
  RunOn(ran, TwoBankPng(), {"pic.png", "--depth=8", "--palette", "--transparent=000040", "-q"});
  ASSERT_EQ(ran.run.exitStatus, 0) << ran.run.console;
  const Bytes palette = ReadBytes(ran.dir / "pic.pal");
  ASSERT_EQ(palette.size(), 512u);
  // Entry 0 the transparent blue 0x40 (15-bit 8 << 10), then the colours
  // darkest first: red 1, green 1 (luma counts green most), red 2 ...
  EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 8),
            (Bytes{0x00, 0x20, 0x01, 0x00, 0x20, 0x00, 0x02, 0x00}));
  EXPECT_EQ(ReadBytes(ran.dir / "pic.cel").size(), 2u * 64u);
}

// An indexed PNG whose tRNS makes index 3 transparent converts, read by its
// colours, exactly as the same picture in RGBA: the index is a hole, index 0
// (opaque in the tRNS) a colour like any other.
TEST(AnyPictureRun, AnIndexedPngsTransparencyCountsWhenReadByColour) {
  const std::vector<std::array<uint8_t, 3>> colours = {{0, 0, 0},   {200, 0, 0},   {0, 200, 0},
                                                       {0, 0, 200}, {200, 200, 0}, {0, 200, 200}};
  const std::vector<uint8_t> alpha = {255, 255, 255, 0};
  const auto indexAt = [](uint32_t x, uint32_t y) { return uint16_t((x + 2 * y + x / 8) % 6); };
  PngPicture indexed;
  indexed.width = 16;
  indexed.height = 8;
  indexed.colourType = 3;
  indexed.palette = colours;
  indexed.paletteAlpha = alpha;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) indexed.samples.push_back(indexAt(x, y));
  const Bytes rgba = TwoCellRgbaPng([&](uint32_t x, uint32_t y) {
    const uint16_t i = indexAt(x, y);
    const auto& c = colours[i];
    return std::array<uint16_t, 4>{c[0], c[1], c[2], uint16_t(i < alpha.size() ? alpha[i] : 255)};
  });
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--depth=4"}, {"--depth=8"}, {"--transparent=00C800"}}) {
    std::vector<std::string> args = {"pic.png", "--cells", "--layout", "--palette", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    Ran fromIndexed;
    Ran fromRgba;
    RunOn(fromIndexed, WritePngPicture(indexed), args);
    RunOn(fromRgba, rgba, args);
    ASSERT_EQ(fromIndexed.run.exitStatus, 0) << fromIndexed.run.console;
    ASSERT_EQ(fromRgba.run.exitStatus, 0) << fromRgba.run.console;
    for (const char* out : {"pic.cel", "pic.lay", "pic.pal"})
      EXPECT_EQ(ReadBytes(fromIndexed.dir / out), ReadBytes(fromRgba.dir / out))
          << out << " " << options[0];
  }
}

TEST(AnyPictureRun, RefusalsEndTheRunWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status = 1;  // 2: a malformed option
  };
  const std::vector<Case> cases = {
      {{"pic.png", "--max-banks=1"}, "パレットバンクが足りません。(必要=2,下限=2,上限=1)"},
      {{"pic.png", "--cell=16x8"}, "セル(0,0)の色数が多すぎます。(colors=30、透明色以外15色まで)"},
      {{"pic.png", "--max-banks=0"},
       "--max-banks のパラメーターが不正です [--max-banks=0] (1～16)",
       2},
      {{"pic.png", "--transparent=12345"},
       "--transparent のパラメーターが不正です [--transparent=12345] (16進数6桁の色 RRGGBB)",
       2},
      {{"pic.png", "--depth=6"}, "--depth のパラメーターが不正です [--depth=6] (4 または 8)", 2},
      {{"pic.png", "--entry-bits=8"},
       "パレットのない画像の--depth=4(セルごとのパレットバンク)は16bitのレイアウトのみ有効です。"},
      {{"pic.png", "--bank=0"},
       "パレットのない画像の--depth=4(セルごとのパレットバンク)と--bankは同時に指定できません。"},
      {{"four.bmp", "--save-indexed"},
       "--save-indexed は２５６色の画像か、パレットのない画像にのみ有効です。"},
      // The slash line keeps its refusal of a picture without a palette.
      {{"/Fpic.png"}, "[pic.png]はパレット形式のPNGではありません。(type=6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1 % c.args.size()]);
    Ran ran;
    std::vector<std::string> args = c.args;
    if (args[0][0] != '/') args.push_back("--lang=ja");
    RunOn(ran, TwoBankPng(), args);
    EXPECT_EQ(ran.run.exitStatus, c.status);
    const std::string said = ran.run.console + ran.run.errors;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_FALSE(FileExists(ran.dir / "pic.cel"));
    EXPECT_FALSE(FileExists(ran.dir / "four.cel"));
  }
}

// 16x8 RGBA, two cells: each pixel of cell c one of colours[c] (15-bit
// colours, drawn as 8 x each 5-bit component), in turn.
Bytes TwoCellPng(const std::vector<std::vector<uint16_t>>& colours) {
  return TwoCellRgbaPng([&](uint32_t x, uint32_t y) {
    const std::vector<uint16_t>& cell = colours[x / 8];
    const uint16_t c = cell[(x % 8 + 8 * y) % cell.size()];
    return std::array<uint16_t, 4>{uint16_t(8 * (c & 31)), uint16_t(8 * ((c >> 5) & 31)),
                                   uint16_t(8 * (c >> 10)), 255};
  });
}

// Three levels sharing one palette and one cell table, the palette grown by
// each seeded run; then the same levels strictly against the grown palette.
TEST(AnyPictureRun, LevelsShareOnePaletteSeededThenStrict) {
  TempDir dir;
  const std::vector<uint16_t> reds = {1, 2, 3, 4, 5};
  std::vector<uint16_t> blues;
  for (uint16_t k = 1; k <= 15; ++k) blues.push_back(uint16_t(k << 10));
  WriteBytes(dir / "level1.png", TwoCellPng({reds, {1, 2}}));
  WriteBytes(dir / "level2.png", TwoCellPng({{1, 2, 3, 4, 5, 6}, blues}));
  WriteBytes(dir / "level3.png", TwoCellPng({{2, 6}, {3 << 10}}));
  const auto run = [&](std::vector<std::string> args) {
    const RunResult r = RunInProcess(args, "", dir.path);
    EXPECT_EQ(r.exitStatus, 0) << r.console;
  };
  run({"level1.png", "--palette-add=shared.pal", "--cells=shared.cel", "-q"});
  Bytes expected(32, 0);
  for (uint8_t k = 1; k <= 5; ++k) expected[2 * k] = k;  // 0001 ... 0005 after entry 0
  EXPECT_EQ(ReadBytes(dir / "shared.pal"), expected);

  run({"level2.png", "--palette-add=shared.pal", "--append=shared.cel", "-q"});
  expected[12] = 6;  // red 6 into bank 0's free place 6
  expected.resize(64, 0);
  for (uint8_t k = 1; k <= 15; ++k) expected[32 + 2 * k + 1] = uint8_t(k << 2);  // 0400k
  EXPECT_EQ(ReadBytes(dir / "shared.pal"), expected);

  run({"level3.png", "--palette-add=shared.pal", "--append=shared.cel", "--palette", "-q"});
  EXPECT_EQ(ReadBytes(dir / "shared.pal"), expected);
  EXPECT_EQ(ReadBytes(dir / "level3.pal"), expected);
  const Bytes cells = ReadBytes(dir / "shared.cel");

  // The palette file is a prerequisite of a strict run and a target of a
  // seeded one, never both.
  run({"level1.png", "--palette-in=shared.pal", "--reference=shared.cel", "--layout",
       "--depfile=s.d", "-q"});
  EXPECT_NE(ReadText(dir / "s.d").find("shared.pal"), std::string::npos);
  run({"level1.png", "--palette-add=shared.pal", "--reference=shared.cel", "--layout",
       "--depfile=a.d", "-q"});
  const std::string seeded = ReadText(dir / "a.d");
  EXPECT_EQ(seeded.find("shared.pal"), seeded.rfind("shared.pal")) << seeded;

  // Strict: the grown palette serves all three, and the cell table is complete.
  for (const char* level : {"level1.png", "level2.png", "level3.png"}) {
    SCOPED_TRACE(level);
    run({level, "--palette-in=shared.pal", "--reference=shared.cel", "--layout", "-q"});
  }
  EXPECT_EQ(ReadBytes(dir / "shared.pal"), expected);
  EXPECT_EQ(ReadBytes(dir / "shared.cel"), cells);

  // Level 3's right cell: blue 3 is place 3 of bank 1, the first row all 3s.
  run({"level3.png", "--palette-in=shared.pal", "--cells=l3.cel", "-q"});
  const Bytes level3 = ReadBytes(dir / "l3.cel");
  ASSERT_EQ(level3.size(), 64u);
  EXPECT_EQ(Bytes(level3.begin() + 32, level3.begin() + 36), (Bytes{0x33, 0x33, 0x33, 0x33}));
  // Its left cell: red 2 and red 6 at places 2 and 6, in turn.
  EXPECT_EQ(Bytes(level3.begin(), level3.begin() + 4), (Bytes{0x62, 0x62, 0x62, 0x62}));

  // A colour the strict palette lacks is refused, naming the cell and colour.
  WriteBytes(dir / "level4.png", TwoCellPng({{2}, {7}}));
  const RunResult refused =
      RunInProcess({"level4.png", "--palette-in=shared.pal", "--lang=ja"}, "", dir.path);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE((refused.console + refused.errors)
                .find("セル(8,0)の色(0007)がパレットファイルのどのバンクにもありません。"),
            std::string::npos)
      << refused.console << refused.errors;
}

// --depth=8 with a given palette: one palette of 255 colours, so a cell may
// have more than a bank's 15. Seeded from nothing, grown, then strict.
TEST(AnyPictureRun, OnePaletteSeededAndStrictTakesCellsOfManyColours) {
  TempDir dir;
  std::vector<uint16_t> reds;  // 15-bit 1 ... 20: reds 8 ... 160
  for (uint16_t k = 1; k <= 20; ++k) reds.push_back(k);
  std::vector<uint16_t> grown;  // reds 18 ... 31, then greens 0x20 ... 0xC0
  for (uint16_t k = 18; k <= 31; ++k) grown.push_back(k);
  for (uint16_t k = 1; k <= 6; ++k) grown.push_back(uint16_t(k << 5));
  WriteBytes(dir / "one.png", TwoCellPng({reds, {1, 2, 3}}));
  WriteBytes(dir / "two.png", TwoCellPng({grown, {1}}));
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--depth=8", "--layout", "--no-header", "-q"});
    const RunResult r = RunInProcess(args, "", dir.path);
    EXPECT_EQ(r.exitStatus, 0) << r.console << r.errors;
  };
  // Cell i's pixel p (row by row) is colour list[p % size]; each 8-bit pixel
  // its colour's place in the palette.
  const auto cell = [](size_t size, auto placeOf) {
    Bytes out;
    for (size_t p = 0; p < 64; ++p) out.push_back(placeOf(p % size));
    return out;
  };
  run({"one.png", "--palette-add=shared.pal", "--cells=one.cel"});
  Bytes palette(512, 0);
  for (uint8_t k = 1; k <= 20; ++k) palette[2 * k] = k;  // red k at place k
  EXPECT_EQ(ReadBytes(dir / "shared.pal"), palette);
  Bytes cells = cell(20, [](size_t i) { return uint8_t(1 + i); });
  const Bytes right = cell(3, [](size_t i) { return uint8_t(1 + i); });
  cells.insert(cells.end(), right.begin(), right.end());
  EXPECT_EQ(ReadBytes(dir / "one.cel"), cells);
  EXPECT_EQ(ReadBytes(dir / "one.lay"), (Bytes{0x00, 0x00, 0x01, 0x00}));

  // The new colours take the free places behind red 20, in the cell's order:
  // reds 21 ... 31 at 21 ... 31, greens 1 ... 6 at 32 ... 37.
  run({"two.png", "--palette-add=shared.pal", "--cells=two.cel"});
  for (uint8_t k = 21; k <= 31; ++k) palette[2 * k] = k;
  for (uint8_t k = 1; k <= 6; ++k) palette[2 * (31 + k)] = uint8_t(k << 5);
  EXPECT_EQ(ReadBytes(dir / "shared.pal"), palette);
  cells = cell(20, [](size_t i) { return uint8_t(i < 14 ? 18 + i : 32 + (i - 14)); });
  cells.insert(cells.end(), 64, 1);
  EXPECT_EQ(ReadBytes(dir / "two.cel"), cells);

  // Strict: the same places, the palette kept as it is.
  run({"two.png", "--palette-in=shared.pal", "--cells=strict.cel", "--palette"});
  EXPECT_EQ(ReadBytes(dir / "strict.cel"), cells);
  EXPECT_EQ(ReadBytes(dir / "two.pal"), palette);
  EXPECT_EQ(ReadBytes(dir / "shared.pal"), palette);

  // The limit is the palette's: 250 colours given and 10 new are 260.
  Bytes full(512, 0);
  for (size_t k = 1; k <= 250; ++k) full[2 * k] = uint8_t(k), full[2 * k + 1] = 0x40;  // 0x40kk
  WriteBytes(dir / "full.pal", full);
  std::vector<uint16_t> blues;
  for (uint16_t k = 1; k <= 10; ++k) blues.push_back(uint16_t(k << 10));
  WriteBytes(dir / "three.png", TwoCellPng({blues, {0x4001}}));
  const RunResult refused =
      RunInProcess({"three.png", "--depth=8", "--palette-add=full.pal", "--lang=en"}, "", dir.path);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE((refused.console + refused.errors)
                .find("the picture has too many colours (colors=260, at most 255 besides "
                      "transparent)"),
            std::string::npos)
      << refused.console << refused.errors;
  EXPECT_EQ(ReadBytes(dir / "full.pal"), full);
}

// A palette picture given a palette is matched by colour, index 0 transparent.
// A cell the reference table lacks: a run that built its own palette says
// that its colour numbers are its own and names --palette-in; a run given
// the palette, or of a palette picture, names the cell alone.
TEST(AnyPictureRun, AReferenceMismatchOfABuiltPaletteNamesPaletteIn) {
  TempDir dir;
  WriteBytes(dir / "level1.png", TwoCellPng({{1, 2, 3, 4, 5}, {1, 2}}));
  WriteBytes(dir / "level2.png", TwoCellPng({{1, 2, 3, 4, 5, 6}, {1 << 10}}));
  WriteBytes(dir / "four.bmp", BuildBmp(BmpFixture{}));
  const auto refusal = [&dir](std::vector<std::string> args) {
    args.push_back("--lang=en");
    const RunResult r = RunInProcess(args, "", dir.path);
    EXPECT_EQ(r.exitStatus, 1);
    return r.errors;
  };
  ASSERT_EQ(RunInProcess({"level1.png", "--palette-add=shared.pal", "--cells=shared.cel", "-q"}, "",
                         dir.path)
                .exitStatus,
            0);
  const std::string hint =
      "quarvel: this run built its palette from the picture, so its colour numbers need not be "
      "the cell\nquarvel: file's: give the palette the cell file was made with as --palette-in.\n";
  const std::string own = refusal({"level2.png", "--reference=shared.cel"});
  EXPECT_NE(own.find("no cell of the cell file matches the cell at (0,0).\n" + hint),
            std::string::npos)
      << own;
  const std::string given =
      refusal({"level2.png", "--reference=shared.cel", "--palette-in=shared.pal"});
  EXPECT_EQ(given.find("--palette-in."), std::string::npos) << given;
  const std::string indexed = refusal({"four.bmp", "--reference=shared.cel"});
  EXPECT_NE(indexed.find("matches the cell"), std::string::npos) << indexed;
  EXPECT_EQ(indexed.find("--palette-in."), std::string::npos) << indexed;
}

TEST(AnyPictureRun, PalettePicturesAreMatchedByColourAgainstAGivenPalette) {
  TempDir dir;
  Bytes pal(32, 0);
  pal[2 * 3] = 0x1F;  // place 3: red 31
  WriteBytes(dir / "fixed.pal", pal);
  BmpFixture fixture;
  fixture.width = 8;
  fixture.height = 8;
  fixture.pixels = MakePixels(8, 8, [](int x, int) { return x % 2 == 0 ? 0 : 9; });
  fixture.palette.assign(16, {0, 0, 0});
  fixture.palette[9] = {0, 0, 255};  // blue, green, red
  WriteBytes(dir / "pic.bmp", BuildBmp(fixture));
  const RunResult r = RunInProcess({"pic.bmp", "--palette-in=fixed.pal", "-q"}, "", dir.path);
  ASSERT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(Bytes(ReadBytes(dir / "pic.cel")), Bytes(32, 0x30));

  // --depth asks for the colours too: the 16-colour picture packed afresh,
  // red the one colour of bank 0; without it the picture converts as it is.
  ASSERT_EQ(RunInProcess({"pic.bmp", "--depth=4", "--palette", "-q"}, "", dir.path).exitStatus, 0);
  EXPECT_EQ(ReadBytes(dir / "pic.cel"), Bytes(32, 0x10));
  EXPECT_EQ(ReadBytes(dir / "pic.pal"), (Bytes{0, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(RunInProcess({"pic.bmp", "--palette", "-q"}, "", dir.path).exitStatus, 0);
  EXPECT_EQ(ReadBytes(dir / "pic.cel"), Bytes(32, 0x90));
}

// A 4-bit picture of several banks made truecolour: 32x24 cells of 8x8, cell
// (cx, cy) in bank (cx + 2 cy) % 5, its pixels 0 ... 15 of the bank, 0
// transparent; five banks of distinct 15-bit colours. Converted, and drawn
// back from the cells, layout and palette, every pixel has its colour again.
TEST(AnyPictureRun, AMultiBankPictureDrawnBackHasExactlyItsColours) {
  constexpr uint32_t kWidth = 32 * 8;
  constexpr uint32_t kHeight = 24 * 8;
  const auto colourOf = [](uint32_t bank, uint32_t value) {
    return uint16_t((bank * 16 + value) * 97 % 32768);  // distinct for 80 entries
  };
  std::vector<uint16_t> truth(kWidth * kHeight);  // 15-bit colour, 0xFFFF transparent
  PngPicture p;
  p.width = kWidth;
  p.height = kHeight;
  p.colourType = 6;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t bank = (x / 8 + 2 * (y / 8)) % 5;
      const uint32_t value = (x * 7 + y * 3 + x * y / 8) % 16;
      const uint16_t c = colourOf(bank, value);
      truth[y * kWidth + x] = value == 0 ? 0xFFFF : c;
      p.samples.insert(p.samples.end(), {uint16_t(8 * (c & 31)), uint16_t(8 * ((c >> 5) & 31)),
                                         uint16_t(8 * (c >> 10)), uint16_t(value == 0 ? 0 : 255)});
    }
  TempDir dir;
  WriteBytes(dir / "pic.png", WritePngPicture(p));
  const RunResult run = RunInProcess(
      {"pic.png", "--layout", "--palette", "--flip=both", "--save-indexed=idx.png", "-q"}, "",
      dir.path);
  ASSERT_EQ(run.exitStatus, 0) << run.console;
  const Bytes cells = ReadBytes(dir / "pic.cel");
  const Bytes layout = ReadBytes(dir / "pic.lay");
  const Bytes palette = ReadBytes(dir / "pic.pal");
  EXPECT_LE(palette.size(), 5u * 32u);
  RenderGeometry g;
  g.cellBits = 4;
  ASSERT_TRUE(ApplyLayoutHeaderHints(g, ReadLayoutHeaderHints(layout)));
  const RenderResult drawn = RenderLayout(cells, layout, g);
  ASSERT_EQ(drawn.failure, RenderFailure::None);
  ASSERT_EQ(drawn.width, int32_t(kWidth));
  int32_t wrong = 0;
  for (size_t i = 0; i < truth.size(); ++i) {
    const uint8_t index = drawn.pixels[i];
    const size_t at = 2 * size_t(index);
    const uint16_t colour = (index & 15) == 0 || at + 1 >= palette.size()
                                ? uint16_t(0xFFFF)
                                : uint16_t(palette[at] | palette[at + 1] << 8);
    if (colour != truth[i]) ++wrong;
  }
  EXPECT_EQ(wrong, 0);

  // The indexed picture converted with per-cell banks gives the same cells
  // and layout, and the same colours in the banks in use.
  const RunResult again = RunInProcess(
      {"idx.png", "--banks=cell", "--layout", "--palette", "--flip=both", "-q"}, "", dir.path);
  ASSERT_EQ(again.exitStatus, 0) << again.console;
  EXPECT_EQ(ReadBytes(dir / "idx.cel"), cells);
  EXPECT_EQ(ReadBytes(dir / "idx.lay"), layout);
  const Bytes indexedPalette = ReadBytes(dir / "idx.pal");
  ASSERT_GE(indexedPalette.size(), palette.size());
  EXPECT_EQ(Bytes(indexedPalette.begin(), indexedPalette.begin() + std::ptrdiff_t(palette.size())),
            palette);
}

}  // namespace

#endif
