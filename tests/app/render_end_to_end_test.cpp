// quarvel --render as a whole run: conversions drawn back give their own
// pixels (the bundled example, option sets, a shared cell table), missing
// cells are marked and fail the run, bad requests are refused with nothing
// written; and --verify ends a conversion whose layout does not draw back.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap_reader.h"
#include "bitmap/input_decoders.h"
#include "bitmap/picture_writer.h"
#include "core/messages.h"
#include "output/format_text.h"
#include "output/palette_output.h"
#include "support/example_picture.h"
#include "support/png_fixture.h"
#include "support/test_support.h"

namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using Expected = std::function<int(int32_t x, int32_t y)>;

// Expected texts come from the program's own message table, so rewording a message leaves these
// tests passing, while choosing the wrong message or the wrong values for it fails them.
const char* Text(MessageId id) { return MessageText(Language::Japanese, id); }

// A diagnostic as the POSIX grammar writes it on standard error.
std::string Diag(const std::string& message) { return "quarvel: " + message; }

// A POSIX run in Japanese, whatever the locale, so Text() gives its texts.
RunResult RunJa(Args args, const std::filesystem::path& folder) {
  // args is a copy, so the caller's list stays as it was and can be reused. At the front, the
  // option cannot be taken as the value of the caller's last option.
  args.insert(args.begin(), "--lang=ja");
  return RunInProcess(args, "", folder);
}

// A written picture in the form GetPixel reads: a PNG decoded, a BMP as it is.
Bytes ReadPicture(const std::string& path) {
  // The decoder works on the buffer in place, and that same buffer is returned. The check is
  // EXPECT because ASSERT cannot be used in a function that returns a value; after a failed decode
  // the bytes still go back, and the size checks in ExpectPicture are the next to judge them.
  Bytes file = ReadBytes(path);
  std::string message;
  EXPECT_TRUE(DecodeInputImage(file, path, message)) << message;
  return file;
}

