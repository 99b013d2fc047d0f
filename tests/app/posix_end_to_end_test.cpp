// Whole runs with the POSIX-style command line: the same files and console
// text as the slash line it stands for, and names with folders, spaces and
// non-ASCII characters, the derived output names landing beside the input.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using Tree = std::map<std::string, Bytes>;  // relative path -> contents

// 16x16, 4-bit: cell 0 an asymmetric pattern, cell 1 its left-right mirror,
// cell 2 its upside-down form, cell 3 plain; so flips change the result.
Bytes FlipPicture() {
  BmpSpec spec;
  spec.width = 16;
  spec.height = 16;
  spec.pixels = MakePixels(16, 16, [](int x, int y) {
    const int cell = (y / 8) * 2 + x / 8;
    int cx = x % 8;
    int cy = y % 8;
    if (cell == 3) return 5;
    if (cell == 1) cx = 7 - cx;
    if (cell == 2) cy = 7 - cy;
    return (cx + 2 * cy) % 16;
  });
  return BuildBmp(spec);
}

// A path as the UTF-8 text the helpers and the program take.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Every file under `folder`, by its path relative to it.
Tree ReadTree(const fs::path& folder) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      tree[Utf8(fs::relative(entry.path(), folder))] = ReadBytes(Utf8(entry.path()));
  return tree;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct Outcome {
  RunResult run;
  Tree files;
};

// A run in a fresh folder holding only the picture, named `inputName`.
Outcome RunBesidePicture(const Args& args, const std::string& inputName = "pic.bmp") {
  TempDir dir;
  WriteBytes(dir / inputName, FlipPicture());
  Outcome outcome;
  outcome.run = RunInProcess(args, "", dir.path);
  outcome.files = ReadTree(dir.path);
  return outcome;
}

struct Pair {
  Args posix;
  Args slash;
};

void PrintTo(const Pair& p, std::ostream* os) {
  for (const auto& a : p.posix) *os << '[' << a << ']';
}

class PosixRunEqualsSlashRun : public ::testing::TestWithParam<Pair> {};

TEST_P(PosixRunEqualsSlashRun, SameFilesAndConsole) {
  const Outcome posix = RunBesidePicture(GetParam().posix);
  const Outcome slash = RunBesidePicture(GetParam().slash);
  EXPECT_EQ(posix.run.exitStatus, slash.run.exitStatus);
  EXPECT_EQ(posix.run.console, slash.run.console);
  EXPECT_EQ(posix.files, slash.files);
  if (slash.run.exitStatus == 0) {
    EXPECT_GT(posix.files.size(), 1u) << "the run wrote nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PosixRunEqualsSlashRun,
    ::testing::Values(Pair{{"pic.bmp", "--layout", "--palette", "--flip=both"},
                           {"/Fpic.bmp", "/LB", "/PB", "/V3"}},
                      Pair{{"--cell-source", "--layout-source", "--palette-source",
                            "--source-bits=8", "pic.bmp", "--sheet"},
                           {"/Fpic.bmp/CS/LS/PS/B0/CG"}},
                      Pair{{"pic.bmp", "--cells=t.cel", "--layout=m.lay", "--entry-bits", "8",
                            "--no-header", "--offset=3", "--blank-first"},
                           {"/Fpic.bmp/CNt.cel/LBm.lay/LW0/LH0/LO3/C0"}},
                      Pair{{"pic.bmp", "--layout", "--cell=16x16", "--region=0,0,16,8", "--bank=2",
                            "--black-zero", "--palette"},
                           {"/Fpic.bmp/LB/DC16-16/Z0-0-16-8/LP2/P0/PB"}},
                      Pair{{"pic.bmp", "--layout", "--no-merge", "--group=16x16"},
                           {"/Fpic.bmp/LB/CZ/DG16-16"}},
                      Pair{{"-q", "pic.bmp", "--layout"}, {"/N/Fpic.bmp/LB"}},
                      Pair{{"pic.bmp", "--banks=low", "--layout"}, {"/Fpic.bmp/CP/LB"}},
                      // A refusal in setup reads the same in both.
                      Pair{{"pic.bmp", "--flip=v", "--entry-bits=8"}, {"/Fpic.bmp/V1/LW0"}}));

// The real binary, as a build script calls it.
TEST(PosixBinary, SameAsSlashLineAndExitStatus) {
  TempDir posixDir;
  TempDir slashDir;
  WriteBytes(posixDir / "pic.bmp", FlipPicture());
  WriteBytes(slashDir / "pic.bmp", FlipPicture());
  const RunResult posix =
      RunBinary({"pic.bmp", "--layout", "--palette", "--flip", "both"}, "", posixDir.path);
  const RunResult slash = RunBinary({"/Fpic.bmp/LB/PB/V3"}, "", slashDir.path);
  EXPECT_EQ(posix.exitStatus, 0);
  EXPECT_EQ(posix.console, slash.console);
  EXPECT_EQ(ReadTree(posixDir.path), ReadTree(slashDir.path));

  const RunResult version = RunBinary({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.console, "quarvel 1.04a\n");
  const RunResult help = RunBinary({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.console, RunInProcess({"--help"}).console);
  EXPECT_EQ(RunBinary({"pic.bmp", "--bank=16"}).exitStatus, 1);
}

// The input in another folder, named in several ways: the outputs land in
// that folder, byte for byte those of a slash run made inside it, and the
// console differs only in the names it echoes.
class InputElsewhere : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(fs::u8path(root / "gfx"));
    fs::create_directories(fs::u8path(root / "build"));
    WriteBytes(root / "gfx/level1.bmp", FlipPicture());
    reference = RunBesidePicture({"/Flevel1.bmp/LB/PB/V3/CS"}, "level1.bmp");
    ASSERT_EQ(reference.run.exitStatus, 0) << reference.run.console;
  }

  // The tree expected under root: the reference's files inside gfx/, and an
  // empty build/ (not listed, it holds no file).
  Tree Expected() const {
    Tree tree;
    for (const auto& [name, bytes] : reference.files) tree["gfx/" + name] = bytes;
    return tree;
  }

  TempDir root;
  Outcome reference;
};

TEST_F(InputElsewhere, RelativePathFromTheParentFolder) {
  const RunResult r = RunInProcess(
      {"gfx/level1.bmp", "--layout", "--palette", "--flip=both", "--cell-source"}, "", root.path);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, ReplaceAll(reference.run.console, "level1", "gfx/level1"));
  EXPECT_EQ(ReadTree(root.path), Expected());
}

