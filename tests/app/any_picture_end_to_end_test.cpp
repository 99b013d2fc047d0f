// Whole POSIX runs on pictures without a palette: the palette of the banks in
// use, the cells drawn in their banks, the indexed PNG, the refusals and the
// slash line's unchanged refusal of the same file.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/png_fixture.h"
#include "support/test_support.h"

#ifdef QUARVEL_HAVE_PNG
#include <png.h>

namespace {

using Bytes = std::vector<uint8_t>;

// 16x8 RGBA: the left cell reds 8k (k = 1 ... 15, 15-bit colour k), the right
// cell greens 8k (15-bit colour 32k), so no bank holds both; pixel 0 of each
// row transparent by its alpha, and one red (12, 0, 0) that becomes red 8.
Bytes TwoBankPng() {
  PngPicture p;
  p.width = 16;
  p.height = 8;
  p.colourType = 6;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const uint16_t k = uint16_t(1 + (x % 8 + 8 * y) % 15);
      const uint16_t alpha = x % 8 == 0 ? 0 : 255;
      const uint16_t level = uint16_t(8 * k + (x == 1 && y == 0 ? 4 : 0));
      if (x < 8)
        p.samples.insert(p.samples.end(), {level, 0, 0, alpha});
      else
        p.samples.insert(p.samples.end(), {0, uint16_t(8 * k), 0, alpha});
    }
  return WritePngPicture(p);
}

struct Ran {
  RunResult run;
  TempDir dir;
};

void RunOn(Ran& ran, const Bytes& picture, const std::vector<std::string>& args) {
  WriteBytes(ran.dir / "pic.png", picture);
  ran.run = RunInProcess(args, "", ran.dir.path);
}

TEST(AnyPictureRun, TwoBanksGiveTheirPaletteCellsAndIndexedPicture) {
  Ran ran;
  RunOn(ran, TwoBankPng(),
        {"pic.png", "--palette", "--layout", "--no-header", "--save-indexed=idx.png"});
  ASSERT_EQ(ran.run.exitStatus, 0) << ran.run.console;
  EXPECT_NE(ran.run.console.find("(1色)"), std::string::npos) << ran.run.console;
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
  EXPECT_EQ(ReadBytes(ran.dir / "pic.lay").size(), 4u);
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

TEST(AnyPictureRun, RefusalsEndTheRunWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"pic.png", "--max-banks=1"}, "パレットバンクが足りません。(必要=2,下限=2,上限=1)"},
      {{"pic.png", "--cell=16x8"}, "セル(0,0)の色数が多すぎます。(colors=30、透明色以外15色まで)"},
      {{"pic.png", "--max-banks=0"},
       "--max-banks のパラメーターが不正です [--max-banks=0] (1～16)"},
      {{"pic.png", "--transparent=12345"},
       "--transparent のパラメーターが不正です [--transparent=12345] (16進数6桁の色 RRGGBB)"},
      {{"pic.png", "--depth=6"}, "--depth のパラメーターが不正です [--depth=6] (4 または 8)"},
      // The slash line keeps its refusal of a picture without a palette.
      {{"/Fpic.png"}, "[pic.png]はパレット形式のPNGではありません。(type=6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1 % c.args.size()]);
    Ran ran;
    RunOn(ran, TwoBankPng(), c.args);
    EXPECT_EQ(ran.run.exitStatus, 1);
    EXPECT_NE(ran.run.console.find(c.message), std::string::npos) << ran.run.console;
    EXPECT_FALSE(FileExists(ran.dir / "pic.cel"));
  }
}

}  // namespace

#endif
