#include "output/build_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Five cell bytes (odd, so the last 16-bit element is padded), a 2x1 layout
// and two palette entries (white, pure red).
BuildArrays SmallRun() {
  BuildArrays arrays;
  arrays.symbol = "lvl";
  arrays.cells = std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05};
  arrays.layout = std::vector<uint8_t>{0x00, 0x00, 0x01, 0x04};
  arrays.palette = std::vector<uint8_t>{0xFF, 0x7F, 0x1F, 0x00};
  arrays.layoutWidth = 2;
  arrays.layoutHeight = 1;
  arrays.provenance = "lvl.png --c=lvl.c";
  return arrays;
}

// Nine cell bytes with 8-bit elements: one full line of eight and one more.
BuildArrays NineBytes() {
  BuildArrays arrays;
  arrays.symbol = "nine";
  arrays.cells = std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0xA9};
  arrays.elementBits = 8;
  return arrays;
}

const char* const kOpening =
    "/* Made by quarvel; do not edit.\n"
    " * from: lvl.png --c=lvl.c\n"
    " */\n";

TEST(BuildFiles, CSourceOfASmallRun) {
  const std::string expected = std::string(kOpening) +
                               "#include \"lvl.h\"\n"
                               "\n"
                               "/* 5 bytes: the last element's high byte is a zero pad */\n"
                               "LVL_ALIGN const uint16_t lvl_cells[3] = {\n"
                               "    0x0201, 0x0403, 0x0005\n"
                               "};\n"
                               "const uint32_t lvl_cells_size = 5;\n"
                               "\n"
                               "LVL_ALIGN const uint16_t lvl_layout[2] = {\n"
                               "    0x0000, 0x0401\n"
                               "};\n"
                               "const uint32_t lvl_layout_size = 4;\n"
                               "const uint32_t lvl_layout_width = 2;\n"
                               "const uint32_t lvl_layout_height = 1;\n"
                               "\n"
                               "LVL_ALIGN const uint16_t lvl_palette[2] = {\n"
                               "    0x7fff, 0x001f\n"
                               "};\n"
                               "const uint32_t lvl_palette_size = 4;\n";
  EXPECT_EQ(FormatCSource(SmallRun(), "lvl.h"), expected);
}

TEST(BuildFiles, CSourceLinesAndEmptyArrays) {
  EXPECT_EQ(FormatCSource(NineBytes(), "nine.h"),
            "/* Made by quarvel; do not edit. */\n"
            "#include \"nine.h\"\n"
            "\n"
            "NINE_ALIGN const uint8_t nine_cells[9] = {\n"
            "    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\n"
            "    0xa9\n"
            "};\n"
            "const uint32_t nine_cells_size = 9;\n");
  BuildArrays empty;
  empty.symbol = "e";
  empty.palette = std::vector<uint8_t>{};
  EXPECT_EQ(FormatCSource(empty, "e.h"),
            "/* Made by quarvel; do not edit. */\n"
            "#include \"e.h\"\n"
            "\n"
            "/* empty: one zero element, size 0 */\n"
            "E_ALIGN const uint16_t e_palette[1] = {\n"
            "    0x0000\n"
            "};\n"
            "const uint32_t e_palette_size = 0;\n");
}

TEST(BuildFiles, HeaderOfASmallRun) {
  const std::string expected = std::string(kOpening) +
                               "#ifndef LVL_H\n"
                               "#define LVL_H\n"
                               "\n"
                               "#include <stdint.h>\n"
                               "\n"
                               "#if defined(__cplusplus)\n"
                               "#define LVL_ALIGN alignas(4)\n"
                               "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n"
                               "#define LVL_ALIGN _Alignas(4)\n"
                               "#elif defined(__GNUC__)\n"
                               "#define LVL_ALIGN __attribute__((aligned(4)))\n"
                               "#else\n"
                               "#define LVL_ALIGN\n"
                               "#endif\n"
                               "\n"
                               "#define LVL_CELLS_SIZE 5\n"
                               "#define LVL_LAYOUT_SIZE 4\n"
                               "#define LVL_LAYOUT_WIDTH 2\n"
                               "#define LVL_LAYOUT_HEIGHT 1\n"
                               "#define LVL_PALETTE_SIZE 4\n"
                               "\n"
                               "#ifdef __cplusplus\n"
                               "extern \"C\" {\n"
                               "#endif\n"
                               "\n"
                               "LVL_ALIGN extern const uint16_t lvl_cells[3];\n"
                               "extern const uint32_t lvl_cells_size;\n"
                               "LVL_ALIGN extern const uint16_t lvl_layout[2];\n"
                               "extern const uint32_t lvl_layout_size;\n"
                               "extern const uint32_t lvl_layout_width;\n"
                               "extern const uint32_t lvl_layout_height;\n"
                               "LVL_ALIGN extern const uint16_t lvl_palette[2];\n"
                               "extern const uint32_t lvl_palette_size;\n"
                               "\n"
                               "#ifdef __cplusplus\n"
                               "}\n"
                               "#endif\n"
                               "\n"
                               "#endif /* LVL_H */\n";
  EXPECT_EQ(FormatCHeader(SmallRun()), expected);
}

