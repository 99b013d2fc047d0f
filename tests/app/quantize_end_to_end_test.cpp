// Whole runs of the built program with --quantize: a picture that fits is
// converted as without it; one that does not is refused without it and fitted
// with it, and the files it writes are read back here and checked against
// the hardware's rules and the picture they stand for.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/png_fixture.h"
#include "support/test_support.h"

#ifdef QUARVEL_HAVE_PNG

namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;

constexpr uint32_t kSide = 32;

// The source colour of pixel (x, y) of the colourful picture: smooth ramps
// with a texture on them, so every cell holds far more than 15 colours; the
// top-left 4x4 pixels transparent by alpha.
std::array<uint16_t, 4> ColourfulAt(uint32_t x, uint32_t y) {
  const auto wave = uint16_t((x * 7 + y * 13) % 23);
  const uint16_t alpha = x < 4 && y < 4 ? 0 : 255;
  return {uint16_t(x * 7 + wave), uint16_t(y * 7 + wave), uint16_t(255 - (x + y) * 3), alpha};
}

Bytes ColourfulPng() {
  PngPicture p;
  p.width = kSide;
  p.height = kSide;
  p.colourType = 6;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const std::array<uint16_t, 4> c = ColourfulAt(x, y);
      p.samples.insert(p.samples.end(), c.begin(), c.end());
    }
  return WritePngPicture(p);
}

// 16x8: the left cell 15 reds, the right 15 greens, so two banks hold it
// exactly; pixel 0 of each row transparent.
Bytes FittingPng() {
  PngPicture p;
  p.width = 16;
  p.height = 8;
  p.colourType = 6;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const auto level = uint16_t(8 * (1 + (x % 8 + 8 * y) % 15));
      const uint16_t alpha = x % 8 == 0 ? 0 : 255;
      const std::array<uint16_t, 4> c = x < 8 ? std::array<uint16_t, 4>{level, 0, 0, alpha}
                                              : std::array<uint16_t, 4>{0, level, 0, alpha};
      p.samples.insert(p.samples.end(), c.begin(), c.end());
    }
  return WritePngPicture(p);
}

struct Ran {
  TempDir dir;
  RunResult run;
};

// The picture as pic.png, then the program run on it; `palette` (if any)
// written first as pal.pal.
void RunOn(Ran& ran, const Bytes& picture, const Args& options, const Bytes& palette = {}) {
  WriteBytes(ran.dir / "pic.png", picture);
  if (!palette.empty()) WriteBytes(ran.dir / "pal.pal", palette);
  Args args = {"pic.png", "--lang=en", "--layout", "--palette", "--no-header"};
  args.insert(args.end(), options.begin(), options.end());
  ran.run = RunBinary(args, "", ran.dir.path);
}

uint16_t Word16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// 15-bit colour, each 5-bit component widened to 8 as the hardware shows it.
std::array<int, 3> Shown(uint16_t c) {
  const auto widen = [](int v) { return v << 3 | v >> 2; };
  return {widen(c & 31), widen(c >> 5 & 31), widen(c >> 10 & 31)};
}

// The written cells, layout and palette of the 32x32 colourful picture read
// back and checked: entries within `maxBanks` banks, every colour 15-bit,
// transparent pixels entry 0 and opaque ones 1-15 of the cell's one bank (or
// 1-255 of the one palette), and the picture drawn back close to the source.
void ExpectFitted(const Ran& ran, int depth, int maxBanks, double minimumPsnr) {
  ASSERT_EQ(ran.run.exitStatus, 0) << ran.run.errors;
  const Bytes cells = ReadBytes(ran.dir / "pic.cel");
  const Bytes layout = ReadBytes(ran.dir / "pic.lay");
  const Bytes palette = ReadBytes(ran.dir / "pic.pal");
  const size_t cellBytes = depth == 8 ? 64 : 32;
  const size_t bankEntries = depth == 8 ? 256 : 16;
  ASSERT_EQ(layout.size(), 2u * 16u);
  ASSERT_EQ(palette.size() % (2 * bankEntries), 0u);
  ASSERT_LE(palette.size(), 2 * bankEntries * size_t(depth == 8 ? 1 : maxBanks));
  for (size_t i = 0; i < palette.size(); i += 2) EXPECT_LE(Word16(palette, i), 0x7FFF) << i;
  double squared = 0;
  int opaque = 0;
  for (uint32_t position = 0; position < 16; ++position) {
    const uint16_t entry = Word16(layout, 2 * position);
    const size_t cell = entry & 0x3FF;
    const size_t bank = depth == 8 ? 0 : entry >> 12;
    ASSERT_LT(bank, palette.size() / (2 * bankEntries));
    ASSERT_LT((cell + 1) * cellBytes, cells.size() + 1);
    ASSERT_EQ(entry & 0x0C00, 0) << "no flips asked";
    for (uint32_t i = 0; i < 64; ++i) {
      const uint32_t x = position % 4 * 8 + i % 8;
      const uint32_t y = position / 4 * 8 + i / 8;
      const uint8_t byte = cells[cell * cellBytes + (depth == 8 ? i : i / 2)];
      const int value = depth == 8 ? byte : (i % 2 == 0 ? byte & 15 : byte >> 4);
      const std::array<uint16_t, 4> source = ColourfulAt(x, y);
      ASSERT_EQ(value == 0, source[3] < 128) << x << "," << y;
      if (value == 0) continue;
      const std::array<int, 3> shown = Shown(Word16(palette, 2 * (bank * bankEntries + value)));
      for (int k = 0; k < 3; ++k) squared += std::pow(shown[k] - source[k], 2);
      ++opaque;
    }
  }
  const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * opaque)));
  EXPECT_GE(psnr, minimumPsnr);
}

