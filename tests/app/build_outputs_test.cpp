// The C, header, assembly and depfile outputs of whole runs: their exact
// text for a small picture, what goes into them with other options, and the
// names and symbols they refuse.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Args = std::vector<std::string>;

// 4x2, 4-bit, cells of 2x2: the left cell all colour 1, the right one
// columns of colours 2 and 3. Colours: black, white, red, grey, then black.
std::vector<uint8_t> TwoCellPicture() {
  BmpFixture fixture;
  fixture.width = 4;
  fixture.height = 2;
  fixture.pixels = MakePixels(4, 2, [](int x, int) { return x < 2 ? 1 : x; });
  fixture.palette.assign(16, {0, 0, 0});
  fixture.palette[1] = {255, 255, 255};
  fixture.palette[2] = {0, 0, 255};
  fixture.palette[3] = {128, 128, 128};
  return BuildBmp(fixture);
}

// A message as the option grammar prints it on standard error: every line
// behind "quarvel: ".
std::string Diagnostic(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart) out += "quarvel: ";
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

RunResult RunOnPicture(const TempDir& dir, const Args& args) {
  WriteBytes(dir / "pic.bmp", TwoCellPicture());
  std::vector<std::string> withLanguage = args;
  withLanguage.insert(withLanguage.begin(), "--lang=ja");
  return RunInProcess(withLanguage, "", dir.path);
}

const Args kSmallRun = {"pic.bmp", "--cell=2x2", "--layout", "--palette",
                        "--c",     "--asm",      "--depfile"};

const char* const kOpening =
    "/* Made by quarvel; do not edit.\n"
    " * from: --lang=ja pic.bmp --cell=2x2 --layout --palette --c --asm --depfile\n"
    " */\n";

