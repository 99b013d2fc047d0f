// Runs of several pictures: one cell table and one palette, a layout each.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/png_fixture.h"
#include "support/test_support.h"

namespace {

using Rgb = std::array<uint16_t, 3>;

// An RGB PNG of 8x8 cells side by side, each of one colour.
std::vector<uint8_t> SolidCells(const std::vector<Rgb>& cells) {
  PngPicture png;
  png.width = static_cast<uint32_t>(8 * cells.size());
  png.height = 8;
  for (uint32_t y = 0; y < 8; ++y)
    for (const Rgb& colour : cells)
      for (int x = 0; x < 8; ++x)
        png.samples.insert(png.samples.end(), colour.begin(), colour.end());
  return WritePngPicture(png);
}

const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};

std::vector<uint8_t> Repeat(uint8_t byte, size_t count) {
  return std::vector<uint8_t>(count, byte);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// a.png: red, green; b.png: green, blue. One bank holds all three colours,
// darkest first: blue 1, red 2, green 3 (15-bit 0x7C00, 0x001F, 0x03E0).
// Cells fill in picture order: a's red and green, then b's blue; b's green
// is a's cell 1.
TEST(SeveralPictures, ShareOneTableAndOnePalette) {
  struct Case {
    std::vector<std::string> order;
    std::vector<uint8_t> cells;
    std::vector<uint8_t> layoutA, layoutB;
  };
  const std::vector<uint8_t> red = Repeat(0x22, 32), green = Repeat(0x33, 32),
                             blue = Repeat(0x11, 32);
  const Case cases[] = {
      {{"aa.png", "bb.png"}, Join({red, green, blue}), {0, 0, 1, 0}, {1, 0, 2, 0}},
      // The other order numbers the cells otherwise; banks and palette stay.
      {{"bb.png", "aa.png"}, Join({green, blue, red}), {2, 0, 0, 0}, {0, 0, 1, 0}},
  };
  std::vector<uint8_t> palette = {0x00, 0x00, 0x00, 0x7C, 0x1F, 0x00, 0xE0, 0x03};
  palette.resize(32, 0);
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir / "aa.png", SolidCells({kRed, kGreen}));
    WriteBytes(dir / "bb.png", SolidCells({kGreen, kBlue}));
    std::vector<std::string> args = c.order;
    args.insert(args.end(), {"--layout", "--palette", "--no-header", "-q"});
    const RunResult run = RunInProcess(args, "", dir.path);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string first = c.order[0].substr(0, 2);
    EXPECT_EQ(ReadBytes(dir / (first + ".cel")), c.cells);
    EXPECT_EQ(ReadBytes(dir / (first + ".pal")), palette);
    EXPECT_EQ(ReadBytes(dir / "aa.lay"), c.layoutA);
    EXPECT_EQ(ReadBytes(dir / "bb.lay"), c.layoutB);
  }
}

// A picture that cannot be read fails the run and every old file stays.
TEST(SeveralPictures, OnePictureFailsNothingIsWritten) {
  TempDir dir;
  WriteBytes(dir / "aa.png", SolidCells({kRed}));
  WriteText(dir / "bb.png", "not a picture");
  WriteText(dir / "aa.lay", "old");
  const RunResult run = RunInProcess({"aa.png", "bb.png", "--layout", "--palette"}, "", dir.path);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.errors.find("bb.png"), std::string::npos) << run.errors;
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"aa.lay", "aa.png", "bb.png"}));
  EXPECT_EQ(ReadText(dir / "aa.lay"), "old");
}

// One name for a per-picture output cannot hold several layouts.
TEST(SeveralPictures, NamedLayoutIsRefused) {
  TempDir dir;
  WriteBytes(dir / "aa.png", SolidCells({kRed}));
  WriteBytes(dir / "bb.png", SolidCells({kBlue}));
  const RunResult run = RunInProcess({"aa.png", "bb.png", "--layout=x.lay"}, "", dir.path);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"aa.png", "bb.png"}));
}

// The bytes do not depend on how many pictures are read at once.
TEST(SeveralPictures, SameBytesWhateverJobs) {
  std::vector<std::vector<uint8_t>> results;
  for (const char* jobs : {"-j1", "-j8"}) {
    TempDir dir;
    std::vector<std::string> args = {jobs, "--layout", "--palette", "--output-dir=out"};
    const std::vector<Rgb> colours = {kRed, kGreen, kBlue, {255, 255, 0}, {0, 255, 255}};
    for (int i = 0; i < 12; ++i) {
      const std::string name = "p" + std::to_string(i) + ".png";
      WriteBytes(dir / name, SolidCells({colours[i % 5], colours[(i * 3 + 1) % 5]}));
      args.push_back(name);
    }
    std::filesystem::create_directory(dir.path / "out");
    const RunResult run = RunInProcess(args, "", dir.path);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    std::vector<uint8_t> all;
    for (const std::string& file : ListFolder(dir.path / "out")) {
      const std::vector<uint8_t> bytes = ReadBytes(dir / ("out/" + file));
      all.insert(all.end(), file.begin(), file.end());
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    results.push_back(all);
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