Bytes Outputs(const Ran& ran) {
  Bytes all;
  for (const char* name : {"pic.cel", "pic.lay", "pic.pal"}) {
    const Bytes b = ReadBytes(ran.dir / name);
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

TEST(QuantizeRun, APictureThatFitsIsConvertedAsWithoutIt) {
  for (const Args& options : {Args{}, Args{"--depth=8"}, Args{"--max-banks=2"}}) {
    Ran plain;
    Ran quantized;
    Args withSaved = options;
    withSaved.push_back("--save-indexed=idx.png");
    RunOn(plain, FittingPng(), withSaved);
    withSaved.push_back("--quantize");
    RunOn(quantized, FittingPng(), withSaved);
    ASSERT_EQ(plain.run.exitStatus, 0) << plain.run.errors;
    ASSERT_EQ(quantized.run.exitStatus, 0) << quantized.run.errors;
    for (const char* name : {"pic.cel", "pic.lay", "pic.pal", "idx.png"})
      EXPECT_EQ(ReadBytes(plain.dir / name), ReadBytes(quantized.dir / name)) << name;
    EXPECT_EQ(plain.run.console, quantized.run.console);
  }
}

TEST(QuantizeRun, ATooColourfulPictureIsRefusedWithoutItAndFittedWithIt) {
  Ran refused;
  RunOn(refused, ColourfulPng(), {});
  EXPECT_EQ(refused.run.exitStatus, 1);
  EXPECT_NE(refused.run.errors.find("cell (0,0) has too many colours"), std::string::npos)
      << refused.run.errors;
  EXPECT_FALSE(FileExists(refused.dir / "pic.cel"));

  struct Case {
    Args options;
    int depth;
    int maxBanks;
    double minimumPsnr;
  };
  const std::vector<Case> cases = {
      {{"--quantize"}, 4, 16, 30},
      {{"--quantize", "--max-banks=4"}, 4, 4, 27},
      {{"--quantize", "--max-banks=1"}, 4, 1, 22},
      {{"--quantize", "--depth=8"}, 8, 1, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    Ran ran;
    RunOn(ran, ColourfulPng(), c.options);
    ExpectFitted(ran, c.depth, c.maxBanks, c.minimumPsnr);
  }
}

TEST(QuantizeRun, TheSameRunWritesTheSameFiles) {
  Ran first;
  Ran second;
  RunOn(first, ColourfulPng(), {"--quantize", "--max-banks=3"});
  RunOn(second, ColourfulPng(), {"--quantize", "--max-banks=3"});
  ASSERT_EQ(first.run.exitStatus, 0) << first.run.errors;
  EXPECT_EQ(Outputs(first), Outputs(second));
  EXPECT_EQ(first.run.console, second.run.console);
}

TEST(QuantizeRun, EveryDitherModeFitsAndEachDrawsDifferently) {
  std::vector<Bytes> outputs;
  for (const char* mode : {"--dither=none", "--dither=ordered", "--dither=diffusion"}) {
    SCOPED_TRACE(mode);
    Ran ran;
    RunOn(ran, ColourfulPng(), {"--quantize", "--max-banks=2", mode});
    ExpectFitted(ran, 4, 2, 24);
    outputs.push_back(Outputs(ran));
  }
  EXPECT_NE(outputs[0], outputs[1]);
  EXPECT_NE(outputs[0], outputs[2]);
  EXPECT_NE(outputs[1], outputs[2]);
}

// Two banks of 15 colours: greys and a blue-green ramp, as a .pal holds them.
Bytes GivenPalette() {
  Bytes pal;
  for (int bank = 0; bank < 2; ++bank)
    for (int i = 0; i < 16; ++i) {
      const int v = i * 2;
      const int c = i == 0 ? 0 : bank == 0 ? v | v << 5 | v << 10 : (v / 2) | v << 5 | 31 << 10;
      pal.push_back(uint8_t(c));
      pal.push_back(uint8_t(c >> 8));
    }
  return pal;
}

TEST(QuantizeRun, APaletteGivenIsKeptAndAddedTo) {
  Ran refused;
  RunOn(refused, ColourfulPng(), {"--palette-in=pal.pal"}, GivenPalette());
  EXPECT_EQ(refused.run.exitStatus, 1);

  Ran fixed;
  RunOn(fixed, ColourfulPng(), {"--quantize", "--palette-in=pal.pal"}, GivenPalette());
  ExpectFitted(fixed, 4, 2, 12);
  EXPECT_EQ(ReadBytes(fixed.dir / "pic.pal"), GivenPalette());

  // Seeded: one bank of three colours grows, new banks follow, the file is
  // written back with the given colours in their places.
  Bytes seed(32, 0);
  for (const int place : {1, 2, 3}) seed[size_t(2 * place)] = uint8_t(place * 8);
  Ran seeded;
  RunOn(seeded, ColourfulPng(), {"--quantize", "--max-banks=4", "--palette-add=pal.pal"}, seed);
  ExpectFitted(seeded, 4, 4, 26);
  const Bytes grown = ReadBytes(seeded.dir / "pal.pal");
  EXPECT_EQ(grown, ReadBytes(seeded.dir / "pic.pal"));
  ASSERT_GT(grown.size(), seed.size());
  EXPECT_EQ(Bytes(grown.begin(), grown.begin() + 8), Bytes(seed.begin(), seed.begin() + 8));
}

TEST(QuantizeRun, TheSummarySaysHowCloseAndVerifySaysWhatItCompared) {
  Ran ran;
  RunOn(ran, ColourfulPng(), {"--quantize", "--max-banks=2", "--verify"});
  ASSERT_EQ(ran.run.exitStatus, 0) << ran.run.errors;
  for (const char* line : {"banks used       :     2", "PSNR             : ", "mean error       : ",
                           "worst cell       : (", "verified: every pixel of the reduced picture"})
    EXPECT_NE(ran.run.console.find(line), std::string::npos) << line << "\n" << ran.run.console;

  Ran quiet;
  RunOn(quiet, ColourfulPng(), {"--quantize", "--max-banks=2", "-q"});
  ASSERT_EQ(quiet.run.exitStatus, 0) << quiet.run.errors;
  EXPECT_EQ(quiet.run.console.find("PSNR"), std::string::npos) << quiet.run.console;

  // A picture that fits was not reduced: nothing to report.
  Ran exact;
  RunOn(exact, FittingPng(), {"--quantize", "--verify"});
  EXPECT_EQ(exact.run.console.find("PSNR"), std::string::npos) << exact.run.console;
  EXPECT_NE(exact.run.console.find("verified: every pixel drawn back"), std::string::npos);
}

TEST(QuantizeRun, IdleQuantizeAndDitherAreTold) {
  Ran ran;
  RunOn(ran, FittingPng(), {"--dither=ordered"});
  ASSERT_EQ(ran.run.exitStatus, 0) << ran.run.errors;
  EXPECT_NE(ran.run.errors.find("--dither does nothing without --quantize"), std::string::npos)
      << ran.run.errors;

  // A palette picture read by its own indices has no colours to reduce.
  Ran own;
  WriteBytes(own.dir / "four.bmp", BuildBmp(BmpFixture{}));
  own.run = RunBinary({"four.bmp", "--lang=en", "--quantize"}, "", own.dir.path);
  ASSERT_EQ(own.run.exitStatus, 0) << own.run.errors;
  EXPECT_NE(own.run.errors.find("--quantize does nothing here"), std::string::npos)
      << own.run.errors;
}

}  // namespace

#endif  // QUARVEL_HAVE_PNG