// Cells 11 11 and 32 32 (left pixel in the low half); the layout's header
// "quarvel\0", 2x1 cells, 1, 0, 16, 0, then entries 0 and 1; the palette's
// 0000 7fff 001f 4210 and twelve zeros.
TEST(BuildOutputs, TextOfASmallRun) {
  TempDir dir;
  const RunResult r = RunOnPicture(dir, kSmallRun);
  ASSERT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(ReadText(dir / "pic.h"),
            std::string(kOpening) +
                "#ifndef PIC_H\n"
                "#define PIC_H\n"
                "\n"
                "#include <stdint.h>\n"
                "\n"
                "#if defined(__cplusplus)\n"
                "#define PIC_ALIGN alignas(4)\n"
                "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n"
                "#define PIC_ALIGN _Alignas(4)\n"
                "#elif defined(__GNUC__)\n"
                "#define PIC_ALIGN __attribute__((aligned(4)))\n"
                "#else\n"
                "#define PIC_ALIGN\n"
                "#endif\n"
                "\n"
                "#define PIC_CELLS_SIZE 4\n"
                "#define PIC_LAYOUT_SIZE 20\n"
                "#define PIC_LAYOUT_WIDTH 2\n"
                "#define PIC_LAYOUT_HEIGHT 1\n"
                "#define PIC_PALETTE_SIZE 32\n"
                "\n"
                "#ifdef __cplusplus\n"
                "extern \"C\" {\n"
                "#endif\n"
                "\n"
                "PIC_ALIGN extern const uint16_t pic_cells[2];\n"
                "extern const uint32_t pic_cells_size;\n"
                "PIC_ALIGN extern const uint16_t pic_layout[10];\n"
                "extern const uint32_t pic_layout_size;\n"
                "extern const uint32_t pic_layout_width;\n"
                "extern const uint32_t pic_layout_height;\n"
                "PIC_ALIGN extern const uint16_t pic_palette[16];\n"
                "extern const uint32_t pic_palette_size;\n"
                "\n"
                "#ifdef __cplusplus\n"
                "}\n"
                "#endif\n"
                "\n"
                "#endif /* PIC_H */\n");
  EXPECT_EQ(ReadText(dir / "pic.c"),
            std::string(kOpening) +
                "#include \"pic.h\"\n"
                "\n"
                "PIC_ALIGN const uint16_t pic_cells[2] = {\n"
                "    0x1111, 0x3232\n"
                "};\n"
                "const uint32_t pic_cells_size = 4;\n"
                "\n"
                "PIC_ALIGN const uint16_t pic_layout[10] = {\n"
                "    0x7571, 0x7261, 0x6576, 0x006c, 0x0102, 0x0001, 0x0010, 0x0000,\n"
                "    0x0000, 0x0001\n"
                "};\n"
                "const uint32_t pic_layout_size = 20;\n"
                "const uint32_t pic_layout_width = 2;\n"
                "const uint32_t pic_layout_height = 1;\n"
                "\n"
                "PIC_ALIGN const uint16_t pic_palette[16] = {\n"
                "    0x0000, 0x7fff, 0x001f, 0x4210, 0x0000, 0x0000, 0x0000, 0x0000,\n"
                "    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000\n"
                "};\n"
                "const uint32_t pic_palette_size = 32;\n");
  EXPECT_EQ(ReadText(dir / "pic.s"),
            std::string(kOpening) +
                "\t.section .rodata\n"
                "\n"
                "\t.balign 4\n"
                "\t.global pic_cells\n"
                "pic_cells:\n"
                "\t.short 0x1111, 0x3232\n"
                "\t.balign 4\n"
                "\t.global pic_cells_size\n"
                "pic_cells_size:\n"
                "\t.4byte 4\n"
                "\n"
                "\t.balign 4\n"
                "\t.global pic_layout\n"
                "pic_layout:\n"
                "\t.short 0x7571, 0x7261, 0x6576, 0x006c, 0x0102, 0x0001, 0x0010, 0x0000\n"
                "\t.short 0x0000, 0x0001\n"
                "\t.balign 4\n"
                "\t.global pic_layout_size\n"
                "pic_layout_size:\n"
                "\t.4byte 20\n"
                "\t.global pic_layout_width\n"
                "pic_layout_width:\n"
                "\t.4byte 2\n"
                "\t.global pic_layout_height\n"
                "pic_layout_height:\n"
                "\t.4byte 1\n"
                "\n"
                "\t.balign 4\n"
                "\t.global pic_palette\n"
                "pic_palette:\n"
                "\t.short 0x0000, 0x7fff, 0x001f, 0x4210, 0x0000, 0x0000, 0x0000, 0x0000\n"
                "\t.short 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000\n"
                "\t.balign 4\n"
                "\t.global pic_palette_size\n"
                "pic_palette_size:\n"
                "\t.4byte 32\n"
                "\n"
                "\t/* no executable stack */\n"
                "\t.section \".note.GNU-stack\",\"\"\n");
  EXPECT_EQ(ReadText(dir / "pic.d"),
            "pic.c pic.h pic.s pic.lay pic.cel pic.pal: pic.bmp\n"
            "\n"
            "pic.bmp:\n");
  EXPECT_NE(r.console.find("Cソース          : pic.c pic.h\n"
                           "アセンブラソース : pic.s\n"
                           "依存関係ファイル : pic.d\n"
                           "データサイズ     : 16bit\n"),
            std::string::npos)
      << r.console;
}

// What goes in follows the run: the layout and palette only when written,
// 8-bit elements, no layout header, a given symbol, names in other folders.
TEST(BuildOutputs, ArraysFollowTheRun) {
  TempDir dir;
  ASSERT_EQ(RunOnPicture(dir, {"pic.bmp", "--cell=2x2", "--c=cells only.c"}).exitStatus, 0);
  const std::string cellsOnly = ReadText(dir / "cells only.c");
  EXPECT_NE(cellsOnly.find("#include \"cells only.h\"\n"), std::string::npos);
  EXPECT_NE(cellsOnly.find("cells_only_cells[2]"), std::string::npos);
  EXPECT_EQ(cellsOnly.find("_layout"), std::string::npos);
  EXPECT_EQ(cellsOnly.find("_palette"), std::string::npos);

  std::filesystem::create_directory(dir.path / "out");
  ASSERT_EQ(RunOnPicture(
                dir, {"pic.bmp", "--cell=2x2", "--layout-source", "--no-header", "--palette-source",
                      "--source-bits=8", "--symbol=Level_1", "--asm=out/lvl.s", "--c=out/lvl.c"})
                .exitStatus,
            0);
  EXPECT_NE(ReadText(dir / "out/lvl.h").find("#define LEVEL_1_LAYOUT_SIZE 4\n"), std::string::npos);
  const std::string c = ReadText(dir / "out/lvl.c");
  EXPECT_NE(c.find("#include \"lvl.h\"\n"), std::string::npos);
  EXPECT_NE(
      c.find("LEVEL_1_ALIGN const uint8_t Level_1_layout[4] = {\n    0x00, 0x00, 0x01, 0x00\n};\n"),
      std::string::npos)
      << c;
  EXPECT_NE(c.find("Level_1_palette[32]"), std::string::npos);
  EXPECT_NE(ReadText(dir / "out/lvl.s").find("Level_1_layout:\n\t.byte 0x00, 0x00, 0x01, 0x00\n"),
            std::string::npos);
}