void ExpectPicture(const Bytes& picture, int32_t width, int32_t height, const Expected& expected,
                   const std::string& what) {
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  GetBitmapInfo(picture, w, h, bits);
  ASSERT_EQ(w, width) << what;
  ASSERT_EQ(h, height) << what;
  ASSERT_EQ(bits, 8) << what;
  int wrong = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (BmpPixel(picture, x, y, false) == expected(x, y)) continue;
      if (wrong++ < 3)
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is "
                      << int{BmpPixel(picture, x, y, false)} << ", not " << expected(x, y);
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

// The output name for the picture: PNG where this build writes it.
std::string PictureName(const std::string& stem) {
  // Both the -o argument and the later read must use this same name, since the extension differs
  // between builds.
  return stem + (PngOutputAvailable() ? ".png" : ".bmp");
}

TEST(Render, TheBundledExampleDrawsBackPixelForPixel) {
  TempDir dir;
  const Bytes example = BuildExamplePicture();
  WriteBytes(dir / "example.bmp", example);
  ASSERT_EQ(RunInProcess({"/Fexample.bmp", "/LB", "/PB", "/V3", "/CG", "/CS", "/LS"}, "", dir.path)
                .exitStatus,
            0);
  for (const std::string& out : {PictureName("back"), std::string("back.bmp")}) {
    const RunResult r = RunJa({"--render", "--cells=example.cel", "--layout=example.lay",
                               "--palette=example.pal", "-o", out},
                              dir.path);
    ASSERT_EQ(r.exitStatus, 0) << r.console;
    // A 16-colour picture's palette: one bank, 4-bit cells.
    EXPECT_EQ(r.console, "** quarvel version 1.04a **\n" +
                             FormatText(Text(MessageId::RenderDepthPaletteBanks), 16) +
                             FormatText(Text(MessageId::RenderDone), 64, 32, out.c_str()) +
                             Text(MessageId::Success));
    ExpectPicture(
        ReadPicture(dir / out), 64, 32,
        [&](int32_t x, int32_t y) { return BmpPixel(example, x, y, false); }, out);
  }
}

// Compressed outputs draw back the same with --compressed-input; without it
// a stream is taken as the plain bytes it is and cannot be the picture.
TEST(Render, CompressedOutputsDrawBackWhenAskedTo) {
  TempDir dir;
  const Bytes example = BuildExamplePicture();
  WriteBytes(dir / "example.bmp", example);
  for (const char* format : {"lz77", "lz77-vram", "rle", "huff4", "huff8"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(RunJa({"example.bmp", "--layout", "--palette", "--flip=both",
                     std::string("--compress=") + format},
                    dir.path)
                  .exitStatus,
              0);
    const Args render = {"--render",
                         "--cells=example.cel",
                         "--layout=example.lay",
                         "--palette=example.pal",
                         "-o",
                         "back.bmp",
                         "--map=8x4"};
    Args unpacked = render;
    unpacked.push_back("--compressed-input");
    const RunResult r = RunJa(unpacked, dir.path);
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.errors;
    ExpectPicture(
        ReadBytes(dir / "back.bmp"), 64, 32,
        [&](int32_t x, int32_t y) { return BmpPixel(example, x, y, false); }, format);
    EXPECT_NE(RunJa(render, dir.path).exitStatus, 0);
  }
  // A stream header whose stream does not unpack is refused.
  WriteBytes(dir / "example.lay", Bytes{0x10, 0x40, 0x00, 0x00, 0x00, 0x01});
  const RunResult broken =
      RunJa({"--render", "--cells=example.cel", "--layout=example.lay", "--palette=example.pal",
             "-o", "broken.bmp", "--map=8x4", "--compressed-input"},
            dir.path);
  EXPECT_EQ(broken.exitStatus, 1);
  EXPECT_EQ(broken.errors,
            Diag(FormatText(Text(MessageId::RenderInputDamaged), "example.lay")) + "\n");
  EXPECT_FALSE(FileExists(dir / "broken.bmp"));
}

// A metatile run draws back from its block table and block map alone, the
// layout left aside, whatever order the conversion wrote its entries in.
TEST(Render, AMetatileRunDrawsBackFromItsBlocks) {
  TempDir dir;
  const Bytes example = BuildExamplePicture();  // 8 x 4 cells
  WriteBytes(dir / "example.bmp", example);
  const Args cases[] = {{"--flip=both", "--group=16x16"}, {"--entry-bits=8"}};
  for (const Args& more : cases) {
    SCOPED_TRACE(more.front());
    Args convert = {"example.bmp", "--palette", "--metatiles=2x2"};
    convert.insert(convert.end(), more.begin(), more.end());
    ASSERT_EQ(RunJa(convert, dir.path).exitStatus, 0);
    Args render = {"--render",
                   "--metatiles=2x2",
                   "--cells=example.cel",
                   "--palette=example.pal",
                   "--block-table=example.blk",
                   "--block-map=example.bmap",
                   "--map=8x4",
                   "-o",
                   "back.bmp"};
    if (more.front() == "--entry-bits=8") render.push_back("--entry-bits=8");
    const RunResult r = RunJa(render, dir.path);
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.errors;
    ExpectPicture(
        ReadBytes(dir / "back.bmp"), 64, 32,
        [&](int32_t x, int32_t y) { return BmpPixel(example, x, y, false); }, more.front());
  }
}

TEST(Render, RefusesBlocksItCannotDraw) {
  TempDir dir;
  WriteBytes(dir / "example.bmp", BuildExamplePicture());
  ASSERT_EQ(RunJa({"example.bmp", "--palette", "--metatiles=2x2"}, dir.path).exitStatus, 0);
  // Block numbers 0 and 7, little-endian; the table holds fewer than 8 blocks.
  WriteBytes(dir / "past.bmap", Bytes{0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const long long blocks = static_cast<long long>(ReadBytes(dir / "example.blk").size() / 8);
  ASSERT_LT(blocks, 8);
  const struct {
    Args more;
    std::string message;
  } cases[] = {
      {{"--block-map=example.bmap"}, Text(MessageId::RenderMetatilesNeedMap)},
      {{"--block-map=example.bmap", "--map=7x4"},
       FormatText(Text(MessageId::RenderMetatilesNotWhole), 7, 4, 2, 2)},
      {{"--block-map=example.bmap", "--map=8x8"},
       FormatText(Text(MessageId::RenderBlockMapShort), "example.bmap", 8LL, 4, 4, 16LL)},
      {{"--block-map=past.bmap", "--map=8x4"},
       FormatText(Text(MessageId::RenderBlockPastTable), "past.bmap", 7LL, "example.blk", blocks)},
      {{"--map=8x4"}, FormatText(Text(MessageId::RenderNeedsFile), "--block-map")},
  };
  for (const auto& c : cases) {
    Args args = {"--render",
                 "--metatiles=2x2",
                 "--cells=example.cel",
                 "--palette=example.pal",
                 "--block-table=example.blk",
                 "-o",
                 "back.bmp"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const RunResult r = RunJa(args, dir.path);
    EXPECT_EQ(r.exitStatus, 1) << c.message;
    EXPECT_EQ(r.errors, Diag(c.message)) << c.message;
    EXPECT_FALSE(FileExists(dir / "back.bmp"));
  }
}

// Three 8x8 tiles of random pixels placed at random with random flips, so
// that merging and flip matching both have work.
Bytes TiledPicture(std::mt19937& random, int bits, int32_t width, int32_t height) {
  // The generator's sequence is fixed by the C++ standard, so a constant seed gives the same
  // picture on each platform; the standard distributions do not promise that, hence the plain
  // remainder. Tiles are drawn before placements, and changing that order changes the pictures of
  // the tests that use this.
  const int top = bits == 4 ? 16 : 256;
  std::vector<Bytes> tiles(3, Bytes(64));
  for (Bytes& tile : tiles)
    for (uint8_t& p : tile) p = static_cast<uint8_t>(random() % top);
  // Rounded up, so a width that is not a multiple of 8 still has a tile for its last, partial
  // column: 40 pixels give 5 tiles, 41 would give 6.
  const int32_t across = (width + 7) / 8;
  std::vector<int> kind(static_cast<size_t>(across * ((height + 7) / 8)));
  // One number from 0 to 11 holds the whole placement: the remainder by 3 is the tile, bit 4
  // mirrors it left to right, bit 8 turns it upside down. So 7 is tile 1 mirrored and 8 is tile 2
  // upside down. Below 12 the two bits do not meet, so a tile here has at most one flip.
  for (int& k : kind) k = static_cast<int>(random() % 12);
  BmpFixture fixture;
  fixture.bits = bits;
  fixture.width = width;
  fixture.height = height;
  fixture.pixels = MakePixels(width, height, [&](int x, int y) {
    const int k = kind[static_cast<size_t>((y / 8) * across + x / 8)];
    const int cx = (k & 4) ? 7 - x % 8 : x % 8;
    const int cy = (k & 8) ? 7 - y % 8 : y % 8;
    return tiles[static_cast<size_t>(k % 3)][static_cast<size_t>(cy * 8 + cx)];
  });
  return BuildBmp(fixture);
}

// Per-cell banks: three 8x8 tiles of colours 1-15 (none transparent), each
// placed at random, flipped at random, in a bank of its own position.
Bytes BankedPicture(std::mt19937& random, int32_t width, int32_t height) {
  std::vector<Bytes> tiles(3, Bytes(64));
  // The remainder by 15 plus 1 keeps colour 0 out of the tiles, so each pixel has a nonzero low
  // nibble whatever bank it is put in.
  for (Bytes& tile : tiles)
    for (uint8_t& p : tile) p = static_cast<uint8_t>(1 + random() % 15);
  const int32_t across = (width + 7) / 8;
  std::vector<int> kind(static_cast<size_t>(across * ((height + 7) / 8)));
  // 192 is 12 banks of 16 values. The high part is the bank, 0 to 11, and the low four bits
  // include both flip bits, so double flips occur here. For example 93, or 0x5D, is bank 5, tile 0
  // (93 divides by 3), flipped both ways.
  for (int& k : kind) k = static_cast<int>(random() % 192);
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = width;
  fixture.height = height;
  fixture.pixels = MakePixels(width, height, [&](int x, int y) {
    const int k = kind[static_cast<size_t>((y / 8) * across + x / 8)];
    const int cx = (k & 4) ? 7 - x % 8 : x % 8;
    const int cy = (k & 8) ? 7 - y % 8 : y % 8;
    // The bank fills the high nibble and the tile's colour the low one: colour 7 in bank 5 is
    // index 0x57. A whole 8x8 cell shares one bank, which is what --banks=cell needs in order to
    // keep the indices.
    return ((k >> 4) << 4) | tiles[static_cast<size_t>(k % 3)][static_cast<size_t>(cy * 8 + cx)];
  });
  return BuildBmp(fixture);
}

TEST(Render, ConversionsDrawBackUnderEveryOptionSet) {
  struct Case {
    const char* what;
    int bits;
    Args convert;  // after the input name
    Args render;   // after the three files
    std::string out;
    int32_t width, height;
    std::function<int(const Bytes& picture, int32_t x, int32_t y)> expected;
  };
  const auto same = [](const Bytes& p, int32_t x, int32_t y) { return BmpPixel(p, x, y, false); };
  const Case cases[] = {
      {"4-bit, both flips", 4, {"--flip=both"}, {"-o", "out.bmp"}, "out.bmp", 40, 24, same},
      {"8-bit, tall cells in groups",
       8,
       {"--flip=h", "--cell=4x8", "--group=16x16"},
       {"--cell=4x8", "--group=16x16", "-oout.bmp"},
       "out.bmp",
       40,
       24,
       same},
      {"bank mode in bank 5",
       8,
       {"--banks", "--bank=5", "--flip=v"},
       {"--depth=4", "--output=out.bmp"},
       "out.bmp",
       40,
       24,
       [](const Bytes& p, int32_t x, int32_t y) { return 0x50 | (BmpPixel(p, x, y, false) & 15); }},
      {"a bank per cell",
       8,
       {"--banks=cell", "--flip=both"},
       {"--depth=4", "-o", "out.bmp"},
       "out.bmp",
       40,
       24,
       same},
      {"8-bit entries, an offset, a region, no header",
       8,
       {"--no-header", "--entry-bits=8", "--offset=3", "--region=3,2,21,13"},
       {"--entry-bits=8", "--offset=3", "--map=3x2", "--output", "out.bmp"},
       "out.bmp",
       24,
       16,
       [](const Bytes& p, int32_t x, int32_t y) { return BmpPixel(p, x + 3, y + 2, false); }},
      {"big cells in bigger groups, PNG",
       4,
       {"--cell=16x16", "--group=32x32", "--flip=both"},
       {"--cell=16x16", "--group=32x32", "-o", PictureName("out")},
       PictureName("out"),
       48,
       32,
       same},
  };
  std::mt19937 random(1717);
  for (const Case& c : cases) {
    TempDir dir;
    const Bytes picture = c.convert.front() == "--banks=cell"
                              ? BankedPicture(random, 40, 24)
                              : TiledPicture(random, c.bits, 40, 24);
    WriteBytes(dir / "pic.bmp", picture);
    Args convert = {"pic.bmp", "--layout", "--palette"};
    convert.insert(convert.end(), c.convert.begin(), c.convert.end());
    const RunResult converted = RunJa(convert, dir.path);
    ASSERT_EQ(converted.exitStatus, 0) << c.what << converted.console;
    Args render = {"--render", "--cells=pic.cel", "--layout=pic.lay", "--palette=pic.pal"};
    render.insert(render.end(), c.render.begin(), c.render.end());
    const RunResult drawn = RunJa(render, dir.path);
    ASSERT_EQ(drawn.exitStatus, 0) << c.what << drawn.console;
    ExpectPicture(
        ReadPicture(dir / c.out), c.width, c.height,
        [&](int32_t x, int32_t y) { return c.expected(picture, x, y); }, c.what);
  }
}

// Two pictures share one table: the first builds it, the second appends to
// it, a third run takes it as a reference; every layout draws back from it.
TEST(Render, EveryPictureDrawsBackFromASharedTable) {
  TempDir dir;
  std::mt19937 random(71);
  const Bytes one = TiledPicture(random, 4, 32, 16);
  const Bytes two = TiledPicture(random, 4, 24, 24);
  WriteBytes(dir / "one.bmp", one);
  WriteBytes(dir / "two.bmp", two);
  ASSERT_EQ(RunJa({"one.bmp", "--cells=set.cel", "--layout", "--palette", "--flip=both"}, dir.path)
                .exitStatus,
            0);
  ASSERT_EQ(RunJa({"two.bmp", "--append=set.cel", "--layout", "--flip=both"}, dir.path).exitStatus,
            0);
  ASSERT_EQ(RunJa({"one.bmp", "--reference=set.cel", "--layout=again.lay", "--flip=both"}, dir.path)
                .exitStatus,
            0);
  const struct {
    const char* layout;
    const Bytes& picture;
  } runs[] = {{"one.lay", one}, {"two.lay", two}, {"again.lay", one}};
  for (const auto& run : runs) {
    const RunResult r = RunJa({"--render", "--cells=set.cel", std::string("--layout=") + run.layout,
                               "--palette=one.pal", "-o", "out.bmp"},
                              dir.path);
    ASSERT_EQ(r.exitStatus, 0) << run.layout << r.console;
    int32_t w = 0, h = 0;
    uint16_t bits = 0;
    GetBitmapInfo(run.picture, w, h, bits);
    ExpectPicture(
        ReadPicture(dir / "out.bmp"), w, h,
        [&](int32_t x, int32_t y) { return BmpPixel(run.picture, x, y, false); }, run.layout);
  }
}

// The header keeps each side's low 8 bits: 257 cells across read as 1, and
// 256 as 0. The entries left over, or the 0, say that --map is needed.
TEST(Render, AMapTooWideForTheHeaderNeedsItsSize) {
  TempDir dir;
  std::mt19937 random(257);
  const Bytes wide = TiledPicture(random, 8, 257 * 8, 8);
  const Bytes exact = TiledPicture(random, 8, 256 * 8, 8);
  WriteBytes(dir / "wide.bmp", wide);
  WriteBytes(dir / "exact.bmp", exact);
  ASSERT_EQ(RunJa({"wide.bmp", "--layout", "--palette"}, dir.path).exitStatus, 0);
  ASSERT_EQ(RunJa({"exact.bmp", "--layout", "--palette"}, dir.path).exitStatus, 0);
  const auto render = [&](const std::string& name, Args more) {
    Args args = {"--render",
                 "--cells=" + name + ".cel",
                 "--layout=" + name + ".lay",
                 "--palette=" + name + ".pal",
                 "-o",
                 name + "_back.bmp"};
    args.insert(args.end(), more.begin(), more.end());
    return RunJa(args, dir.path);
  };
  const std::string banner = "** quarvel version 1.04a **\n";
  RunResult r = render("wide", {});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, banner + Text(MessageId::RenderDepthEightBit) +
                           FormatText(Text(MessageId::RenderDone), 8, 8, "wide_back.bmp") +
                           Text(MessageId::Success));
  EXPECT_EQ(r.errors, Diag(FormatText(Text(MessageId::RenderExtraEntries), 257LL, 1LL)));
  r = render("exact", {});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.console, banner);
  EXPECT_EQ(r.errors, Diag(Text(MessageId::RenderNoMapSize)));

  const struct {
    const char* name;
    const char* map;
    const Bytes& picture;
    int32_t width;
  } sized[] = {{"wide", "--map=257x1", wide, 257 * 8}, {"exact", "--map=256x1", exact, 256 * 8}};
  for (const auto& c : sized) {
    r = render(c.name, {c.map});
    EXPECT_EQ(r.exitStatus, 0) << r.console;
    EXPECT_EQ(r.errors, "") << c.name;
    ExpectPicture(
        ReadPicture(dir / (std::string(c.name) + "_back.bmp")), c.width, 8,
        [&](int32_t x, int32_t y) { return BmpPixel(c.picture, x, y, false); }, c.name);
  }
}

// A 16-colour palette is one bank's worth: a picture converted into bank 9
// draws indices 144-159 and shows its own colours there.
TEST(Render, ASixteenColourPaletteServesEveryBank) {
  TempDir dir;
  std::mt19937 random(9);
  WriteBytes(dir / "pic.bmp", TiledPicture(random, 4, 16, 8));
  ASSERT_EQ(RunJa({"pic.bmp", "--layout", "--palette", "--bank=9"}, dir.path).exitStatus, 0);
  ASSERT_EQ(RunJa({"--render", "--cells=pic.cel", "--layout=pic.lay", "--palette=pic.pal", "-o",
                   "out.bmp"},
                  dir.path)
                .exitStatus,
            0);
  const Bytes out = ReadBytes(dir / "out.bmp");
  const Bytes pal = ReadBytes(dir / "pic.pal");
  ASSERT_EQ(pal.size(), 32u);
  ASSERT_GE(out.size(), 1078u);
  for (int bank : {0, 9, 15}) {
    for (int i = 0; i < 16; ++i) {
      const PaletteEntry c = FromColor15(static_cast<uint16_t>(pal[2 * i] | (pal[2 * i + 1] << 8)));
      const size_t at = 54 + 4 * static_cast<size_t>(bank * 16 + i);
      EXPECT_EQ(out[at], c.blue) << bank << "/" << i;
      EXPECT_EQ(out[at + 1], c.green) << bank << "/" << i;
      EXPECT_EQ(out[at + 2], c.red) << bank << "/" << i;
    }
  }
}

#ifdef QUARVEL_HAVE_PNG

// 8n x 8 RGB, n cells: cell c's colours red k (k = 1 ... 15) with blue c + 1,
// so no two cells share a bank, in a pattern shifted by c, so no two cells
// are one. Pixel (x, y) is 15-bit colour PictureColour(x, y).
uint16_t PictureColour(uint32_t x, uint32_t y) {
  const uint32_t c = x / 8;
  return uint16_t((1 + (x % 8 + 8 * y + c) % 15) | (c + 1) << 10);
}

Bytes BankedTruecolourPng(uint32_t cells) {
  PngPicture p;
  p.width = 8 * cells;
  p.height = 8;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint16_t c = PictureColour(x, y);
      p.samples.insert(p.samples.end(), {uint16_t(8 * (c & 31)), uint16_t(8 * ((c >> 5) & 31)),
                                         uint16_t(8 * (c >> 10))});
    }
  return WritePngPicture(p);
}

// A packed --depth=4 run drawn back without --depth: the files say 4-bit
// cells (a palette of banks short of 16, or a table that holds the entries'
// cells only as 4-bit ones), and every pixel is the picture's colour again.
TEST(Render, ARunOfPackedBanksDrawsBackWithoutBeingToldItsDepth) {
  struct Case {
    uint32_t cells;
    const char* depth;
    std::string echo;
  };
  const Case cases[] = {
      {2, "--depth=4", FormatText(Text(MessageId::RenderDepthPaletteBanks), 32)},
      // Cells 0 and 15 are one pattern: 15 cells, 480 bytes, 7.5 8-bit ones.
      {16, "--depth=4", FormatText(Text(MessageId::RenderDepthTableSize), 15LL * 32)},
      {16, "--depth=8", Text(MessageId::RenderDepthEightBit)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cells) + c.depth);
    TempDir dir;
    WriteBytes(dir / "pic.png", BankedTruecolourPng(c.cells));
    ASSERT_EQ(RunJa({"pic.png", c.depth, "--layout", "--palette", "-q"}, dir.path).exitStatus, 0);
    const RunResult drawn = RunJa(
        {"--render", "--cells=pic.cel", "--layout=pic.lay", "--palette=pic.pal", "-o", "out.bmp"},
        dir.path);
    ASSERT_EQ(drawn.exitStatus, 0) << drawn.console << drawn.errors;
    EXPECT_NE(drawn.console.find(c.echo), std::string::npos) << drawn.console;
    const Bytes out = ReadPicture(dir / "out.bmp");
    int wrong = 0;
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8 * c.cells; ++x) {
        const PaletteEntry e = GetPaletteEntry(out, BmpPixel(out, int32_t(x), int32_t(y), false));
        const auto colour = uint16_t(e.red >> 3 | (e.green >> 3) << 5 | (e.blue >> 3) << 10);
        if (colour != PictureColour(x, y) && wrong++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << colour << ", not " << PictureColour(x, y);
      }
  }
}

#endif

// A table of one 8-bit cell, all 7; a layout of two entries, cell 0 and cell 5.
void WriteOneCellFiles(const TempDir& dir) {
  // 64 bytes are one 8x8 cell at a byte per pixel, so cell 0 exists and cell 5 does not. The
  // layout is a 16-byte header and two entries of 2 bytes, low byte first; the palette is 256
  // colours of 2 bytes.
  WriteBytes(dir / "one.cel", Bytes(64, 7));
  WriteBytes(dir / "two.lay", {'q', 'u', 'a',  'r', 'v', 'e', 'l',  0,    2,    1,
                               1,   0,   0x10, 0,   0,   0,   0x00, 0x00, 0x05, 0x00});
  WriteBytes(dir / "grey.pal", Bytes(512, 0x10));
}

RunResult RenderOneCellFiles(const TempDir& dir, const std::string& out) {
  WriteOneCellFiles(dir);
  return RunJa({"--render", "--cells=one.cel", "--layout=two.lay", "--palette=grey.pal", "-o", out},
               dir.path);
}

TEST(Render, MissingCellsAreMarkedCountedAndFailTheRun) {
  TempDir dir;
  const RunResult r = RenderOneCellFiles(dir, "out.bmp");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.console, "** quarvel version 1.04a **\n" +
                           std::string(Text(MessageId::RenderDepthEightBit)) +
                           FormatText(Text(MessageId::RenderDone), 16, 8, "out.bmp"));
  EXPECT_EQ(r.errors, Diag(FormatText(Text(MessageId::RenderMissingCells), 1LL, 1, 0)) +
                          Diag(Text(MessageId::RenderIncomplete)));
  ExpectPicture(
      ReadPicture(dir / "out.bmp"), 16, 8,
      [](int32_t x, int32_t y) {
        if (x < 8) return 7;
        return ((x - 8 + y) & 1) == 0 ? 1 : 0;  // the checkerboard, ink at its top-left
      },
      "missing");
}

