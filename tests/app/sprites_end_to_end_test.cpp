// Sprite runs of the built program: a sheet of karts drawn back exactly by a
// decoder of the object table written here from its documented layout, the
// literal bytes of a small sheet, and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap_reader.h"
#include "bitmap/input_decoders.h"
#include "core/bitmap_format.h"
#include "core/messages.h"
#include "support/png_fixture.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t U16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
int32_t S16(const Bytes& b, size_t at) { return static_cast<int16_t>(U16(b, at)); }
uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(U16(b, at) | U16(b, at + 2) << 16);
}

// An object of the table as the documented record gives it.
struct Decoded {
  int32_t x, y, width, height, tile, bank;
  bool hflip, vflip;
};

// Widths and heights in cells, by shape (square, wide, tall) and size.
constexpr int32_t kCells[3][4][2] = {
    {{1, 1}, {2, 2}, {4, 4}, {8, 8}},
    {{2, 1}, {4, 1}, {4, 2}, {8, 4}},
    {{1, 2}, {1, 4}, {2, 4}, {4, 8}},
};

std::vector<Decoded> FrameObjects(const Bytes& table, int32_t frame) {
  std::vector<Decoded> objects;
  const size_t list = U32(table, 4 + 4 * static_cast<size_t>(frame));
  const int32_t count = U16(table, list);
  for (int32_t i = 0; i < count; ++i) {
    const size_t at = list + 4 + 8 * static_cast<size_t>(i);
    const int32_t attr2 = U16(table, at + 4);
    const int32_t shape = table[at + 6] >> 6;
    const int32_t size = table[at + 7] >> 6;
    objects.push_back({S16(table, at), S16(table, at + 2), kCells[shape][size][0],
                       kCells[shape][size][1], attr2 & 0x3FF, attr2 >> 12,
                       (table[at + 7] & 0x10) != 0, (table[at + 7] & 0x20) != 0});
  }
  return objects;
}

// A frame drawn from the files alone: 15-bit colours, -1 where transparent.
std::vector<int32_t> DrawFrame(const Bytes& table, const Bytes& cells, const Bytes& palette,
                               int32_t frame, int32_t width, int32_t height) {
  std::vector<int32_t> out(static_cast<size_t>(width * height), -1);
  for (const Decoded& o : FrameObjects(table, frame)) {
    for (int32_t py = 0; py < o.height * 8; ++py)
      for (int32_t px = 0; px < o.width * 8; ++px) {
        const int32_t sx = o.hflip ? o.width * 8 - 1 - px : px;
        const int32_t sy = o.vflip ? o.height * 8 - 1 - py : py;
        const size_t cell = static_cast<size_t>(o.tile + sy / 8 * o.width + sx / 8);
        const uint8_t pair = cells.at(cell * 32 + static_cast<size_t>(sy % 8 * 4 + sx % 8 / 2));
        const int32_t colour = sx % 2 == 0 ? pair & 0x0F : pair >> 4;
        if (colour == 0) continue;
        const int32_t x = width / 2 + o.x + px;
        const int32_t y = height / 2 + o.y + py;
        EXPECT_TRUE(x >= 0 && y >= 0 && x < width && y < height) << "object outside its frame";
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        out[static_cast<size_t>(y * width + x)] =
            U16(palette, 2 * static_cast<size_t>(o.bank * 16 + colour));
      }
  }
  return out;
}

// 4 rows of four 32x32 frames: a kart of 12 colours of the row's own family
// (so each row needs a bank of its own), the second frame the first one
// mirrored left to right, the third the kart moved, the fourth empty.
constexpr int32_t kFrame = 32;
int32_t KartColour(int32_t x, int32_t y, int32_t row, int32_t column) {
  if (column == 3) return -1;
  if (column == 1) x = kFrame - 1 - x;
  const int32_t shift = column == 2 ? 3 : 0;
  const int32_t kx = x - 4 - shift;
  const int32_t ky = y - 8;
  if (kx < 0 || kx >= 22 || ky < 0 || ky >= 18 || (kx + ky) % 7 == 0) return -1;
  const int32_t k = 1 + (kx * 3 + ky) % 12;
  // 15-bit red, green, blue of 5 bits each: the family in one channel.
  return row == 0 ? k : row == 1 ? k << 5 : row == 2 ? k << 10 : k | (k << 10);
}

Bytes KartsPng() {
  PngPicture p;
  p.width = 4 * kFrame;
  p.height = 4 * kFrame;
  p.colourType = 6;
  for (int32_t y = 0; y < 4 * kFrame; ++y)
    for (int32_t x = 0; x < 4 * kFrame; ++x) {
      const int32_t c = KartColour(x % kFrame, y % kFrame, y / kFrame, x / kFrame);
      const auto channel = [&](int shift) {
        return uint16_t(c < 0 ? 0 : ((c >> shift) & 31) << 3);
      };
      p.samples.insert(p.samples.end(),
                       {channel(0), channel(5), channel(10), uint16_t(c < 0 ? 0 : 255)});
    }
  return WritePngPicture(p);
}

