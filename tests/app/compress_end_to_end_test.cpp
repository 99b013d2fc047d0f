// Whole runs with compressed outputs: every binary output unpacks (with the
// test code's own decoders) to exactly the file the same run writes plain,
// every source output is the text of its binary's stream, and cell tables
// written compressed serve later Reference and Append runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/compress_reference.h"
#include "output/source_writer.h"
#include "support/example_picture.h"
#include "support/test_support.h"

namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

Args Join(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 256 colours, 40x24: two tiles used again and again, the rest noise, so every
// format has something to find and something to miss.
Bytes ScreenPicture() {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 40;
  fixture.height = 24;
  fixture.pixels = MakePixels(40, 24, [](int x, int y) {
    const int cell = (y / 8) * 5 + x / 8;
    if (cell % 3 == 0) return (x % 8 + y % 8) % 4;
    if (cell % 3 == 1) return 200 + (x % 8) / 2;
    return (x * 37 + y * 101 + (x * y) % 13) % 256;
  });
  return BuildBmp(fixture);
}

// 16 colours, 64x32: random pixels in some cells, mirrored copies of others.
Bytes MixedPicture() {
  BmpFixture fixture;
  fixture.width = 64;
  fixture.height = 32;
  fixture.pixels = MakePixels(64, 32, [](int x, int y) {
    const int cx = x % 8, cy = y % 8, cell = (y / 8) * 8 + x / 8;
    if (cell % 4 == 1) return ((7 - cx) * 5 + cy * 3) % 16;
    if (cell % 4 == 2) return (cx * 5 + cy * 3) % 16;
    return static_cast<int>((((x * 2654435761u) ^ (y * 40503u)) >> 7) & 15);
  });
  return BuildBmp(fixture);
}

struct Picture {
  std::string name;
  Bytes bmp;
  Args options;  // beside the outputs
};

std::vector<Picture> Pictures() {
  return {{"example", BuildExamplePicture(), {"--flip=both"}},
          {"screen", ScreenPicture(), {"--no-header", "--region=8,0,32,24", "--source-bits=8"}},
          {"mixed", MixedPicture(), {"--flip=h", "--offset=7", "--bank=2", "--group=16x16"}}};
}

const Args kAllOutputs = {"--layout", "--palette", "--cell-source", "--layout-source",
                          "--palette-source"};

struct Output {
  const char* binary;
  const char* source;
};
const Output kOutputs[] = {
    {"pic.cel", "pic_c.src"}, {"pic.lay", "pic_l.src"}, {"pic.pal", "pic_p.src"}};

uint8_t TypeOf(const std::string& format) {
  if (format == "rle") return 0x30;
  if (format == "huff4") return 0x24;
  if (format == "huff8") return 0x28;
  return 0x10;
}

std::string SourceOf(const Bytes& bytes, int32_t bits) {
  bool complete = true;
  return FormatSourceText(bytes.data(), static_cast<int32_t>(bytes.size()), bits, complete);
}

struct Converted {
  TempDir dir;
  RunResult run;
  Bytes File(const std::string& name) const { return ReadBytes(dir / name); }
};

void ConvertInto(Converted& c, const Picture& picture, const Args& extra) {
  WriteBytes(c.dir / "pic.bmp", picture.bmp);
  c.run = RunBinary(Join(Join({"--lang=ja", "pic.bmp"}, kAllOutputs), Join(picture.options, extra)),
                    "", c.dir.path);
}

class EveryFormat : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryFormat, OutputsUnpackToThePlainOutputsOfTheSameRun) {
  const std::string format = GetParam();
  for (const Picture& picture : Pictures()) {
    SCOPED_TRACE(picture.name);
    Converted plain, packed;
    ConvertInto(plain, picture, {});
    ConvertInto(packed, picture, {"--compress=" + format});
    ASSERT_EQ(plain.run.exitStatus, 0) << plain.run.console;
    ASSERT_EQ(packed.run.exitStatus, 0) << packed.run.console;
    const int32_t bits = picture.name == "screen" ? 8 : 16;
    for (const Output& output : kOutputs) {
      SCOPED_TRACE(output.binary);
      const Bytes stream = packed.File(output.binary);
      ASSERT_GE(stream.size(), 4u);
      EXPECT_EQ(stream.size() % 4, 0u);
      if (format != "auto") {
        EXPECT_EQ(stream[0], TypeOf(format));
      }
      const std::optional<Unpacked> unpacked = ReferenceUnpack(stream);
      ASSERT_TRUE(unpacked.has_value());
      EXPECT_EQ(unpacked->bytes, plain.File(output.binary));
      EXPECT_EQ((unpacked->end + 3) / 4 * 4, stream.size()) << "padding beyond the next word";
      if (format == "lz77-vram") {
        for (const int32_t distance : unpacked->distances) EXPECT_NE(distance, 1);
      }
      EXPECT_EQ(ReadText(packed.dir / output.source), SourceOf(stream, bits));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values("lz77", "lz77-vram", "rle", "huff4", "huff8", "auto"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

struct Run : ::testing::Test {
  TempDir dir;
  std::string At(const std::string& name) const { return dir / name; }
  RunResult Convert(const Args& args) {
    return RunInProcess(Join({"--lang=ja"}, args), "", dir.path);
  }
};

// 64x8, 16 colours, every pixel 0: eight equal cells.
Bytes BlankRow() {
  BmpFixture fixture;
  fixture.width = 64;
  fixture.height = 8;
  fixture.pixels = Bytes(64 * 8, 0);
  return BuildBmp(fixture);
}

// The layout is 16 zero bytes, the cell table 32. LZ77: a literal, then 15
// bytes 1 back (length 15 - 3 = 12 in the high nibble). Without distance 1:
// two literals, then 14 bytes 2 back. RLE: one run of 32 (0x80 | 32 - 3).
TEST_F(Run, StreamsOfAnAllZeroPictureAreTheHandDerivedBytes) {
  WriteBytes(At("pic.bmp"), BlankRow());
  struct Case {
    Args options;
    Bytes layout;
    Bytes cells;
  };
  const Case cases[] = {
      {{"--compress-layout=lz77"}, {0x10, 0x10, 0, 0, 0x40, 0x00, 0xC0, 0x00}, Bytes(32, 0)},
      {{"--compress-layout=lz77-vram", "--compress-cells=rle"},
       {0x10, 0x10, 0, 0, 0x20, 0x00, 0x00, 0xB0, 0x01, 0, 0, 0},
       {0x30, 0x20, 0, 0, 0x9D, 0x00, 0, 0}},
  };
  for (const Case& c : cases) {
    const RunResult r = Convert(Join({"pic.bmp", "--layout", "--no-header"}, c.options));
    ASSERT_EQ(r.exitStatus, 0) << r.console;
    EXPECT_EQ(ReadBytes(At("pic.lay")), c.layout);
    EXPECT_EQ(ReadBytes(At("pic.cel")), c.cells);
  }
}

// 16x8, a cell of colour 1 beside a cell of colour 2: the layout with its
// header is 71 75 61 72 76 65 6C 00 02 01 01 00 10 00 00 00 | 00 00 01 00.
// Its shortest RLE: 13 literals (flag 0x0C), five zeros (0x82 00), two
// literals (0x01 01 00); 23 bytes with the header, one zero of padding.
TEST_F(Run, LayoutHeaderIsInsideTheStream) {
  BmpFixture fixture;
  fixture.width = 16;
  fixture.height = 8;
  fixture.pixels = MakePixels(16, 8, [](int x, int) { return x < 8 ? 1 : 2; });
  WriteBytes(At("pic.bmp"), BuildBmp(fixture));
  const RunResult r = Convert({"pic.bmp", "--layout", "--layout-source", "--compress-layout=rle"});
  ASSERT_EQ(r.exitStatus, 0) << r.console;
  const Bytes expected = {0x30, 0x14, 0x00, 0x00, 0x0C, 0x71, 0x75, 0x61, 0x72, 0x76, 0x65, 0x6C,
                          0x00, 0x02, 0x01, 0x01, 0x00, 0x10, 0x82, 0x00, 0x01, 0x01, 0x00, 0x00};
  EXPECT_EQ(ReadBytes(At("pic.lay")), expected);
  EXPECT_EQ(ReadText(At("pic_l.src")),
            "\t\t0x1430,0x0000,0x710c,0x6175,0x7672,0x6c65,0x0200,0x0101,\r\n"
            "\t\t0x1000,0x0082,0x0101,0x0000\r\n");
  // Only the layout was asked for: the cell table stays plain.
  EXPECT_EQ(ReadBytes(At("pic.cel")).size(), 64u);
}

std::string FormatName(uint8_t type) {
  switch (type) {
    case 0x30:
      return "rle";
    case 0x24:
      return "huff4";
    case 0x28:
      return "huff8";
    default:
      return "lz77";
  }
}

// The summary names each compressed data's format (and that auto chose it)
// with its size before and after, right behind the layout size.
TEST_F(Run, SummarySaysWhatEachDataBecame) {
  WriteBytes(At("pic.bmp"), BuildExamplePicture());
  const RunResult r = Convert({"pic.bmp", "--layout", "--palette", "--flip=both", "--compress=auto",
                               "--compress-palette=huff4", "--compress-layout=none"});
  ASSERT_EQ(r.exitStatus, 0) << r.console;
  const Bytes cells = ReadBytes(At("pic.cel"));
  EXPECT_EQ(ReadBytes(At("pic.lay")).size(), 80u);
  const std::string expected =
      "\tレイアウトサイズ :    80 bytes ((8x4x2)+16)\n"
      "\tセル圧縮         : " +
      FormatName(cells[0]) + " (autoで選択) 96 → " + std::to_string(cells.size()) +
      " bytes\n"
      "\tパレット圧縮     : huff4 32 → " +
      std::to_string(ReadBytes(At("pic.pal")).size()) + " bytes\n正常に終了しました。\n";
  EXPECT_NE(r.console.find(expected), std::string::npos) << r.console;
}

// 512x512, 256 colours: 1024 cells of noise, the same 16 rows of them four
// times over. Auto packs the cells with Huffman and the layout, its rows
// repeating, with LZ77.
Bytes RepeatedNoise() {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 512;
  fixture.height = 512;
  fixture.pixels = MakePixels(512, 512, [](int x, int y) {
    const uint32_t cell = static_cast<uint32_t>((y / 8) % 16 * 64 + x / 8);
    uint32_t at = cell * 64 + static_cast<uint32_t>(y % 8 * 8 + x % 8);
    at = (at ^ (at >> 15)) * 0x2C1B3C6Du;
    at = (at ^ (at >> 12)) * 0x297A2D39u;
    return static_cast<int>((at ^ (at >> 15)) & 0xFF);
  });
  return BuildBmp(fixture);
}

// Cells, layout and palette packed side by side on eight threads give the
// bytes and the console of one thread.
TEST_F(Run, AutoGivesTheSameOnOneThreadOrEight) {
  WriteBytes(At("pic.bmp"), RepeatedNoise());
  const char* const files[] = {"pic.cel", "pic.lay", "pic.pal", "pic_c.src", "pic_l.src"};
  const auto convert = [&](const char* jobs) {
    const RunResult r = Convert({"pic.bmp", "--layout", "--palette", "--cell-source",
                                 "--layout-source", "--compress=auto", "--max-cells=1024", jobs});
    std::vector<Bytes> written;
    for (const char* file : files) written.push_back(ReadBytes(At(file)));
    return std::make_pair(r, written);
  };
  const auto [one, oneFiles] = convert("-j1");
  ASSERT_EQ(one.exitStatus, 0) << one.console;
  const Bytes& cells = oneFiles[0];
  const Bytes& layout = oneFiles[1];
  ASSERT_FALSE(cells.empty());
  ASSERT_FALSE(layout.empty());
  EXPECT_TRUE(cells[0] == 0x24 || cells[0] == 0x28) << FormatName(cells[0]);
  EXPECT_EQ(layout[0], 0x10) << FormatName(layout[0]);
  const auto [eight, eightFiles] = convert("-j8");
  EXPECT_EQ(eight.console, one.console);
  EXPECT_EQ(eight.errors, one.errors);
  for (size_t k = 0; k < std::size(files); ++k) EXPECT_EQ(eightFiles[k], oneFiles[k]) << files[k];
}

// A 16-colour picture whose first two pixels are `left` and `right`: its cell
// table then starts with the byte right << 4 | left.
Bytes PictureStartingWith(int left, int right) {
  BmpFixture fixture;
  fixture.width = 16;
  fixture.height = 8;
  fixture.pixels = MakePixels(16, 8, [&](int x, int y) {
    if (y == 0 && x == 0) return left;
    if (y == 0 && x == 1) return right;
    return (x / 8) * 7 + (x + y) % 3;
  });
  return BuildBmp(fixture);
}

TEST_F(Run, ReferenceReadsACompressedTableOnlyWhenAsked) {
  WriteBytes(At("pic.bmp"), MixedPicture());
  ASSERT_EQ(Convert({"pic.bmp", "--layout"}).exitStatus, 0);
  const Bytes plainLayout = ReadBytes(At("pic.lay"));
  for (const char* format : {"lz77", "lz77-vram", "rle", "huff4", "huff8"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(
        Convert({"pic.bmp", "--cells=t.cel", std::string("--compress-cells=") + format}).exitStatus,
        0);
    const Bytes table = ReadBytes(At("t.cel"));
    std::filesystem::remove(dir.path / "pic.lay");
    const RunResult r = Convert({"pic.bmp", "--reference=t.cel", "--compressed-input", "--layout"});
    EXPECT_EQ(r.exitStatus, 0) << r.console;
    EXPECT_EQ(ReadBytes(At("pic.lay")), plainLayout);
    EXPECT_EQ(ReadBytes(At("t.cel")), table);
    // Without the option the stream's bytes are taken as cells, and match none.
    const RunResult unasked = Convert({"pic.bmp", "--reference=t.cel", "--layout"});
    EXPECT_EQ(unasked.exitStatus, 1);
    EXPECT_NE(unasked.errors.find("quarvel: 一致セルが存在しません。"), std::string::npos)
        << unasked.errors;
  }
}

// A plain table may begin with a stream's type byte; without the option it
// is read as the cells it is.
TEST_F(Run, PlainTableStartingWithATypeByteIsReadPlain) {
  const std::pair<int, int> pixels[] = {{0, 1}, {4, 2}, {8, 2}, {0, 3}};  // 10 24 28 30
  for (const auto& [left, right] : pixels) {
    WriteBytes(At("pic.bmp"), PictureStartingWith(left, right));
    ASSERT_EQ(Convert({"pic.bmp", "--cells=t.cel", "--layout"}).exitStatus, 0);
    const Bytes layout = ReadBytes(At("pic.lay"));
    ASSERT_EQ(ReadBytes(At("t.cel"))[0], right << 4 | left);
    const RunResult r = Convert({"pic.bmp", "--reference=t.cel", "--layout", "--compress=lz77"});
    EXPECT_EQ(r.exitStatus, 0) << r.console;
    const std::optional<Unpacked> unpacked = ReferenceUnpack(ReadBytes(At("pic.lay")));
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(unpacked->bytes, layout);
  }
}

struct AppendCase {
  Args options;
  std::optional<uint8_t> type;  // empty: written plain
};

// Two pictures into one table, once plain and once with the table compressed
// between the runs: the grown table holds the same cells, and is written in
// the format it was read in unless an option says otherwise (0x10 as the
// variant without distance 1, which either unpack routine takes).
TEST_F(Run, AppendGrowsACompressedTable) {
  WriteBytes(At("one.bmp"), MixedPicture());
  WriteBytes(At("two.bmp"), BuildExamplePicture());
  ASSERT_EQ(Convert({"one.bmp", "--cells=plain.cel"}).exitStatus, 0);
  const RunResult first = Convert({"two.bmp", "--append=plain.cel", "--layout"});
  ASSERT_EQ(first.exitStatus, 0) << first.console;
  const Bytes grown = ReadBytes(At("plain.cel"));
  const Bytes layout = ReadBytes(At("two.lay"));
  const AppendCase cases[] = {
      {{}, 0x10},
      {{"--compress-cells=huff4"}, 0x24},
      {{"--compress=rle", "--compress-layout=none"}, 0x30},
      {{"--compress-cells=none"}, std::nullopt},
  };
  for (const AppendCase& c : cases) {
    ASSERT_EQ(Convert({"one.bmp", "--cells=t.cel", "--compress-cells=lz77"}).exitStatus, 0);
    const RunResult r =
        Convert(Join({"two.bmp", "--append=t.cel", "--compressed-input", "--layout"}, c.options));
    ASSERT_EQ(r.exitStatus, 0) << r.console;
    EXPECT_EQ(ReadBytes(At("two.lay")), layout);
    const Bytes table = ReadBytes(At("t.cel"));
    if (!c.type) {
      EXPECT_EQ(table, grown);
      continue;
    }
    EXPECT_EQ(table[0], *c.type);
    const std::optional<Unpacked> unpacked = ReferenceUnpack(table);
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(unpacked->bytes, grown);
    if (c.options.empty()) {
      for (const int32_t distance : unpacked->distances) {
        EXPECT_NE(distance, 1);
      }
      EXPECT_NE(r.console.find("\tセル圧縮         : lz77-vram "), std::string::npos) << r.console;
    }
  }
}

// A stream that does not unpack refuses the run and leaves the table as it was.
TEST_F(Run, DamagedCompressedTableIsRefused) {
  WriteBytes(At("pic.bmp"), MixedPicture());
  const Bytes damaged = {0x10, 0x40, 0x00, 0x00, 0x00, 0x01, 0x02};  // 64 bytes promised, 3 given
  for (const char* mode : {"--reference=t.cel", "--append=t.cel"}) {
    WriteBytes(At("t.cel"), damaged);
    const RunResult r = Convert({"pic.bmp", mode, "--compressed-input", "--layout"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.errors, "quarvel: セルファイルの圧縮データが壊れています。\nquarvel: (t.cel)\n");
    EXPECT_EQ(ReadBytes(At("t.cel")), damaged);
    EXPECT_FALSE(FileExists(At("pic.lay")));
  }
}

// A cell table past the 24-bit size of the header stops the run before any
// file is written.
TEST_F(Run, DataTooLargeForTheHeaderWritesNothing) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 4096;
  fixture.height = 4096;
  fixture.pixels = Bytes(size_t{4096} * 4096, 0);
  WriteBytes(At("pic.bmp"), BuildBmp(fixture));
  const RunResult r = Convert(
      {"pic.bmp", "--no-merge", "--layout", "--max-cells=16777216", "--compress-cells=lz77"});
  EXPECT_EQ(r.exitStatus, 1);
  const std::string message =
      "--compress-cells=lz77を圧縮できません。圧縮できるのは16777215 bytesまでです。(16777216 "
      "bytes)\n";
  EXPECT_EQ(r.errors, "quarvel: " + message);
  EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"pic.bmp"});
}

}  // namespace