TEST(Render, RefusesWhatItCannotDrawAndWritesNothing) {
  TempDir dir;
  WriteOneCellFiles(dir);
  WriteBytes(dir / "bare.lay", {0, 0, 0, 0});  // two entries, no header
  WriteBytes(dir / "pic.bmp", BuildExamplePicture());
  // A complete, readable set, so a case built by adding one option through with() can be refused
  // for that option alone. The addition goes last, which the malformed values below rely on when
  // they take the option's name from back().
  const Args files = {"--cells=one.cel", "--layout=two.lay", "--palette=grey.pal", "-o", "out.bmp"};
  const auto with = [&](Args more) {
    Args args = {"--render"};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // Most rows break one thing in the good set. A 3x1 map wants three entries where two exist, so
  // the disagreement with the header is reported before the refusal. A 12-pixel group is not a
  // multiple of 8-pixel cells, and a row of three 4-bit pixels is 12 bits, not whole bytes.
  const struct {
    const char* what;
    Args args;
    std::string message;
  } cases[] = {
      {"no layout",
       {"--render", "--cells=one.cel", "--palette=grey.pal", "-o", "out.bmp"},
       Diag(FormatText(Text(MessageId::RenderNeedsFile), "--layout"))},
      {"no output",
       {"--render", "--cells=one.cel", "--layout=two.lay", "--palette=grey.pal"},
       Diag(FormatText(Text(MessageId::RenderNeedsFile), "--output"))},
      {"an input picture", with({"pic.bmp"}),
       Diag(FormatText(Text(MessageId::RenderTakesNoInput), "pic.bmp"))},
      {"the output is an input",
       {"--render", "--cells=cells.bmp", "--layout=two.lay", "--palette=grey.pal", "-o",
        "cells.bmp"},
       Diag(FormatText(MessageText(Language::Japanese, MessageId::OutputIsInput), "cells.bmp",
                       "cells.bmp")) +
           "\n"},
      {"a file that is not there",
       {"--render", "--cells=none.cel", "--layout=two.lay", "--palette=grey.pal", "-o", "out.bmp"},
       Diag(FormatText(Text(MessageId::RenderCannotRead), "none.cel"))},
      {"no header and no size",
       {"--render", "--cells=one.cel", "--layout=bare.lay", "--palette=grey.pal", "-o", "out.bmp"},
       Diag(Text(MessageId::RenderNoMapSize))},
      {"a map larger than the layout", with({"--map=3x1"}),
       Diag(FormatText(Text(MessageId::RenderHeaderDisagrees), 2, 1, 3, 1)) +
           Diag(FormatText(Text(MessageId::RenderLayoutShort), 2LL, 3LL))},
      {"groups not whole cells", with({"--group=12x8"}), Diag(Text(MessageId::RenderBadGeometry))},
      {"4-bit cells of odd width", with({"--cell=3x8", "--depth=4"}),
       Diag(Text(MessageId::RenderBadGeometry))},
      {"an empty palette",
       {"--render", "--cells=one.cel", "--layout=two.lay", "--palette=one.cel2", "-o", "out.bmp"},
       Diag(FormatText(Text(MessageId::RenderEmptyPalette), "one.cel2"))},
  };
  WriteBytes(dir / "one.cel2", {});
  WriteBytes(dir / "cells.bmp", Bytes(64, 7));  // a cell table under a picture's name
  // The cases share one folder, which works because a refused run leaves nothing behind; a file
  // written by one would show up in the checks of the next.
  for (const auto& c : cases) {
    const RunResult r = RunJa(c.args, dir.path);
    EXPECT_EQ(r.exitStatus, 1) << c.what;
    EXPECT_EQ(r.console, "** quarvel version 1.04a **\n") << c.what;
    EXPECT_EQ(r.errors, c.message) << c.what;
    EXPECT_FALSE(FileExists(dir / "out.bmp")) << c.what;
    // Checked after each case, but meant for the one whose output is its own cell table: that
    // table must survive the refusal.
    EXPECT_EQ(ReadBytes(dir / "cells.bmp"), Bytes(64, 7)) << c.what;
  }
  // Malformed values are the option reader's.
  for (const Args& bad : {with({"--depth=5"}), with({"--map=0x4"}), with({"--map=70000x1"})}) {
    // These stop at reading the command line, so the status is 2, not the 1 of a request that was
    // understood and then refused.
    const RunResult r = RunJa(bad, dir.path);
    EXPECT_EQ(r.exitStatus, 2) << bad.back();  // a usage error
    // The part before the equals sign is looked up in the diagnostic, for example --depth from
    // --depth=5, so the test does not depend on the rest of the wording.
    EXPECT_NE(r.errors.find(bad.back().substr(0, bad.back().find('='))), std::string::npos)
        << r.errors;
  }
}

#ifndef QUARVEL_HAVE_PNG
TEST(Render, PngOutputIsRefusedWithoutLibpng) {
  TempDir dir;
  const RunResult r = RenderOneCellFiles(dir, "out.png");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.console, "** quarvel version 1.04a **\n");
  // The same files do give a picture under a .bmp name, so the extension alone causes the refusal.
  // It comes before any drawing: the missing cell 5 is not mentioned, and no BMP is written in
  // place of the PNG.
  EXPECT_EQ(r.errors, Diag(Text(MessageId::RenderNoPng)));
  EXPECT_FALSE(FileExists(dir / "out.png"));
}
#endif