#ifdef QUARVEL_HAVE_PNG
TEST(SpriteRun, KartsDrawBackExactlyThroughTheObjectTables) {
  TempDir dir;
  WriteBytes(dir / "karts.png", KartsPng());
  const RunResult run = RunBinary({"--lang=en", "karts.png", "--sprites=32x32", "--banks=group",
                                   "--flip=both", "--palette", "--verify"},
                                  "", dir.path);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const Bytes table = ReadBytes(dir / "karts.obj");
  const Bytes cells = ReadBytes(dir / "karts.cel");
  const Bytes palette = ReadBytes(dir / "karts.pal");
  ASSERT_EQ(U16(table, 0), 16);
  for (int32_t frame = 0; frame < 16; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::vector<int32_t> drawn = DrawFrame(table, cells, palette, frame, kFrame, kFrame);
    for (int32_t y = 0; y < kFrame; ++y)
      for (int32_t x = 0; x < kFrame; ++x)
        ASSERT_EQ(drawn[static_cast<size_t>(y * kFrame + x)],
                  KartColour(x, y, frame / 4, frame % 4))
            << "pixel " << x << "," << y;
  }
  for (int32_t row = 0; row < 4; ++row) {
    // The mirrored frame shares every cell of the first, turned; the empty one has no object.
    const std::vector<Decoded> plain = FrameObjects(table, row * 4);
    const std::vector<Decoded> mirrored = FrameObjects(table, row * 4 + 1);
    ASSERT_EQ(plain.size(), mirrored.size());
    for (size_t i = 0; i < plain.size(); ++i) {
      EXPECT_TRUE(mirrored[i].hflip);
      EXPECT_EQ(mirrored[i].bank, plain[i].bank);
    }
    EXPECT_TRUE(FrameObjects(table, row * 4 + 3).empty());
  }
  // Four rows of their own colours: four banks, one for each row's objects.
  EXPECT_NE(FrameObjects(table, 0)[0].bank, FrameObjects(table, 4)[0].bank);
}

// --render --sprites draws the object table back into a sheet laid out as
// the one converted: every pixel the karts' colour through the palette, the
// transparent ones colour 0; as PNG and as BMP.
TEST(SpriteRun, RenderDrawsTheFramesBackIntoTheSheet) {
  TempDir dir;
  WriteBytes(dir / "karts.png", KartsPng());
  const RunResult run = RunBinary({"--lang=en", "karts.png", "--sprites=32x32", "--banks=group",
                                   "--flip=both", "--palette", "--offset=5"},
                                  "", dir.path);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const Bytes palette = ReadBytes(dir / "karts.pal");
  for (const char* name : {"back.png", "back.bmp"}) {
    SCOPED_TRACE(name);
    const RunResult render = RunBinary(
        {"--lang=en", "--render", "--sprites=32x32", "--objects=karts.obj", "--cells=karts.cel",
         "--palette=karts.pal", "--offset=5", "--map=16x16", "-o", name},
        "", dir.path);
    ASSERT_EQ(render.exitStatus, 0) << render.errors;
    Bytes picture = ReadBytes(dir / name);
    std::string message;
    ASSERT_TRUE(DecodeInputImage(picture, name, message)) << message;
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    GetBitmapInfo(picture, width, height, bits);
    ASSERT_EQ(width, 4 * kFrame);
    ASSERT_EQ(height, 4 * kFrame);
    int32_t wrong = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t index = BmpPixel(picture, x, y, false);
        const int32_t want = KartColour(x % kFrame, y % kFrame, y / kFrame, x / kFrame);
        const int32_t got = index == 0 ? -1 : U16(palette, 2 * static_cast<size_t>(index));
        if (got != want && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << got << ", not " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// What cannot be drawn is refused with the reason, and no picture is written.
TEST(SpriteRun, RenderRefusesWhatItCannotDraw) {
  TempDir dir;
  WriteBytes(dir / "karts.png", KartsPng());
  ASSERT_EQ(RunBinary({"karts.png", "--sprites=32x32", "--banks=group", "--palette"}, "", dir.path)
                .exitStatus,
            0);
  Bytes cut = ReadBytes(dir / "karts.obj");
  cut.resize(cut.size() - 1);
  WriteBytes(dir / "cut.obj", cut);
  WriteBytes(dir / "one.cel", Bytes(32, 0));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    MessageId message;
  };
  const Case cases[] = {
      {"no object table", {"--cells=karts.cel"}, MessageId::RenderNeedsFile},
      {"a table cut short",
       {"--objects=cut.obj", "--cells=karts.cel"},
       MessageId::RenderNoObjectTable},
      {"a map of part frames",
       {"--objects=karts.obj", "--cells=karts.cel", "--map=13x16"},
       MessageId::RenderMapNotFrames},
      {"too few cells",
       {"--objects=karts.obj", "--cells=one.cel"},
       MessageId::RenderObjectsPastCells},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--lang=en",           "--render", "--sprites=32x32",
                                     "--palette=karts.pal", "-o",       "back.bmp"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult render = RunBinary(args, "", dir.path);
    EXPECT_NE(render.exitStatus, 0) << c.name;
    const std::string text = MessageText(Language::English, c.message);
    EXPECT_NE(render.errors.find(text.substr(0, text.find('%'))), std::string::npos)
        << c.name << ": " << render.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "back.bmp")) << c.name;
  }
}