// An 8-bit picture read by colour into one bank: the palette file holds that
// bank only (0000 001f 4210 7fff and twelve zeros), and so do the arrays.
TEST(BuildOutputs, PaletteArraysHoldTheBanksInUse) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 4;
  fixture.height = 2;
  fixture.pixels = MakePixels(4, 2, [](int x, int) { return x < 2 ? 1 : x; });
  fixture.palette.assign(256, {0, 0, 0});
  fixture.palette[1] = {255, 255, 255};
  fixture.palette[2] = {0, 0, 255};
  fixture.palette[3] = {128, 128, 128};
  TempDir dir;
  WriteBytes(dir / "pic.bmp", BuildBmp(fixture));
  const RunResult r = RunInProcess(
      {"pic.bmp", "--cell=2x2", "--depth=4", "--palette", "--c", "--asm"}, "", dir.path);
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.errors;
  std::vector<uint8_t> pal = {0x00, 0x00, 0x1f, 0x00, 0x10, 0x42, 0xff, 0x7f};
  pal.resize(32, 0);
  EXPECT_EQ(ReadBytes(dir / "pic.pal"), pal);
  const std::string zeros = "0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000";
  const std::string c = ReadText(dir / "pic.c");
  EXPECT_NE(c.find("PIC_ALIGN const uint16_t pic_palette[16] = {\n"
                   "    0x0000, 0x001f, 0x4210, 0x7fff, 0x0000, 0x0000, 0x0000, 0x0000,\n    " +
                   zeros + "\n};\n"),
            std::string::npos)
      << c;
  EXPECT_NE(ReadText(dir / "pic.h").find("#define PIC_PALETTE_SIZE 32\n"), std::string::npos);
  const std::string s = ReadText(dir / "pic.s");
  EXPECT_NE(s.find("pic_palette:\n"
                   "\t.short 0x0000, 0x001f, 0x4210, 0x7fff, 0x0000, 0x0000, 0x0000, 0x0000\n"
                   "\t.short " +
                   zeros + "\n\t.balign 4\n\t.global pic_palette_size\n"),
            std::string::npos)
      << s;
}

// Two pictures named in Japanese: their symbols and header guards differ, so
// one program includes both headers and links both objects.
TEST(BuildOutputs, NamesInOtherScriptsStayApart) {
  const std::string title = "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB";  // katakana
  const std::string stage = "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8";
  TempDir dir;
  WriteBytes(dir / (title + ".bmp"), TwoCellPicture());
  WriteBytes(dir / (stage + ".bmp"), TwoCellPicture());
  for (const std::string& name : {title, stage})
    ASSERT_EQ(RunInProcess({name + ".bmp", "--cell=2x2", "--c"}, "", dir.path).exitStatus, 0);
  const std::string titleHeader = ReadText(dir / (title + ".h"));
  EXPECT_NE(titleHeader.find("#ifndef XE3_X82_XBF_XE3_X82_XA4_XE3_X83_X88_XE3_X83_XAB_H\n"),
            std::string::npos)
      << titleHeader;
  EXPECT_NE(titleHeader.find(" xe3_x82_xbf_xe3_x82_xa4_xe3_x83_x88_xe3_x83_xab_cells[2];\n"),
            std::string::npos);
  const std::string stageHeader = ReadText(dir / (stage + ".h"));
  EXPECT_NE(stageHeader.find("#ifndef XE3_X82_XB9_XE3_X83_X86_XE3_X83_XBC_XE3_X82_XB8_H\n"),
            std::string::npos)
      << stageHeader;
#if !defined(_WIN32) && !defined(QUARVEL_CROSS_BUILD)
  if (!OnPath("cc")) GTEST_SKIP() << "no cc on PATH";
  WriteText(dir / "main.c", "#include \"" + title + ".h\"\n#include \"" + stage +
                                ".h\"\nint main(void) {\n  return " +
                                "xe3_x82_xbf_xe3_x82_xa4_xe3_x83_x88_xe3_x83_xab_cells_size +\n" +
                                "      xe3_x82_xb9_xe3_x83_x86_xe3_x83_xbc_xe3_x82_xb8_cells_size"
                                " != 8;\n}\n");
  EXPECT_TRUE(RunIn(dir.path, "cc -std=c11 -Wall -Wextra -pedantic -Werror -o both main.c " +
                                  ShellQuote(title + ".c") + " " + ShellQuote(stage + ".c") +
                                  " && ./both"));
#endif
}