// Eight different 2 x 2 cells with offset 1020: cells 4-7 are written as
// 1024-1027, which read back as mirrored cells less the offset. The run warns
// either way; --verify also ends it, before anything is written.
TEST(Verify, EndsARunWhoseLayoutDoesNotDrawBack) {
  TempDir dir;
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 16;
  fixture.height = 2;
  fixture.pixels = MakePixels(16, 2, [](int x, int y) { return 1 + x + 16 * y; });
  WriteBytes(dir / "pic.bmp", BuildBmp(fixture));
  // --max-cells takes the entries as they are.
  const Args args = {"pic.bmp", "--layout", "--cell=2x2", "--offset=1020", "--max-cells=8"};
  Args verified = args;
  verified.push_back("--verify");
  const RunResult r = RunJa(verified, dir.path);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.verifyFailed);
  // The cause, not the first pixel it spoils: cell 7 is written as 1027.
  const std::string failure =
      Diag(FormatText(Text(MessageId::VerifyEntryCannotHoldOffset), 7, 1027, 8, 1020, 4LL));
  ASSERT_GE(r.errors.size(), failure.size());
  EXPECT_EQ(r.errors.substr(r.errors.size() - failure.size()), failure);
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"pic.bmp"}));

  // Without --verify the tests' standing check leaves this run alone: it is
  // the one the run has just warned about.
  const RunResult plain = RunJa(args, dir.path);
  EXPECT_EQ(plain.exitStatus, 0) << plain.console;
  EXPECT_FALSE(plain.verifyFailed);
  EXPECT_TRUE(FileExists(dir / "pic.lay"));
}