TEST_F(InputElsewhere, RelativePathFromASiblingFolder) {
  const RunResult r =
      RunBinary({"--layout", "--palette", "--flip=both", "--cell-source", "../gfx/level1.bmp"}, "",
                root.path / "build");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, ReplaceAll(reference.run.console, "level1", "../gfx/level1"));
  EXPECT_EQ(ReadTree(root.path), Expected());
}

TEST_F(InputElsewhere, AbsolutePathFromAnUnrelatedFolder) {
  TempDir elsewhere;
  const std::string input = Utf8(root.path / "gfx" / "level1.bmp");
  const RunResult r = RunBinary(
      {"--layout", "--palette", "--flip=both", "--cell-source", "--", input}, "", elsewhere.path);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console,
            ReplaceAll(reference.run.console, "level1", Utf8(root.path / "gfx" / "level1")));
  EXPECT_EQ(ReadTree(root.path), Expected());
  EXPECT_TRUE(ReadTree(elsewhere.path).empty());
}

// Spaces and non-ASCII characters in folders and names, for the input, the
// derived names and named outputs in yet another folder.
TEST(PosixNames, SpacesAndNonAsciiInFoldersAndNames) {
  TempDir root;
  fs::create_directories(fs::u8path(root / "my gfx"));
  fs::create_directories(fs::u8path(root / "出力 先"));
  WriteBytes(root / "my gfx/ステージ 1.bmp", FlipPicture());
  const RunResult r = RunBinary({"my gfx/ステージ 1.bmp", "--cells=出力 先/タイル 1.cel", "--sheet",
                                 "--layout=出力 先/マップ.lay", "--palette", "--flip=both"},
                                "", root.path);
  ASSERT_EQ(r.exitStatus, 0) << r.console;

  const Outcome reference = RunBesidePicture({"/Fpic.bmp/CNt.cel/CG/LBm.lay/PB/V3"});
  ASSERT_EQ(reference.run.exitStatus, 0);
  const Tree expected = {
      {"my gfx/ステージ 1.bmp", reference.files.at("pic.bmp")},
      {"my gfx/ステージ 1.pal", reference.files.at("pic.pal")},
      {"出力 先/タイル 1.cel", reference.files.at("t.cel")},
      {"出力 先/タイル 1_cel.bmp", reference.files.at("t_cel.bmp")},
      {"出力 先/マップ.lay", reference.files.at("m.lay")},
  };
  EXPECT_EQ(ReadTree(root.path), expected);
  EXPECT_NE(r.console.find("入力ファイル     : my gfx/ステージ 1.bmp 16x16(16colors)\n"),
            std::string::npos)
      << r.console;
}

// A "%" in a name is a character like any other, in files and on the console.
TEST(PosixNames, PercentSignsStayLiteral) {
  TempDir root;
  fs::create_directories(fs::u8path(root / "100%d"));
  WriteBytes(root / "100%d/p%s.bmp", FlipPicture());
  const RunResult r = RunInProcess({"100%d/p%s.bmp", "--palette"}, "", root.path);
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_TRUE(FileExists(root / "100%d/p%s.pal"));
  EXPECT_NE(r.console.find("100%d/p%s.bmp"), std::string::npos) << r.console;
}

}  // namespace