TEST(SpriteRun, AGroupOverOneBankIsRefusedNamingIt) {
  TempDir dir;
  PngPicture p;
  p.width = 16;
  p.height = 8;
  p.colourType = 6;
  // Each cell 10 colours of its own: 20 in the one 16x8 frame.
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      p.samples.insert(p.samples.end(),
                       {uint16_t(8 * (1 + (x + y) % 10)), uint16_t(x < 8 ? 0 : 8), 0, 255});
  WriteBytes(dir / "wide.png", WritePngPicture(p));
  const RunResult run =
      RunBinary({"--lang=en", "wide.png", "--sprites=16x8", "--banks=group"}, "", dir.path);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.errors.find("group (0,0) has too many colours for one bank (colors=20"),
            std::string::npos)
      << run.errors;
}
#endif

// 24x8, 4-bit: frame 0 a column of colours 1-8 down its left edge, frame 1
// the same mirrored, frame 2 empty.
Bytes SmallSheet() {
  BmpFixture fixture;
  fixture.width = 24;
  fixture.height = 8;
  fixture.pixels = MakePixels(24, 8, [](int x, int y) {
    return x == 0 ? y + 1 : x == 15 ? y + 1 : 0;
  });
  return BuildBmp(fixture);
}

TEST(SpriteRun, ASmallSheetsObjectTableAndCellsAreTheseBytes) {
  TempDir dir;
  WriteBytes(dir / "sheet.bmp", SmallSheet());
  const RunResult run =
      RunBinary({"--lang=en", "sheet.bmp", "--sprites=8x8", "--flip=h"}, "", dir.path);
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  // The one cell: each row's left pixel (the low nibble) y + 1.
  Bytes cell;
  for (uint8_t y = 0; y < 8; ++y) cell.insert(cell.end(), {uint8_t(y + 1), 0, 0, 0});
  EXPECT_EQ(ReadBytes(dir / "sheet.cel"), cell);
  const Bytes table = {
      3,  0, 0, 0, 16,   0,    0,    0,    28, 0, 0, 0,
      40, 0, 0, 0,                                          // 3 frames, their lists' offsets
      1,  0, 0, 0, 0xFC, 0xFF, 0xFC, 0xFF, 0,  0, 0, 0,     // one 8x8 at (-4,-4), tile 0
      1,  0, 0, 0, 0xFC, 0xFF, 0xFC, 0xFF, 0,  0, 0, 0x10,  // the same, mirrored
      0,  0, 0, 0,                                          // the empty frame
  };
  EXPECT_EQ(ReadBytes(dir / "sheet.obj"), table);
}

TEST(SpriteRun, RefusalsBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--sprites=16x8"}, "the region (24x8 pixels) is no whole number of 16x8 frames"},
      {{"--sprites=8x8", "--layout"}, "--sprites writes object tables instead of a layout"},
      {{"--sprites=8x8", "--append=old.cel"}, "--sprites makes a new cell table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    WriteBytes(dir / "sheet.bmp", SmallSheet());
    std::vector<std::string> args{"--lang=en", "sheet.bmp"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunBinary(args, "", dir.path);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_FALSE(FileExists(dir / "sheet.obj"));
  }
}

// 16x8, 256 colours: the left cell in bank 1, the right one in `rightBank`
// (0: empty).
Bytes TwoCellBanks(int rightBank) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 16;
  fixture.height = 8;
  fixture.pixels = MakePixels(16, 8, [&](int x, int y) {
    if (x < 8) return 0x10 + 1 + (x + y) % 3;
    return rightBank == 0 ? 0 : rightBank * 16 + 1 + x % 2;
  });
  return BuildBmp(fixture);
}

// One bank a group from an indexed picture: an empty cell takes its group's
// bank, and a group naming two is refused.
TEST(GroupBanks, AGroupOfAnIndexedPictureTakesOneBankOrIsRefused) {
  TempDir dir;
  WriteBytes(dir / "one.bmp", TwoCellBanks(0));
  const RunResult one = RunInProcess(
      {"--lang=en", "one.bmp", "--banks=group", "--group=16x8", "--layout", "--no-header"}, "",
      dir.path);
  ASSERT_EQ(one.exitStatus, 0) << one.errors;
  EXPECT_EQ(ReadBytes(dir / "one.lay"), (Bytes{0x00, 0x10, 0x01, 0x10}));
  WriteBytes(dir / "two.bmp", TwoCellBanks(2));
  const RunResult two =
      RunInProcess({"--lang=en", "two.bmp", "--banks=group", "--group=16x8"}, "", dir.path);
  EXPECT_EQ(two.exitStatus, 1);
  EXPECT_NE(two.errors.find("group (0,0) has colours of two palette banks. (bank=1,2)"),
            std::string::npos)
      << two.errors;
}

}  // namespace
