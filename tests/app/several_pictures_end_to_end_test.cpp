// Several pictures in one run of the built program, against the same pictures
// chained through --append and --palette-add and stacked into one picture:
// the banks and cells the run needs, and every layout drawn back from the
// shared table and palette giving its picture's colours exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cells/render_layout.h"
#include "support/png_fixture.h"
#include "support/test_support.h"

#ifdef QUARVEL_HAVE_PNG

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;
using Colours = std::vector<uint16_t>;  // 15-bit: red bits 0-4, green 5-9, blue 10-14

// A picture by its 15-bit colours, all opaque.
struct Map {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> pixels;  // row-major from the top
};

Bytes PngOf(const Map& map) {
  PngPicture png;
  png.width = map.width;
  png.height = map.height;
  for (const uint16_t c : map.pixels)
    png.samples.insert(png.samples.end(), {uint16_t(8 * (c & 31)), uint16_t(8 * ((c >> 5) & 31)),
                                           uint16_t(8 * (c >> 10))});
  return WritePngPicture(png);
}

// 8x8 cells side by side; pixel i of a cell (reading order) has its colour
// i modulo the count, so each cell uses every colour of its list.
Map CellRow(const std::vector<Colours>& cells) {
  Map map{uint32_t(8 * cells.size()), 8, {}};
  for (uint32_t y = 0; y < 8; ++y)
    for (const Colours& cell : cells)
      for (uint32_t x = 0; x < 8; ++x) map.pixels.push_back(cell[(x + 8 * y) % cell.size()]);
  return map;
}

// The pictures one above another, as one picture.
Map Stacked(const std::vector<Map>& parts) {
  Map all{parts.front().width, 0, {}};
  for (const Map& part : parts) {
    all.height += part.height;
    all.pixels.insert(all.pixels.end(), part.pixels.begin(), part.pixels.end());
  }
  return all;
}