// More cells than the entries can name: --verify says so, whatever pixel the
// spilled indices spoil; 8-bit entries are refused for it before any check.
TEST(Verify, NamesTheCellTheEntriesCannotHold) {
  TempDir dir;
  BmpFixture fixture;  // 42 x 26 cells of 2 x 2, cell n (1 + n % 255, 1 + n / 255, 0, 0)
  fixture.bits = 8;
  fixture.width = 84;
  fixture.height = 52;
  fixture.pixels = MakePixels(84, 52, [](int x, int y) {
    const int n = x / 2 + 42 * (y / 2);
    return y % 2 == 1 ? 0 : x % 2 == 0 ? 1 + n % 255 : 1 + n / 255;
  });
  WriteBytes(dir / "pic.bmp", BuildBmp(fixture));
  const struct {
    Args more;
    std::string message;
  } cases[] = {
      {{"--max-cells=1092"},
       FormatText(Text(MessageId::VerifyEntryCannotHold), 1091, 1092, 1024LL)},
      {{"--max-cells=1092", "--entry-bits=8"}, FormatText(Text(MessageId::TooManyCells), 1092)},
  };
  for (const auto& c : cases) {
    Args args = {"pic.bmp", "--layout", "--cell=2x2", "--verify"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const RunResult r = RunJa(args, dir.path);
    EXPECT_EQ(r.exitStatus, 1);
    const std::string failure = Diag(c.message);
    ASSERT_GE(r.errors.size(), failure.size()) << r.errors;
    EXPECT_EQ(r.errors.substr(r.errors.size() - failure.size()), failure) << r.errors;
    EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"pic.bmp"}));
  }
}

}  // namespace