TEST(BuildFiles, AssemblyOfASmallRun) {
  const std::string expected = std::string(kOpening) +
                               "\t.section .rodata\n"
                               "\n"
                               "\t.balign 4\n"
                               "\t.global lvl_cells\n"
                               "lvl_cells:\n"
                               "\t/* 5 bytes: the last element's high byte is a zero pad */\n"
                               "\t.short 0x0201, 0x0403, 0x0005\n"
                               "\t.balign 4\n"
                               "\t.global lvl_cells_size\n"
                               "lvl_cells_size:\n"
                               "\t.4byte 5\n"
                               "\n"
                               "\t.balign 4\n"
                               "\t.global lvl_layout\n"
                               "lvl_layout:\n"
                               "\t.short 0x0000, 0x0401\n"
                               "\t.balign 4\n"
                               "\t.global lvl_layout_size\n"
                               "lvl_layout_size:\n"
                               "\t.4byte 4\n"
                               "\t.global lvl_layout_width\n"
                               "lvl_layout_width:\n"
                               "\t.4byte 2\n"
                               "\t.global lvl_layout_height\n"
                               "lvl_layout_height:\n"
                               "\t.4byte 1\n"
                               "\n"
                               "\t.balign 4\n"
                               "\t.global lvl_palette\n"
                               "lvl_palette:\n"
                               "\t.short 0x7fff, 0x001f\n"
                               "\t.balign 4\n"
                               "\t.global lvl_palette_size\n"
                               "lvl_palette_size:\n"
                               "\t.4byte 4\n"
                               "\n"
                               "\t/* no executable stack */\n"
                               "\t.section \".note.GNU-stack\",\"\"\n";
  EXPECT_EQ(FormatAsmSource(SmallRun()), expected);
  EXPECT_EQ(FormatAsmSource(NineBytes()),
            "/* Made by quarvel; do not edit. */\n"
            "\t.section .rodata\n"
            "\n"
            "\t.balign 4\n"
            "\t.global nine_cells\n"
            "nine_cells:\n"
            "\t.byte 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08\n"
            "\t.byte 0xa9\n"
            "\t.balign 4\n"
            "\t.global nine_cells_size\n"
            "nine_cells_size:\n"
            "\t.4byte 9\n"
            "\n"
            "\t/* no executable stack */\n"
            "\t.section \".note.GNU-stack\",\"\"\n");
}

// A block table of two 2 x 1 blocks and a 2 x 2 block map, alone.
BuildArrays BlocksRun() {
  BuildArrays arrays;
  arrays.symbol = "map";
  arrays.blocks = std::vector<uint8_t>{0x01, 0x00, 0x02, 0x00, 0x02, 0x04, 0x01, 0x04};
  arrays.blockMap = std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};
  arrays.blockCount = 2;
  arrays.blockWidth = 2;
  arrays.blockHeight = 1;
  arrays.blockMapWidth = 2;
  arrays.blockMapHeight = 2;
  return arrays;
}