// A reference table is a prerequisite; an appended one is written by the run,
// so it is a target only. Names are escaped for make.
TEST(BuildOutputs, DepfileNamesWhatTheRunReadAndWrote) {
  TempDir dir;
  ASSERT_EQ(RunOnPicture(dir, {"pic.bmp", "--cell=2x2", "--cells=my cells.cel"}).exitStatus, 0);
  ASSERT_EQ(RunOnPicture(dir, {"pic.bmp", "--cell=2x2", "--reference=my cells.cel", "--layout",
                               "--depfile=ref.d"})
                .exitStatus,
            0);
  EXPECT_EQ(ReadText(dir / "ref.d"),
            "pic.lay: pic.bmp \\\n  my\\ cells.cel\n\npic.bmp:\n\nmy\\ cells.cel:\n");
  ASSERT_EQ(RunOnPicture(dir, {"pic.bmp", "--cell=2x2", "--append=my cells.cel", "--sheet",
                               "--depfile=app.d"})
                .exitStatus,
            0);
  EXPECT_EQ(ReadText(dir / "app.d"), "my\\ cells.cel my\\ cells_cel.bmp: pic.bmp\n\npic.bmp:\n");
}

#if !defined(_WIN32) && !defined(QUARVEL_CROSS_BUILD)
// GNU make reads the run's depfile back as the files named: a picture named
// "[br].bmp" (not the b.bmp and r.bmp it would glob to) and a table with "$",
// "#", a space and "%" in its name; each makes the layout out of date, and
// once deleted stops nothing.
TEST(BuildOutputs, MakeReadsTheRunsDepfile) {
  if (!OnPath("make")) GTEST_SKIP() << "no make on PATH";
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string picture = "[br].bmp";
  const std::string table = "a$b #c d%e.cel";
  WriteBytes(dir / picture, TwoCellPicture());
  ASSERT_EQ(RunOnPicture(dir, {picture, "--cell=2x2", "--cells=" + table}).exitStatus, 0);
  const RunResult r = RunOnPicture(
      dir, {picture, "--cell=2x2", "--reference=" + table, "--layout=out.lay", "--depfile=out.d"});
  ASSERT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(ReadText(dir / "out.d"),
            "out.lay: \\[br].bmp \\\n  a$$b\\ \\#c\\ d%e.cel\n\n\\[br].bmp:\n\n"
            "a$$b\\ \\#c\\ d\\%e.cel:\n");
  WriteText(dir / "Makefile", "out.lay:\n\ttouch out.lay\ninclude out.d\n");
  const auto now = fs::file_time_type::clock::now();
  for (const std::string& file : {picture, table})
    fs::last_write_time(dir.path / file, now - std::chrono::hours(1));
  for (const char* decoy : {"b.bmp", "r.bmp"}) {
    WriteText(dir / decoy, "");
    fs::last_write_time(dir.path / decoy, now + std::chrono::hours(1));
  }
  fs::last_write_time(dir.path / "out.lay", now);
  EXPECT_EQ(ExitStatusIn(dir.path, "make -q out.lay"), 0);
  for (const std::string& file : {picture, table}) {
    SCOPED_TRACE(file);
    fs::last_write_time(dir.path / file, now + std::chrono::hours(1));
    EXPECT_EQ(ExitStatusIn(dir.path, "make -q out.lay"), 1);
    fs::last_write_time(dir.path / file, now - std::chrono::hours(1));
  }
  fs::remove(dir.path / picture);
  fs::remove(dir.path / table);
  EXPECT_TRUE(RunIn(dir.path, "make out.lay"));
}
#endif

