// The README's Makefile and CMake recipes, run as written in a scratch
// folder with the built program: the generated C compiles and links with a
// program that compares its arrays with the binary outputs, and make rebuilds
// a picture's files when the picture or the shared cell table changes and
// not otherwise. Skipped where make, cmake or cc are missing, on Windows and
// in cross builds.
#include <gtest/gtest.h>

#if !defined(_WIN32) && !defined(QUARVEL_CROSS_BUILD)

#include <chrono>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The fenced block after the README's "<!-- recipe: NAME" marker.
std::string Recipe(const std::string& name) {
  const std::string readme = ReadText(QUARVEL_README);
  const size_t marker = readme.find("<!-- recipe: " + name);
  if (marker == std::string::npos) return {};
  const size_t start = readme.find('\n', readme.find("```", marker)) + 1;
  return readme.substr(start, readme.find("```", start) - start);
}

// 16x8, 4-bit, two 8x8 cells: `first` on the left, the other on the right.
// BMP bytes under a .png name: the program goes by contents, not names.
std::vector<uint8_t> Picture(int first) {
  BmpFixture fixture;
  fixture.width = 16;
  fixture.height = 8;
  fixture.pixels = MakePixels(16, 8, [first](int x, int y) {
    const int cell = (x / 8 == 0) == (first == 0) ? 0 : 1;
    return cell == 0 ? (x % 8 + y) % 16 : 9;
  });
  return BuildBmp(fixture);
}

// Compares every array with the binary files it stands for, byte by byte
// through the element values, so the host's byte order does not matter.
// argv[1]: the folder of the .lay and .pal files; argv[2]: the cell table.
const char* const kMain = R"(#include <stdio.h>
#include <stdint.h>
#include "title.h"
#include "level1.h"

static int failures;

static void Compare(const uint16_t* array, size_t size, const char* folder, const char* file) {
  unsigned char bytes[4096];
  char path[1024];
  size_t i, length;
  FILE* f;
  snprintf(path, sizeof path, "%s%s", folder, file);
  f = fopen(path, "rb");
  length = f ? fread(bytes, 1, sizeof bytes, f) : 0;
  if (f) fclose(f);
  if (length != size) {
    printf("%s: %u bytes, the array %u\n", path, (unsigned)length, (unsigned)size);
    ++failures;
    return;
  }
  for (i = 0; i < size; ++i)
    if (((array[i / 2] >> (i % 2 * 8)) & 0xff) != bytes[i]) {
      printf("%s: byte %u differs\n", path, (unsigned)i);
      ++failures;
      return;
    }
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Compare(title_cells, title_cells_size, "", argv[2]);
  Compare(title_layout, title_layout_size, argv[1], "title.lay");
  Compare(title_palette, title_palette_size, argv[1], "title.pal");
  Compare(level1_cells, LEVEL1_CELLS_SIZE, "", argv[2]);
  Compare(level1_layout, LEVEL1_LAYOUT_SIZE, argv[1], "level1.lay");
  Compare(level1_palette, LEVEL1_PALETTE_SIZE, argv[1], "level1.pal");
  if (TITLE_LAYOUT_WIDTH != 2 || TITLE_LAYOUT_HEIGHT != 1 || TITLE_CELLS_SIZE != 64) ++failures;
  if (title_layout_width != 2 || title_layout_height != 1 || title_cells_size != 64) ++failures;
  return failures != 0;
}
)";

// The pictures, the shared table made from the first as the README says,
// and main.c, in `root`.
void WriteGame(const fs::path& root) {
  fs::create_directories(root / "gfx");
  WriteBytes((root / "gfx/title.png").string(), Picture(0));
  WriteBytes((root / "gfx/level1.png").string(), Picture(1));
  WriteText((root / "main.c").string(), kMain);
  const RunResult made = RunBinary({"gfx/title.png", "--cells=gfx/shared.cel"}, "", root);
  ASSERT_EQ(made.exitStatus, 0) << made.console;
}

// Every file under `root` set back by two hours, so a later time stands out.
void AgeEverything(const fs::path& root) {
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) fs::last_write_time(entry.path(), past);
}

void MakeNewer(const fs::path& file) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

bool Older(const fs::path& file) {
  return fs::last_write_time(file) < fs::file_time_type::clock::now() - std::chrono::minutes(90);
}

TEST(BuildRecipe, MakefileBuildsAndRebuildsWhatChanged) {
  if (!OnPath("make") || !OnPath("cc")) GTEST_SKIP() << "no make or cc on PATH";
  const std::string makefile = Recipe("Makefile");
  ASSERT_FALSE(makefile.empty());
  TempDir dir;
  WriteGame(dir.path);
  WriteText(dir / "Makefile", makefile);
  const std::string make = "make QUARVEL=" + ShellQuote(QUARVEL_BINARY) +
                           " CFLAGS='-std=c11 -Wall -Wextra -pedantic -Werror'";
  ASSERT_TRUE(RunIn(dir.path, make + " && ./game gfx/ gfx/shared.cel"));
  EXPECT_TRUE(RunIn(dir.path, make + " -q"));

  // The picture: its own files are remade, the other picture's are not.
  AgeEverything(dir.path);
  EXPECT_TRUE(RunIn(dir.path, make + " -q"));
  MakeNewer(dir.path / "gfx/level1.png");
  EXPECT_EQ(ExitStatusIn(dir.path, make + " -q"), 1);
  ASSERT_TRUE(RunIn(dir.path, make + " && ./game gfx/ gfx/shared.cel"));
  EXPECT_FALSE(Older(dir.path / "gfx/level1.c"));
  EXPECT_FALSE(Older(dir.path / "gfx/level1.h"));
  EXPECT_TRUE(Older(dir.path / "gfx/title.c"));
  EXPECT_TRUE(RunIn(dir.path, make + " -q"));

  // The shared table: every picture's files.
  AgeEverything(dir.path);
  MakeNewer(dir.path / "gfx/shared.cel");
  EXPECT_EQ(ExitStatusIn(dir.path, make + " -q"), 1);
  ASSERT_TRUE(RunIn(dir.path, make + " && ./game gfx/ gfx/shared.cel"));
  EXPECT_FALSE(Older(dir.path / "gfx/title.c"));
  EXPECT_FALSE(Older(dir.path / "gfx/level1.c"));
  EXPECT_TRUE(RunIn(dir.path, make + " -q"));

  // The same arrays and sizes from the assembly output link in place of the
  // C, into a position-independent program, with no warning from the linker.
  const std::string quarvel = ShellQuote(QUARVEL_BINARY);
  const std::string pie = "cc -fPIE -pie -Wl,--fatal-warnings";
  EXPECT_TRUE(RunIn(dir.path, quarvel +
                                  " -q gfx/title.png --reference=gfx/shared.cel --layout "
                                  "--palette --asm=gfx/title.s && cc -c gfx/title.s -o title_s.o"
                                  " && " +
                                  pie +
                                  " -o game_s main.c title_s.o gfx/level1.c"
                                  " -Igfx && ./game_s gfx/ gfx/shared.cel"));
}