TEST(BuildFiles, BlockTableAndBlockMapInEachText) {
  const BuildArrays arrays = BlocksRun();
  EXPECT_EQ(FormatCSource(arrays, "map.h"),
            "/* Made by quarvel; do not edit. */\n"
            "#include \"map.h\"\n"
            "\n"
            "MAP_ALIGN const uint16_t map_blocks[4] = {\n"
            "    0x0001, 0x0002, 0x0402, 0x0401\n"
            "};\n"
            "const uint32_t map_blocks_size = 8;\n"
            "const uint32_t map_blocks_count = 2;\n"
            "const uint32_t map_blocks_width = 2;\n"
            "const uint32_t map_blocks_height = 1;\n"
            "\n"
            "MAP_ALIGN const uint16_t map_block_map[4] = {\n"
            "    0x0000, 0x0001, 0x0001, 0x0000\n"
            "};\n"
            "const uint32_t map_block_map_size = 8;\n"
            "const uint32_t map_block_map_width = 2;\n"
            "const uint32_t map_block_map_height = 2;\n");
  const std::string header = FormatCHeader(arrays);
  EXPECT_NE(header.find("#define MAP_BLOCKS_SIZE 8\n"
                        "#define MAP_BLOCKS_COUNT 2\n"
                        "#define MAP_BLOCKS_WIDTH 2\n"
                        "#define MAP_BLOCKS_HEIGHT 1\n"
                        "#define MAP_BLOCK_MAP_SIZE 8\n"
                        "#define MAP_BLOCK_MAP_WIDTH 2\n"
                        "#define MAP_BLOCK_MAP_HEIGHT 2\n"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("MAP_ALIGN extern const uint16_t map_blocks[4];\n"
                        "extern const uint32_t map_blocks_size;\n"
                        "extern const uint32_t map_blocks_count;\n"
                        "extern const uint32_t map_blocks_width;\n"
                        "extern const uint32_t map_blocks_height;\n"
                        "MAP_ALIGN extern const uint16_t map_block_map[4];\n"
                        "extern const uint32_t map_block_map_size;\n"
                        "extern const uint32_t map_block_map_width;\n"
                        "extern const uint32_t map_block_map_height;\n"),
            std::string::npos)
      << header;
  const std::string assembly = FormatAsmSource(arrays);
  EXPECT_NE(assembly.find("\t.global map_blocks\n"
                          "map_blocks:\n"
                          "\t.short 0x0001, 0x0002, 0x0402, 0x0401\n"
                          "\t.balign 4\n"
                          "\t.global map_blocks_size\n"
                          "map_blocks_size:\n"
                          "\t.4byte 8\n"
                          "\t.global map_blocks_count\n"
                          "map_blocks_count:\n"
                          "\t.4byte 2\n"),
            std::string::npos)
      << assembly;
  EXPECT_NE(assembly.find("\t.global map_block_map_height\n"
                          "map_block_map_height:\n"
                          "\t.4byte 2\n"),
            std::string::npos)
      << assembly;
}

TEST(BuildFiles, ProvenanceCannotEndOrSpliceTheComment) {
  BuildArrays arrays;
  arrays.symbol = "s";
  arrays.provenance = "in.png */ --x\n?\?/\x01";
  EXPECT_EQ(FormatCSource(arrays, "s.h"),
            "/* Made by quarvel; do not edit.\n"
            " * from: in.png * / --x\n"
            " *       ? ?/ \n"
            " */\n"
            "#include \"s.h\"\n");
}

TEST(BuildFiles, CIdentifiers) {
  const struct {
    const char* base;
    const char* identifier;
  } cases[] = {
      {"level1", "level1"},
      {"my level-2", "my_level_2"},
      {"set.2", "set_2"},
      {"1up", "_1up"},
      {"9", "_9"},
      {"", "data"},
      {"int", "int_"},
      {"class", "class_"},
      {"_Bool", "_Bool_"},
      {"Int", "Int"},
      {"__", "__"},
      {"caf\xC3\xA9", "caf_xc3_xa9"},
      {"\xE7\x94\xBB", "xe7_x94_xbb"},
      {"1\xE7\x94\xBB", "_1_xe7_x94_xbb"},
      {"\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB",  // the katakana for "title"
       "xe3_x82_xbf_xe3_x82_xa4_xe3_x83_x88_xe3_x83_xab"},
      {"\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8",  // and for "stage"
       "xe3_x82_xb9_xe3_x83_x86_xe3_x83_xbc_xe3_x82_xb8"},
      {"a-\xFF", "a__xff"},  // any byte, not only UTF-8
      {"a$b", "a_b"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeCIdentifier(c.base), c.identifier) << c.base;
}

TEST(BuildFiles, MakeEscaping) {
  const struct {
    const char* path;
    const char* prerequisite;
    const char* target;  // where only "%" differs
  } cases[] = {
      {"gfx/level1.png", "gfx/level1.png", nullptr},
      {"my level.png", "my\\ level.png", nullptr},
      {"shared#1.cel", "shared\\#1.cel", nullptr},
      {"$(HOME)/a.png", "$$(HOME)/a.png", nullptr},
      {"[br].bmp", "\\[br].bmp", nullptr},
      {"st*r?.png", "st\\*r\\?.png", nullptr},
      {"100%.png", "100%.png", "100\\%.png"},
      {"a\\ b", "a\\\\\\ b", nullptr},        // one backslash before a space: 2 + 1
      {"a\\\\#b", "a\\\\\\\\\\#b", nullptr},  // two before a "#": 4 + 1
      {"a\\[b", "a\\\\\\[b", nullptr},
      {"a\\%b", "a\\%b", "a\\\\\\%b"},
      {"dir\\file.png", "dir\\file.png", nullptr},
      {"", "", nullptr},
      {"caf\xC3\xA9.png", "caf\xC3\xA9.png", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeForMake(c.path, false), c.prerequisite) << c.path;
    EXPECT_EQ(EscapeForMake(c.path, true), c.target ? c.target : c.prerequisite) << c.path;
  }
}

TEST(BuildFiles, NamesMakeCanReadBack) {
  const struct {
    const char* path;
    bool plain;  // without drive letters
    bool windows;
  } cases[] = {
      {"gfx/my level#1.png", true, true},
      {"cost$1.pal", true, true},
      {"[br]*?.png", true, true},
      {"100%.png", true, true},
      {"tab\tname", false, false},
      {"dir\\file.png", true, true},
      {"", false, false},
      {"a:b.png", false, true},  // a drive letter, where allowed
      {"C:/gfx/a.png", false, true},
      {"C:\\gfx\\a.png", false, true},
      {"lvl:2.png", false, false},
      {"C:/x:y.png", false, false},
      {"1:a.png", false, false},
      {"a;b.png", false, false},
      {"a=b.png", false, false},
      {"a|b.png", false, false},
      {"line\nbreak", false, false},
      {"cr\rname", false, false},
      {"del\x7f", false, false},
      {"ends\\", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeCanName(c.path, false), c.plain) << c.path;
    EXPECT_EQ(MakeCanName(c.path, true), c.windows) << c.path;
  }
}

TEST(BuildFiles, DepfileRule) {
  EXPECT_EQ(FormatDepfile({"lvl.c", "lvl.h"}, {"gfx/my level.png", "shared#1.cel"}),
            "lvl.c lvl.h: gfx/my\\ level.png \\\n"
            "  shared\\#1.cel\n"
            "\n"
            "gfx/my\\ level.png:\n"
            "\n"
            "shared\\#1.cel:\n");
  EXPECT_EQ(FormatDepfile({"a b.lay"}, {}), "a\\ b.lay:\n");
  EXPECT_EQ(FormatDepfile({}, {"x.png"}), "");
}

#if !defined(_WIN32) && !defined(QUARVEL_CROSS_BUILD) && !defined(__APPLE__)

namespace fs = std::filesystem;

std::string UpperCase(const std::string& text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The C statements that compare one array with the bytes it was made from,
// element by element, so the check holds whatever the host's byte order.
// Past the bytes, up to a whole number of elements, the array holds zeros.
std::string CheckArray(const BuildArrays& arrays, const std::string& part,
                       const std::vector<uint8_t>& bytes) {
  const std::string name = arrays.symbol + "_" + part;
  const std::string upper = UpperCase(name);
  const bool wide = arrays.elementBits == 16;
  const size_t elements = std::max<size_t>(1, wide ? (bytes.size() + 1) / 2 : bytes.size());
  std::vector<uint8_t> want = bytes;
  want.resize(elements * (wide ? 2 : 1), 0);
  std::string code = "  {\n    static const unsigned char want[] = {";
  for (size_t i = 0; i < want.size(); ++i) code += (i ? ", " : "") + std::to_string(want[i]);
  code += "};\n    size_t i;\n";
  code += "    Check(" + upper + "_SIZE == " + std::to_string(bytes.size()) + " && " + name +
          "_size == " + std::to_string(bytes.size()) + ", \"" + name + " size\");\n";
  code += "    Check((uintptr_t)" + name + " % 4 == 0, \"" + name + " aligned\");\n";
  code += "    Check(sizeof " + name + " == sizeof want, \"" + name + " elements\");\n";
  code += "    for (i = 0; i < sizeof want; ++i)\n      Check(";
  code += wide ? "((" + name + "[i / 2] >> (i % 2 * 8)) & 0xff)" : name + "[i]";
  code += " == want[i], \"" + name + " bytes\");\n  }\n";
  return code;
}

// One number beside an array, as the header's #define and as the object.
std::string CheckNumber(const BuildArrays& arrays, const std::string& part, int32_t value) {
  const std::string name = arrays.symbol + "_" + part;
  const std::string want = std::to_string(value);
  return "  Check(" + UpperCase(name) + " == " + want + " && " + name + " == " + want + ", \"" +
         name + "\");\n";
}

std::string CheckerProgram(const BuildArrays& arrays) {
  std::string code = "#include <stddef.h>\n#include <stdint.h>\n#include <stdio.h>\n#include \"" +
                     arrays.symbol +
                     ".h\"\n"
                     "static int failures;\n"
                     "static void Check(int ok, const char* what) {\n"
                     "  if (!ok) { printf(\"failed: %s\\n\", what); ++failures; }\n"
                     "}\n"
                     "int main(void) {\n";
  if (arrays.cells) code += CheckArray(arrays, "cells", *arrays.cells);
  if (arrays.layout) {
    const std::string upper = UpperCase(arrays.symbol);
    code += CheckArray(arrays, "layout", *arrays.layout);
    code += "  Check(" + upper + "_LAYOUT_WIDTH == " + std::to_string(arrays.layoutWidth) + " && " +
            upper + "_LAYOUT_HEIGHT == " + std::to_string(arrays.layoutHeight) + " && " +
            arrays.symbol + "_layout_width == " + std::to_string(arrays.layoutWidth) + " && " +
            arrays.symbol + "_layout_height == " + std::to_string(arrays.layoutHeight) +
            ", \"layout geometry\");\n";
  }
  if (arrays.palette) code += CheckArray(arrays, "palette", *arrays.palette);
  if (arrays.blocks) {
    code += CheckArray(arrays, "blocks", *arrays.blocks);
    code += CheckNumber(arrays, "blocks_count", arrays.blockCount);
    code += CheckNumber(arrays, "blocks_width", arrays.blockWidth);
    code += CheckNumber(arrays, "blocks_height", arrays.blockHeight);
  }
  if (arrays.blockMap) {
    code += CheckArray(arrays, "block_map", *arrays.blockMap);
    code += CheckNumber(arrays, "block_map_width", arrays.blockMapWidth);
    code += CheckNumber(arrays, "block_map_height", arrays.blockMapHeight);
  }
  return code + "  return failures != 0;\n}\n";
}

// Writes the three files and the checker for `arrays`, builds them with one
// compiler pair and runs the checker against the C, the C++-compiled C and
// the assembled object, each linked as a position-independent program with
// the linker's warnings as errors (an executable stack is one).
void BuildAndCheck(const BuildArrays& arrays, const std::string& cc, const std::string& cxx) {
  SCOPED_TRACE(cc + ", symbol " + arrays.symbol);
  TempDir dir;
  const std::string n = arrays.symbol;
  WriteText(dir / (n + ".c"), FormatCSource(arrays, n + ".h"));
  WriteText(dir / (n + ".h"), FormatCHeader(arrays));
  WriteText(dir / (n + ".s"), FormatAsmSource(arrays));
  WriteText(dir / "check.c", CheckerProgram(arrays));
  WriteText(dir / "use.cpp", "#include \"" + n + ".h\"\nint main() { return sizeof(" + n +
                                 "_cells) == 0 || " + n + "_cells_size == 0; }\n");
  const std::string strict = " -Wall -Wextra -pedantic -Werror -fPIE ";
  const std::string pie = "-pie -Wl,--fatal-warnings ";
  const std::string c11 = cc + " -std=c11" + strict;
  const std::string cxx17 = cxx + " -std=c++17" + strict;
  ASSERT_TRUE(RunIn(dir.path, c11 + "-c " + n + ".c -o c.o"));
  EXPECT_TRUE(RunIn(dir.path, cc + " -std=c99" + strict + "-c " + n + ".c -o c99.o"));
  ASSERT_TRUE(RunIn(dir.path, cxx17 + "-x c++ -c " + n + ".c -o cxx.o"));
  ASSERT_TRUE(RunIn(dir.path, cc + " -c " + n + ".s -o s.o"));
  // The header read by C++ and linked to the C object: extern "C" names match.
  EXPECT_TRUE(RunIn(dir.path, cxx17 + pie + "use.cpp c.o -o use && ./use"));
  for (const char* object : {"c.o", "cxx.o", "s.o"}) {
    SCOPED_TRACE(object);
    EXPECT_TRUE(RunIn(dir.path, c11 + pie + "check.c " + object + " -o check && ./check"));
  }
}

TEST(BuildFiles, GeneratedFilesBuildAndHoldTheBytes) {
  if (!OnPath("cc") || !OnPath("c++")) GTEST_SKIP() << "no cc and c++ on PATH";
  BuildArrays wide = SmallRun();
  wide.provenance = "a */ b ?\?/\nlvl.png";
  // 8-bit arrays of three bytes would sit unaligned one after another.
  BuildArrays narrow;
  narrow.symbol = "sheet";
  narrow.elementBits = 8;
  narrow.cells = std::vector<uint8_t>{0x10, 0x32, 0x54};
  narrow.layout = std::vector<uint8_t>{0, 1, 2};
  narrow.palette = std::vector<uint8_t>{};
  narrow.layoutWidth = 3;
  narrow.layoutHeight = 1;
  // Block arrays beside the others, in both element widths.
  const BuildArrays blocks = BlocksRun();
  for (BuildArrays* arrays : {&wide, &narrow}) {
    arrays->blocks = blocks.blocks;
    arrays->blockMap = std::vector<uint8_t>{0x00, 0x00, 0x01};  // odd: a padded last element
    arrays->blockCount = blocks.blockCount;
    arrays->blockWidth = blocks.blockWidth;
    arrays->blockHeight = blocks.blockHeight;
    arrays->blockMapWidth = 3;
    arrays->blockMapHeight = 1;
  }
  std::vector<std::pair<std::string, std::string>> compilers = {{"cc", "c++"}};
  if (OnPath("clang") && OnPath("clang++")) compilers.push_back({"clang", "clang++"});
  for (const auto& [cc, cxx] : compilers) {
    BuildAndCheck(wide, cc, cxx);
    BuildAndCheck(narrow, cc, cxx);
  }
}

// The assembly names nothing of the host: GNU as for a bare ARM target takes
// it as it is, in ARM and in Thumb state.
TEST(BuildFiles, AssemblyBuildsForAnArmTarget) {
  if (!OnPath("arm-none-eabi-as")) GTEST_SKIP() << "no arm-none-eabi-as on PATH";
  TempDir dir;
  WriteText(dir / "lvl.s", FormatAsmSource(SmallRun()));
  WriteText(dir / "nine.s", FormatAsmSource(NineBytes()));
  for (const char* flags : {"", "-mthumb -mcpu=cortex-m0 "}) {
    EXPECT_TRUE(RunIn(dir.path, std::string("arm-none-eabi-as ") + flags + "lvl.s -o lvl.o"));
    EXPECT_TRUE(RunIn(dir.path, std::string("arm-none-eabi-as ") + flags + "nine.s -o nine.o"));
  }
}

// GNU make reads the escaped names back as the files they are: up to date
// when every prerequisite is older, out of date when any one is newer, and
// no error once one is deleted.
TEST(BuildFiles, MakeReadsTheDepfile) {
  if (!OnPath("make")) GTEST_SKIP() << "no make on PATH";
  TempDir dir;
  const std::vector<std::string> inputs = {"my level.png",     "shared#1.cel", "cost$1.pal",
                                           "back\\ slash.png", "[br].bmp",     "st*r.png",
                                           "q?.png",           "100%.png",     "a\\[b.png"};
  // The target has a "%" too; the decoys are what the wildcards would match.
  WriteText(dir / "out.d", FormatDepfile({"out%1.txt"}, inputs));
  WriteText(dir / "Makefile", "out\\%1.txt:\n\ttouch 'out%1.txt'\ninclude out.d\n");
  const auto now = fs::file_time_type::clock::now();
  WriteText(dir / "out%1.txt", "");
  fs::last_write_time(dir.path / "out%1.txt", now);
  for (const char* decoy : {"b.bmp", "r.bmp", "stXr.png", "qx.png", "100x.png"}) {
    WriteText(dir / decoy, "");
    fs::last_write_time(dir.path / decoy, now + std::chrono::hours(1));
  }
  for (const std::string& input : inputs) {
    WriteText(dir / input, "");
    fs::last_write_time(dir.path / input, now - std::chrono::hours(1));
  }
  EXPECT_TRUE(RunIn(dir.path, "make -q out%1.txt"));
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    fs::last_write_time(dir.path / input, now + std::chrono::hours(1));
    EXPECT_EQ(ExitStatusIn(dir.path, "make -q out%1.txt"), 1);  // out of date, and no error
    fs::last_write_time(dir.path / input, now - std::chrono::hours(1));
  }
  for (const std::string& gone : {inputs[1], inputs[4], inputs[7]}) fs::remove(dir.path / gone);
  EXPECT_TRUE(RunIn(dir.path, "make out%1.txt"));
}

#endif

}  // namespace
