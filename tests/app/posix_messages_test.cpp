// What the POSIX grammar says, as the binary prints it: every failure names
// its file and the system's reason once and never a code of the file layer,
// warnings reach standard error whatever -q says, and the echo says what
// the run did. The slash grammar's texts stay as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/png_fixture.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// 16x8, 4-bit: two different cells.
Bytes TwoCellPicture() {
  BmpFixture fixture;
  fixture.width = 16;
  fixture.height = 8;
  fixture.pixels = MakePixels(16, 8, [](int x, int y) { return x < 8 ? (x + y) % 16 : 3; });
  return BuildBmp(fixture);
}

// The same size with other pixels: its left cell is in no table of the first.
Bytes OtherPicture() {
  BmpFixture fixture;
  fixture.width = 16;
  fixture.height = 8;
  fixture.pixels = MakePixels(16, 8, [](int x, int) { return x < 8 ? 7 : 3; });
  return BuildBmp(fixture);
}

// 16x8 RGB: four reds in the left cell, one pair of them the same 15-bit
// colour (8 and 12 both become 1), the right cell plain green.
Bytes TruecolourPng() {
  PngPicture png;
  png.width = 16;
  png.height = 8;
  png.colourType = 2;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const uint16_t red = x >= 8 ? 0 : x == 1 && y == 0 ? 12 : uint16_t(8 * (1 + x % 4));
      const uint16_t green = x >= 8 ? 200 : 0;
      png.samples.insert(png.samples.end(), {red, green, 0});
    }
  }
  return WritePngPicture(png);
}

struct Folder {
  TempDir dir;
  Folder() {
    WriteBytes(dir / "pic.bmp", TwoCellPicture());
    WriteBytes(dir / "other.bmp", OtherPicture());
    WriteBytes(dir / "rgb.png", TruecolourPng());
    WriteBytes(dir / "empty.cel", {});
    fs::create_directory(dir.path / "outdir");
  }
  RunResult Run(Args args, const std::string& input = "") {
    args.insert(args.begin(), "--lang=en");
    return RunBinary(args, input, dir.path);
  }
};