TEST(BuildRecipe, CMakeCustomCommandBuildsAndRebuildsWhatChanged) {
  if (!OnPath("cmake") || !OnPath("cc")) GTEST_SKIP() << "no cmake or cc on PATH";
  const std::string lists = Recipe("CMakeLists.txt");
  ASSERT_FALSE(lists.empty());
  std::vector<std::string> generators = {"Unix Makefiles"};
  if (OnPath("ninja")) generators.push_back("Ninja");
  for (const std::string& generator : generators) {
    SCOPED_TRACE(generator);
    TempDir dir;
    WriteGame(dir.path);
    WriteText(dir / "CMakeLists.txt", lists);
    const fs::path out = dir.path / "out";
    const std::string build = "cmake --build out";
    ASSERT_TRUE(RunIn(dir.path, "cmake -S . -B out -G " + ShellQuote(generator) +
                                    " -DQUARVEL=" + ShellQuote(QUARVEL_BINARY) + " && " + build +
                                    " && out/game out/ gfx/shared.cel"));
    // Ninja keeps its own record of times, so here nothing is set back: a
    // second build must leave the files as they are, and a table written
    // after them must remake them.
    const auto built = fs::last_write_time(out / "title.c");
    ASSERT_TRUE(RunIn(dir.path, build));
    EXPECT_EQ(fs::last_write_time(out / "title.c"), built) << "rebuilt with nothing changed";
    fs::last_write_time(dir.path / "gfx/shared.cel", fs::file_time_type::clock::now());
    ASSERT_TRUE(RunIn(dir.path, build + " && out/game out/ gfx/shared.cel"));
    EXPECT_GT(fs::last_write_time(out / "title.c"), built);
    EXPECT_GT(fs::last_write_time(out / "level1.c"), built);
  }
}

// The pictures the one-run recipes name, level1.png and level2.png, and the
// folder of their outputs.
void WriteLevels(const fs::path& root) {
  fs::create_directories(root / "gfx");
  WriteBytes((root / "level1.png").string(), Picture(0));
  WriteBytes((root / "level2.png").string(), Picture(1));
}

// The README's one-run recipes for a game's pictures, given two pictures: one
// run makes every layout, the shared table and palette and the depfile, and
// a picture made newer remakes them.
TEST(BuildRecipe, OneRunForEveryPictureBuildsAndRebuilds) {
  const std::string makefile = Recipe("one run, Makefile");
  const std::string lists = Recipe("one run, CMakeLists.txt");
  ASSERT_FALSE(makefile.empty());
  ASSERT_FALSE(lists.empty());
  const std::string path =
      "PATH=" + ShellQuote(fs::path(QUARVEL_BINARY).parent_path().string()) + ":\"$PATH\" ";
  const char* const outputs[] = {"gfx/level1.lay", "gfx/level2.lay", "gfx/level1.cel",
                                 "gfx/level1.pal", "gfx/graphics.d"};
  if (OnPath("make")) {
    TempDir dir;
    WriteLevels(dir.path);
    WriteText(dir / "Makefile", "PICTURES := level1.png level2.png\n" + makefile);
    ASSERT_TRUE(RunIn(dir.path, path + "make"));
    for (const char* file : outputs) EXPECT_TRUE(FileExists(dir / file)) << file;
    EXPECT_TRUE(RunIn(dir.path, path + "make -q"));
    AgeEverything(dir.path);
    MakeNewer(dir.path / "level2.png");
    EXPECT_EQ(ExitStatusIn(dir.path, path + "make -q"), 1);
    ASSERT_TRUE(RunIn(dir.path, path + "make"));
    EXPECT_FALSE(Older(dir.path / "gfx/level2.lay"));
  }
  if (OnPath("cmake")) {
    TempDir dir;
    WriteLevels(dir.path);
    WriteText(dir / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.20)\nproject(game NONE)\n"
              "set(PICTURES ${CMAKE_CURRENT_SOURCE_DIR}/level1.png "
              "${CMAKE_CURRENT_SOURCE_DIR}/level2.png)\n" +
                  lists + "add_custom_target(graphics ALL DEPENDS gfx/level1.lay)\n");
    ASSERT_TRUE(RunIn(dir.path, path + "cmake -S . -B out && " + path + "cmake --build out"));
    for (const char* file : outputs) EXPECT_TRUE(FileExists(dir / ("out/" + std::string(file))));
  }
}

}  // namespace

#endif