// Red levels first .. last, as 15-bit colours.
Colours Reds(uint16_t first, uint16_t last) {
  Colours reds;
  for (uint16_t k = first; k <= last; ++k) reds.push_back(k);
  return reds;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Colours Joined(Colours a, const Colours& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The 15-bit colour of every pixel of a layout drawn back from the table and
// the palette (4-bit cells, the layout's header giving its size); 0xFFFF for
// a transparent pixel or an entry past the palette.
std::vector<uint16_t> DrawnBack(const Bytes& cells, const Bytes& layout, const Bytes& palette) {
  RenderGeometry g;
  g.cellBits = 4;
  if (!ApplyLayoutHeaderHints(g, ReadLayoutHeaderHints(layout))) return {};
  const RenderResult drawn = RenderLayout(cells, layout, g);
  if (drawn.failure != RenderFailure::None) return {};
  std::vector<uint16_t> colours;
  for (const uint8_t index : drawn.pixels) {
    const size_t at = 2 * size_t(index);
    colours.push_back((index & 15) == 0 || at + 1 >= palette.size()
                          ? uint16_t(0xFFFF)
                          : uint16_t(palette[at] | palette[at + 1] << 8));
  }
  return colours;
}

// Pixels where the layout drawn back differs from the picture (all of them
// when it cannot be drawn).
size_t WrongPixels(const Map& map, const Bytes& cells, const Bytes& layout, const Bytes& palette) {
  const std::vector<uint16_t> drawn = DrawnBack(cells, layout, palette);
  if (drawn.size() != map.pixels.size()) return map.pixels.size();
  size_t wrong = 0;
  for (size_t i = 0; i < drawn.size(); ++i) wrong += drawn[i] != map.pixels[i] ? 1 : 0;
  return wrong;
}

RunResult Quarvel(const fs::path& dir, const Args& args, const std::string& input = "") {
  return RunBinary(args, input, dir);
}

size_t Banks(const Bytes& palette) { return palette.size() / 32; }
size_t Cells(const Bytes& table) { return table.size() / 32; }

// aa: reds 1-8 and reds 9-15, one bank alone. bb: each of aa's cells with seven
// colours more. Chained, aa's run fills its one bank and bb's two cells need a
// bank each: three. Packed together each of bb's cells is a bank that holds
// one of aa's: two.
TEST(SeveralPicturesEndToEnd, JointPackingAcceptsWhatChainedRunsRefuse) {
  TempDir dir;
  const Map a = CellRow({Reds(1, 8), Reds(9, 15)});
  const Map b = CellRow({Joined(Reds(1, 8), Reds(16, 22)), Joined(Reds(9, 15), Reds(23, 29))});
  WriteBytes(dir / "aa.png", PngOf(a));
  WriteBytes(dir / "bb.png", PngOf(b));

  const RunResult first = Quarvel(
      dir.path, {"aa.png", "--cells=t.cel", "--palette-add=s.pal", "--max-banks=2", "--lang=en"});
  ASSERT_EQ(first.exitStatus, 0) << first.console << first.errors;
  EXPECT_EQ(Banks(ReadBytes(dir / "s.pal")), 1u);
  const RunResult chained = Quarvel(
      dir.path, {"bb.png", "--append=t.cel", "--palette-add=s.pal", "--max-banks=2", "--lang=en"});
  EXPECT_EQ(chained.exitStatus, 1);
  EXPECT_NE((chained.console + chained.errors).find("needed=3"), std::string::npos)
      << chained.console << chained.errors;

  const RunResult joint = Quarvel(dir.path, {"aa.png", "bb.png", "--cells=j.cel", "--palette=j.pal",
                                             "--layout", "--max-banks=2", "--verify", "--lang=en"});
  ASSERT_EQ(joint.exitStatus, 0) << joint.console << joint.errors;
  const Bytes cells = ReadBytes(dir / "j.cel");
  const Bytes palette = ReadBytes(dir / "j.pal");
  EXPECT_EQ(Banks(palette), 2u);
  EXPECT_EQ(Cells(cells), 4u);
  EXPECT_EQ(WrongPixels(a, cells, ReadBytes(dir / "aa.lay"), palette), 0u);
  EXPECT_EQ(WrongPixels(b, cells, ReadBytes(dir / "bb.lay"), palette), 0u);
}

// Part `part` of a map of 32x32 cells. Four themes of fifteen colours; part 0
// draws each cell in half a theme (its first eight colours or its last seven),
// so alone its cells fit two banks of two halves each; parts 1 and 2 draw
// each cell in a whole theme. Chained, part 0's two mixed banks serve none of
// the themes: six banks; the themes themselves are the fewest, four. Twelve
// cell shapes, each of a step through its colours prime to 7, 8 and 15.
Map MapPart(uint32_t part) {
  constexpr uint32_t kCells = 32;
  const auto theme = [](uint32_t t, uint32_t k) {
    return uint16_t((t * 15 + k + 1) * 531 % 32768);
  };
  const uint32_t steps[] = {1, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47};
  Map map{8 * kCells, 8 * kCells, std::vector<uint16_t>(64 * kCells * kCells)};
  for (uint32_t cy = 0; cy < kCells; ++cy)
    for (uint32_t cx = 0; cx < kCells; ++cx) {
      const uint32_t h = (cx * 73856093u) ^ (cy * 19349663u) ^ (part * 83492791u);
      const uint32_t shape = h % 12, t = h / 12 % 4;
      Colours set;
      const uint32_t from = part != 0 || t % 2 == 0 ? 0 : 8;
      const uint32_t to = part != 0 || t % 2 == 1 ? 15 : 8;
      for (uint32_t k = from; k < to; ++k) set.push_back(theme(t, k));
      for (uint32_t i = 0; i < 64; ++i)
        map.pixels[(8 * cy + i / 8) * map.width + 8 * cx + i % 8] =
            set[(i * steps[shape] + shape) % set.size()];
    }
  return map;
}

// The three parts in one run need no more banks or cells than the parts
// chained or stacked into one picture, and each part draws back exactly.
TEST(SeveralPicturesEndToEnd, ThreePartMapInOneRun) {
  TempDir dir;
  const std::vector<Map> parts = {MapPart(0), MapPart(1), MapPart(2)};
  const Args names = {"part1.png", "part2.png", "part3.png"};
  for (size_t i = 0; i < parts.size(); ++i) WriteBytes(dir / names[i], PngOf(parts[i]));
  WriteBytes(dir / "stacked.png", PngOf(Stacked(parts)));
  const auto run = [&](Args args) {
    args.push_back("-q");
    const RunResult r = Quarvel(dir.path, args);
    EXPECT_EQ(r.exitStatus, 0) << r.console << r.errors;
  };
  run({names[0], "--cells=c.cel", "--palette-add=c.pal"});
  run({names[1], "--append=c.cel", "--palette-add=c.pal"});
  run({names[2], "--append=c.cel", "--palette-add=c.pal"});
  run({"stacked.png", "--cells=s.cel", "--palette=s.pal"});
  run({names[0], names[1], names[2], "--cells=j.cel", "--palette=j.pal", "--layout", "--verify"});

  const Bytes cells = ReadBytes(dir / "j.cel");
  const Bytes palette = ReadBytes(dir / "j.pal");
  EXPECT_EQ(Banks(ReadBytes(dir / "c.pal")), 6u);
  EXPECT_EQ(Banks(palette), 4u);
  EXPECT_LE(Banks(palette), Banks(ReadBytes(dir / "s.pal")));
  EXPECT_LE(Cells(cells), Cells(ReadBytes(dir / "c.cel")));
  EXPECT_LE(Cells(cells), Cells(ReadBytes(dir / "s.cel")));
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string layout = names[i].substr(0, 5) + ".lay";
    EXPECT_EQ(WrongPixels(parts[i], cells, ReadBytes(dir / layout), palette), 0u);
  }
}

// 2x2 cells, eight different ones over two pictures of four: with offset 1020
// the second picture's cells 4-7 are written as 1024-1027, which read back as
// flip bits. --verify ends the run with the cause, naming that picture, and
// nothing is written.
TEST(SeveralPicturesEndToEnd, VerifyNamesThePictureThatDoesNotDrawBack) {
  TempDir dir;
  for (const int n : {0, 1}) {
    BmpFixture fixture;
    fixture.bits = 8;
    fixture.width = 8;
    fixture.height = 2;
    fixture.pixels = MakePixels(8, 2, [n](int x, int y) { return 1 + x + 8 * y + 16 * n; });
    WriteBytes(dir / (n == 0 ? "aa.bmp" : "bb.bmp"), BuildBmp(fixture));
  }
  const Args args = {"aa.bmp",        "bb.bmp",        "--layout", "--cell=2x2",
                     "--offset=1020", "--max-cells=8", "--lang=en"};
  Args verified = args;
  verified.push_back("--verify");
  const RunResult r = Quarvel(dir.path, verified);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.errors.find("bb.bmp: verify: the entry cannot hold cell 7"), std::string::npos)
      << r.errors;
  EXPECT_EQ(r.errors.find("aa.bmp:"), std::string::npos) << r.errors;
  EXPECT_EQ(ListFolder(dir.path), (Args{"aa.bmp", "bb.bmp"}));
  // Without it the run warns and writes.
  const RunResult plain = Quarvel(dir.path, args);
  EXPECT_EQ(plain.exitStatus, 0) << plain.errors;
  EXPECT_TRUE(FileExists(dir / "bb.lay"));
}

const uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00;

// A table and a palette made from aa (red), then grown by bb (green, red) and
// cc (blue, green) in one run: each shared file written once, the new cells
// and colours in picture order; the depfile names every input and output. A
// reference without cc's blue refuses cc, and nothing is written.
TEST(SeveralPicturesEndToEnd, SharedFilesGrowOnceInPictureOrder) {
  TempDir dir;
  WriteBytes(dir / "aa.png", PngOf(CellRow({{kRed}})));
  WriteBytes(dir / "bb.png", PngOf(CellRow({{kGreen}, {kRed}})));
  WriteBytes(dir / "cc.png", PngOf(CellRow({{kBlue}, {kGreen}})));
  RunResult r = Quarvel(dir.path, {"aa.png", "--cells=t.cel", "--palette-add=s.pal", "-q"});
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  const Bytes oneCell = ReadBytes(dir / "t.cel");
  r = Quarvel(dir.path,
              {"bb.png", "cc.png", "--append=t.cel", "--palette-add=s.pal", "--layout",
               "--no-header", "--depfile=d.d", "-i", "--lang=en"},
              "y\ny\ny\ny\ny\ny\n");
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  const auto prompts = [&r](const std::string& file) {
    size_t count = 0;
    for (size_t at = r.errors.find("replace " + file + "?"); at != std::string::npos;
         at = r.errors.find("replace " + file + "?", at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(prompts("t.cel"), 1u) << r.errors;
  // Red, green, blue in bank 0's places 1, 2, 3; the cells drawn in them.
  Bytes palette = {0x00, 0x00, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C};
  palette.resize(32, 0);
  EXPECT_EQ(ReadBytes(dir / "s.pal"), palette);
  EXPECT_EQ(oneCell, Bytes(32, 0x11));
  const Bytes table = Join({oneCell, Bytes(32, 0x22), Bytes(32, 0x33)});
  EXPECT_EQ(ReadBytes(dir / "t.cel"), table);
  EXPECT_EQ(ReadBytes(dir / "bb.lay"), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(ReadBytes(dir / "cc.lay"), (Bytes{2, 0, 1, 0}));
  EXPECT_EQ(ReadText(dir / "d.d"),
            "bb.lay cc.lay t.cel s.pal: bb.png \\\n  cc.png\n\nbb.png:\n\ncc.png:\n");

  // The grown files as a fixed reference, the pictures in the other order:
  // the same layouts, the reference and palette read, not written.
  WriteBytes(dir / "bb.lay", {});
  r = Quarvel(dir.path, {"cc.png", "bb.png", "--reference=t.cel", "--palette-in=s.pal", "--layout",
                         "--no-header", "--depfile=d.d", "-q"});
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(ReadBytes(dir / "bb.lay"), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(ReadBytes(dir / "cc.lay"), (Bytes{2, 0, 1, 0}));
  EXPECT_EQ(ReadBytes(dir / "t.cel"), table);
  EXPECT_EQ(ReadText(dir / "d.d"),
            "cc.lay bb.lay: s.pal \\\n  cc.png \\\n  bb.png \\\n  t.cel\n\ns.pal:\n\ncc.png:\n\n"
            "bb.png:\n\nt.cel:\n");

  // A reference without blue: cc is refused by name and every file stays.
  WriteBytes(dir / "r.cel", Bytes(table.begin(), table.begin() + 64));
  const auto before = ReadTree(dir.path);
  r = Quarvel(dir.path, {"bb.png", "cc.png", "--reference=r.cel", "--palette-in=s.pal", "--layout",
                         "--depfile=d.d", "--lang=en"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.errors.find("cc.png: no cell of the cell file matches the cell at (0,0)"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(ReadTree(dir.path), before);
}

}  // namespace

#endif