struct Refusal {
  Args args;
  std::string message;
  int exitStatus = 1;  // 2: a malformed command line
};

// Refused before anything is read or written: the folder keeps only the picture.
TEST(BuildOutputs, RefusedNamesAndSymbols) {
  const std::string banner = "** quarvel version 1.04a **\n";
  const Refusal cases[] = {
      {{"pic.bmp", "--c=pic.h"}, "Cソースとヘッダが同じファイルになります。(pic.h)"},
      {{"pic.bmp", "--layout=lvl:2.lay", "--depfile"},
       "[lvl:2.lay]はmakeの規則に書けない名前です(改行、タブ、: ; = | や末尾の\\は不可)。"},
      {{"pic.bmp", "--depfile", "--cells=x\\"},
       "[x\\]はmakeの規則に書けない名前です(改行、タブ、: ; = | や末尾の\\は不可)。"},
      {{"pic.bmp", "--depfile=p.d", "--c=tab\tname.c"},
       "[tab\tname.c]はmakeの規則に書けない名前です(改行、タブ、: ; = | や末尾の\\は不可)。"},
      {{"pic.bmp", "--symbol=1up", "--c"},
       "--symbol のパラメーターが不正です [--symbol=1up] "
       "(Cの識別子(英数字と_、先頭は数字以外))",
       2},
      {{"pic.bmp", "--symbol=int", "--c"},
       "--symbol のパラメーターが不正です [--symbol=int] "
       "(Cの識別子(英数字と_、先頭は数字以外))",
       2},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.args[1]);
    TempDir dir;
    const RunResult r = RunOnPicture(dir, c.args);
    EXPECT_EQ(r.exitStatus, c.exitStatus);
    EXPECT_EQ(r.console.find(banner), 0u) << r.console;
    EXPECT_EQ(r.errors.find(Diagnostic(c.message)), 0u) << r.errors;
    EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"pic.bmp"});
  }
  // Without a depfile, the same names are fine. Windows allows no tab in a
  // file name, so there "=" stands for a character make cannot take.
#ifdef _WIN32
  const std::string source = "--c=eq=name.c";
#else
  const std::string source = "--c=tab\tname.c";
#endif
  TempDir dir;
  EXPECT_EQ(RunOnPicture(dir, {"pic.bmp", "--layout=lvl;2.lay", source}).exitStatus, 0);
}

// A write that fails names its file and fails the run; under -i each file
// asks first, and a no leaves it and ends the run.
TEST(BuildOutputs, FailedAndDeclinedWrites) {
  TempDir dir;
  RunResult r = RunOnPicture(dir, {"pic.bmp", "--cell=2x2", "--c=no/such/folder/x.c"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.errors.find(Diagnostic("Cソースの出力に失敗しました。\n(no/such/folder/x.h)")),
            std::string::npos)
      << r.errors;
  r = RunOnPicture(dir, {"pic.bmp", "--cell=2x2", "--asm=no/such/x.s"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.errors.find(Diagnostic("アセンブラソースの出力に失敗しました。\n(no/such/x.s)")),
            std::string::npos)
      << r.errors;
  r = RunOnPicture(dir, {"pic.bmp", "--cell=2x2", "--depfile=no/such/x.d"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.errors.find(Diagnostic("依存関係ファイルの出力に失敗しました。\n(no/such/x.d)")),
            std::string::npos)
      << r.errors;

  WriteText(dir / "pic.h", "old header");
  WriteText(dir / "pic.c", "old source");
  // The failed runs above left no cell file. A no to the C source leaves the
  // header it answered yes to as it was too: a run writes all or nothing.
  r = RunInProcess({"--lang=ja", "pic.bmp", "--cell=2x2", "-i", "--c"}, "yn", dir.path);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.errors, "pic.hを上書きしますか？(Y/[else])pic.cを上書きしますか？(Y/[else])" +
                          Diagnostic("書き込みを中止しました。\n"));
  EXPECT_EQ(ReadText(dir / "pic.h"), "old header");
  EXPECT_EQ(ReadText(dir / "pic.c"), "old source");
  EXPECT_FALSE(FileExists(dir / "pic.cel"));
}

}  // namespace