TEST(PosixMessages, FailuresNameTheFileAndTheReasonOnce) {
  Folder f;
  ASSERT_EQ(f.Run({"-q", "pic.bmp", "--cells=pic.cel"}).exitStatus, 0);
  const struct {
    Args args;
    std::string errors;
  } cases[] = {
      {{"pic.bmp", "--cells=outdir"},
       "quarvel: the cell table could not be written.\nquarvel: (outdir): " + FolderReason() +
           "\n"},
      {{"nosuch.bmp"}, "quarvel: [nosuch.bmp] could not be read. (" + NotFoundReason() + ")\n"},
      {{"pic.bmp", "--reference=outdir"},
       "quarvel: the cell file could not be read.\nquarvel: (outdir): " + FolderReason() + "\n"},
      {{"pic.bmp", "--reference=none.cel"},
       "quarvel: the cell file could not be read.\nquarvel: (none.cel): " + NotFoundReason() +
           "\n"},
      {{"pic.bmp", "--append=outdir"},
       "quarvel: the cell file to append to could not be read.\nquarvel: (outdir): " +
           FolderReason() + "\n"},
      {{"pic.bmp", "--append=empty.cel"},
       "quarvel: the cell file to append to could not be read.\nquarvel: (empty.cel): the file "
       "is empty\n"},
      {{"other.bmp", "--reference=pic.cel", "--layout"},
       "quarvel: no cell of the cell file matches the cell at (0,0).\n"},
      {{"pic.bmp", "--palette-in=none.pal"},
       "quarvel: [none.pal]: could not be read (" + NotFoundReason() + ")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Args args = c.args;
    args.insert(args.begin(), "-q");
    const RunResult r = f.Run(args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.console, "");
  }
  // In Japanese too the codes stay out.
  const RunResult ja = RunBinary({"--lang=ja", "-q", "pic.bmp", "--cells=outdir"}, "", f.dir.path);
  EXPECT_EQ(ja.errors, "quarvel: セルデータの出力に失敗しました。\nquarvel: (outdir): " +
                           FolderReason() + "\n");
}

// The slash line's texts keep their codes and places.
TEST(PosixMessages, SlashTextsKeepTheirCodes) {
  Folder f;
  ASSERT_EQ(f.Run({"-q", "pic.bmp", "--cells=pic.cel"}).exitStatus, 0);
  const RunResult cells = RunBinary({"/Fpic.bmp/CNoutdir"}, "", f.dir.path);
  EXPECT_TRUE(cells.console.ends_with("セルデータの出力に失敗しました。\n(-1:outdir)"))
      << cells.console;
  const RunResult mismatch = RunBinary({"/Fother.bmp/CRpic.cel/LB"}, "", f.dir.path);
  EXPECT_TRUE(mismatch.console.ends_with(
      "セル分割実行開始…セルデータ生成に失敗しました。(-2)\n一致セルが存在しません。(0,0)\n"))
      << mismatch.console;
  const RunResult append = RunBinary({"/Fpic.bmp/CAoutdir"}, "", f.dir.path);
  EXPECT_TRUE(append.console.ends_with("outdirのサイズ取得に失敗しました。")) << append.console;
}

#ifndef _WIN32
// /dev/stdout as an output is standard output, a pipe or the file the shell
// redirected it to, written straight through once every file is in place
// (the console text goes to standard error); another pipe is no regular file.
TEST(PosixMessages, APipeAsAnOutputSaysSo) {
  Folder f;
  const std::string binary = ShellQuote(fs::absolute(QUARVEL_BINARY).string());
  ASSERT_TRUE(RunIn(f.dir.path, binary + " --lang=en -q pic.bmp --layout=pic.lay"));
  const std::string layout = ReadText(f.dir / "pic.lay");
  ASSERT_TRUE(RunIn(f.dir.path, "(" + binary +
                                    " --lang=en pic.bmp --layout=/dev/stdout 2>err.txt;"
                                    " echo $? >status.txt) | cat >piped.bin"));
  EXPECT_EQ(ReadText(f.dir / "status.txt"), "0\n");
  EXPECT_EQ(ReadText(f.dir / "piped.bin"), layout);
  EXPECT_NE(ReadText(f.dir / "err.txt").find("finished"), std::string::npos);
  // Redirected to a file, the file is written through, never renamed over.
  ASSERT_TRUE(RunIn(f.dir.path, binary + " --lang=en pic.bmp --layout=/dev/stdout >out.bin"
                                         " 2>err2.txt"));
  EXPECT_EQ(ReadText(f.dir / "out.bin"), layout);
  ASSERT_TRUE(RunIn(f.dir.path, binary + " --lang=en pic.bmp --layout >pic.lay 2>err3.txt"));
  EXPECT_EQ(ReadText(f.dir / "pic.lay"), layout);
  ASSERT_EQ(::mkfifo((f.dir / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(f.Run({"-q", "pic.bmp", "--palette=fifo"}).errors,
            "quarvel: the palette could not be written.\n"
            "quarvel: (fifo): a pipe, not a regular file\n");
}
#endif

TEST(PosixMessages, WarningsGoToStandardErrorWhateverQuietSays) {
  Folder f;
  for (const char* quiet : {"-q", "--verify"}) {
    const RunResult r = f.Run({quiet, "rgb.png", "--depth=4", "--layout"});
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(r.errors,
              "quarvel: warning: a colour becomes the same 15-bit colour as another (1 colour)\n");
    EXPECT_EQ(r.console.find("warning"), std::string::npos) << r.console;
  }
}

// Each option the run has no use for is named; one that is used is not.
TEST(PosixMessages, OptionsThatDoNothingAreNamed) {
  Folder f;
  const struct {
    Args args;
    std::string errors;
  } cases[] = {
      {{"pic.bmp", "-o", "x.png"}, "quarvel: warning: -o does nothing without --render\n"},
      {{"pic.bmp", "--map=2x1"}, "quarvel: warning: --map does nothing without --render\n"},
      {{"pic.bmp", "--symbol=art"},
       "quarvel: warning: --symbol does nothing without --c or --asm\n"},
      {{"pic.bmp", "--max-banks=2"},
       "quarvel: warning: --max-banks does nothing here: it limits the banks of a picture read "
       "by its colours with --depth=4\n"},
      {{"rgb.png", "--depth=8", "--max-banks=16"},
       "quarvel: warning: a colour becomes the same 15-bit colour as another (1 colour)\n"
       "quarvel: warning: --max-banks does nothing here: it limits the banks of a picture read "
       "by its colours with --depth=4\n"},
      {{"pic.bmp", "--symbol=art", "--c"}, ""},
      {{"rgb.png", "--max-banks=2"},
       "quarvel: warning: a colour becomes the same 15-bit colour as another (1 colour)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Args args = c.args;
    args.insert(args.begin(), "-q");
    const RunResult r = f.Run(args);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.errors, c.errors);
  }
}

TEST(PosixMessages, TheEchoSaysWhatTheRunDid) {
  Folder f;
  const RunResult r = f.Run({"rgb.png", "--layout", "--verify"});
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.console,
            "** quarvel version 1.04a **\n"
            "input file       : rgb.png 16x8(read by its colours)\n"
            "palette banks    : per cell, built from the picture's colours: 1\n"
            "new cell file    : rgb.cel\n"
            "layout           : rgb.lay16bit+header cell=8x8 group=8x8\n"
            "\nconverting...finished\n"
            "\tregion           : (0,0)-(15,7) size:16x8\n"
            "\tcell size        : 8x8 , group = 8x8\n"
            "\tcell header      : none\n"
            "\tcells            :     2       (32x2 = 64 bytes)\n"
            "\tbanks used       :     1\n"
            "\tlayout size      :    20 bytes ((2x1x2)+16)\n"
            "verified: every pixel drawn back\n"
            "done.\n");
  // One palette of 256 made from the colours: read by them too.
  EXPECT_NE(f.Run({"rgb.png", "--depth=8"}).console.find("rgb.png 16x8(read by its colours)\n"),
            std::string::npos);
  // A palette picture read by its indices echoes its colour count as before.
  EXPECT_NE(f.Run({"pic.bmp"}).console.find("pic.bmp 16x8(16colors)\n"), std::string::npos);
}

// A failed conversion ends the progress line before the error.
TEST(PosixMessages, TheProgressLineEndsBeforeAnError) {
  Folder f;
  ASSERT_EQ(f.Run({"-q", "pic.bmp", "--cells=pic.cel"}).exitStatus, 0);
  const RunResult r = f.Run({"other.bmp", "--reference=pic.cel", "--layout"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(r.console.ends_with("\nconverting...\n")) << r.console;
}

// -i reads one line per question: "y" and Enter answer the first only.
TEST(PosixMessages, EachQuestionReadsOneLine) {
  Folder f;
  const auto writeOld = [&f] {
    for (const char* name : {"pic.cel", "pic.lay", "pic_l.src"}) WriteText(f.dir / name, "old");
  };
  const Args args{"-q", "-i", "pic.bmp", "--layout", "--layout-source"};
  writeOld();
  const RunResult yes = f.Run(args, "y\ny\ny\n");
  EXPECT_EQ(yes.exitStatus, 0) << yes.errors;
  for (const char* name : {"pic.cel", "pic.lay", "pic_l.src"})
    EXPECT_NE(ReadText(f.dir / name), "old") << name;
  // The second answer is read from the second line.
  writeOld();
  const RunResult no = f.Run(args, "y\nn\ny\n");
  EXPECT_EQ(no.exitStatus, 1);
  EXPECT_EQ(ReadText(f.dir / "pic_l.src"), "old");
}

}  // namespace
