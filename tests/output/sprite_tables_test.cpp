/*
 * Checks the binary sprite table and the C, assembly and header text made from the same
 * SpriteTable. SmallTable and SmallTableBytes hold one example in two forms, and most tests
 * compare a packer, reader or formatter with one of them or with a literal. The damage test
 * patches SmallTableBytes at fixed positions, so a change to the example moves those positions
 * too. Where a C compiler can be run, the last test builds the generated sources and has a small
 * program compare them with the packed bytes.
 */
#include "output/sprite_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Three lists: one 32x32 object in bank 1; a mirrored 16x32 and an upside-down
// 16x8; none (an empty frame). Frame 2 repeats frame 0.
SpriteTable SmallTable() {
  SpriteTable table;
  // An object reads x, y, shape, size, tile, bank, mirrored, upside down. Shape 0 is square, 1
  // wide and 2 tall; with the size they give the dimensions, so shape 2 with size 2 is 16x32 and
  // shape 1 with size 0 is 16x8.
  table.lists = {
      {{-16, -16, 0, 2, 0, 1, false, false}},
      {{-8, -16, 2, 2, 16, 2, true, false}, {-16, 0, 1, 0, 24, 0, false, true}},
      {},
  };
  // Each entry is an index into lists, so the frame count may differ from the list count; the last
  // frame shows the empty list 2.
  table.frameList = {0, 1, 0, 2};
  return table;
}

// SmallTable's binary table, from the documented layout.
std::vector<uint8_t> SmallTableBytes() {
  // Numbers are little-endian and offsets count from the start of the table. The frame count and
  // four offsets fill 20 bytes, so list 0 starts at 20. Its count and one 8-byte object end at 32,
  // and list 1 with two objects ends at 52. A list used by two frames is stored once, and both
  // offsets point to it.
  return {
      0x04, 0x00, 0x00, 0x00,                          // 4 frames
      0x14, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,  // frames 0, 1: lists at 20, 32
      0x14, 0x00, 0x00, 0x00, 0x34, 0x00, 0x00, 0x00,  // frames 2, 3: 20 again, 52
      0x01, 0x00, 0x00, 0x00,                          // list 0: one object
      0xF0, 0xFF, 0xF0, 0xFF, 0x00, 0x10, 0x00, 0x80,  // -16,-16 tile 0 bank 1, square, size 2
      0x02, 0x00, 0x00, 0x00,                          // list 1: two objects
      0xF8, 0xFF, 0xF0, 0xFF, 0x10, 0x20, 0x80, 0x90,  // -8,-16 tile 16 bank 2, tall, size 2, H
      0xF0, 0xFF, 0x00, 0x00, 0x18, 0x00, 0x40, 0x20,  // -16,0 tile 24, wide, size 0, V
      0x00, 0x00, 0x00, 0x00,                          // list 2: none
  };
}

TEST(SpriteTables, BinaryTableByHand) {
  EXPECT_EQ(PackSpriteTable(SmallTable()), SmallTableBytes());
}

// Frames 0 and 2 hold the same offset, so the reader must join equal offsets into one list to give
// back three lists and the indices 0, 1, 0, 2.
TEST(SpriteTables, BinaryTableReadBack) {
  const std::optional<SpriteTable> read = UnpackSpriteTable(SmallTableBytes());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->lists, SmallTable().lists);
  EXPECT_EQ(read->frameList, SmallTable().frameList);
  EXPECT_FALSE(read->eightBitCells);
  // The binary header holds nothing but the frame count, so the 8-bit flag has to be recovered
  // from the objects themselves.
  SpriteTable eight;
  eight.eightBitCells = true;
  eight.lists = {{{3, -2, 1, 3, 6, 0, false, true}}};
  eight.frameList = {0, 0};
  const std::optional<SpriteTable> eightRead = UnpackSpriteTable(PackSpriteTable(eight));
  ASSERT_TRUE(eightRead);
  EXPECT_EQ(eightRead->lists, eight.lists);
  EXPECT_EQ(eightRead->frameList, eight.frameList);
  EXPECT_TRUE(eightRead->eightBitCells);
}

TEST(SpriteTables, DamagedTablesAreNotRead) {
  struct Case {
    const char* name;
    size_t at;  // the byte changed, or the length cut to with `cut`
    uint8_t value;
    bool cut;
  };
  // The intact table has 56 bytes. Byte 4 is the low byte of frame 0's offset, where 0xF0 means
  // 240 and 0x15 means 21. Byte 32 is list 1's count: 9 objects would need 72 bytes and only 20
  // follow it. Byte 30 holds the shape of list 0's object in its top two bits. Byte 42 belongs to
  // list 1's first object, and 0xA0 is its 0x80 with the colour bit 0x20 added, while the other
  // objects stay at 16 colours.
  const Case cases[] = {
      {"shorter than the header", 3, 0, true},
      {"shorter than its offsets", 19, 0, true},
      {"a list cut short", 55, 0, true},
      {"an offset past the end", 4, 0xF0, false},
      {"an offset not a multiple of 4", 4, 0x15, false},
      {"more objects than bytes", 32, 0x09, false},
      {"shape 3", 30, 0xC0, false},
      {"16 and 256 colours mixed", 42, 0xA0, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = SmallTableBytes();
    if (c.cut)
      bytes.resize(c.at);
    else
      bytes[c.at] = c.value;
    EXPECT_FALSE(UnpackSpriteTable(bytes)) << c.name;
  }
}

TEST(SpriteTables, EightBitCellsSetTheColourBitAndNoFramesIsAHeader) {
  SpriteTable table;
  table.eightBitCells = true;
  table.lists = {{{0, 0, 0, 0, 2, 0, true, true}}};
  table.frameList = {0};
  // The single list starts at 8, behind the count and one offset. In the object's last two bytes,
  // 0x20 is the colour bit and 0x30 joins the mirror bit 0x10 with the upside-down bit 0x20.
  EXPECT_EQ(PackSpriteTable(table),
            (std::vector<uint8_t>{0x01, 0, 0, 0, 0x08, 0, 0,    0,    0x01, 0,
                                  0,    0, 0, 0, 0,    0, 0x02, 0x00, 0x20, 0x30}));
  EXPECT_EQ(PackSpriteTable(SpriteTable{}), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(SpriteTables, LimitsOfTheFormats) {
  struct Case {
    SpriteObject object;
    SpriteTableLimit limit;
    int64_t value;
  };
  // The first case sits on the edge of the ranges and must pass: signed 16-bit positions, tiles to
  // 1023, banks to 15. The others each go one step outside a single range, and the check must
  // report that number.
  const Case cases[] = {
      {{-32768, 32767, 0, 0, 1023, 15, false, false}, SpriteTableLimit::None, 0},
      {{-32769, 0, 0, 0, 0, 0, false, false}, SpriteTableLimit::Position, -32769},
      {{0, 32768, 0, 0, 0, 0, false, false}, SpriteTableLimit::Position, 32768},
      {{0, 0, 0, 0, 1024, 0, false, false}, SpriteTableLimit::Tile, 1024},
      {{0, 0, 0, 0, 0, 16, false, false}, SpriteTableLimit::Bank, 16},
  };
  for (const Case& c : cases) {
    SpriteTable table;
    table.lists = {{c.object}};
    table.frameList = {0};
    const SpriteTableCheck check = CheckSpriteTable(table);
    EXPECT_EQ(check.limit, c.limit) << c.value;
    EXPECT_EQ(check.value, c.value);
  }
  SpriteTable many;
  many.lists = {{}};
  // 65536 is one more than 16 bits can count, and the assembly writes a frame's first object and
  // its count as .short. The frames share one empty list, so no other limit is touched.
  many.frameList.assign(65536, 0);
  EXPECT_EQ(CheckSpriteTable(many).limit, SpriteTableLimit::Frames);
  many.frameList = {0};
  many.lists[0].assign(65536, SpriteObject{});
  EXPECT_EQ(CheckSpriteTable(many).limit, SpriteTableLimit::Objects);
}

// All lists are joined into one object array, and a frame is the index of its first object and a
// count. List 1 starts at index 1, and the empty list 2 becomes {3, 0}, one past the last object.
// The third number of an object is bank << 12 | tile, so bank 2 and tile 16 give 0x2010. The
// fourth has the shape in its top two bits, and the fifth the size there with the flips below:
// size 2 mirrored is 0x80 | 0x10 = 0x90.
TEST(SpriteTables, CDefinitionsByHand) {
  EXPECT_EQ(FormatSpriteCDefinitions(SmallTable(), "kart"),
            "\n"
            "const kart_object kart_objects[3] = {\n"
            "    /* list 0 */\n"
            "    {-16, -16, 0x1000, 0x00, 0x80}, /* 32x32 tile 0 bank 1 */\n"
            "    /* list 1 */\n"
            "    {-8, -16, 0x2010, 0x80, 0x90}, /* 16x32 tile 16 bank 2, mirrored */\n"
            "    {-16, 0, 0x0018, 0x40, 0x20}, /* 16x8 tile 24 bank 0, upside down */\n"
            "    /* list 2 */\n"
            "};\n"
            "\n"
            "const kart_frame kart_frames[4] = {\n"
            "    {0, 1},\n"
            "    {1, 2},\n"
            "    {0, 1},\n"
            "    {3, 0},\n"
            "};\n"
            "const uint32_t kart_frame_count = 4;\n"
            "const uint32_t kart_object_count = 3;\n");
}

TEST(SpriteTables, AssemblyByHand) {
  EXPECT_EQ(FormatSpriteAsm(SmallTable(), "kart"),
            "\t.section .rodata\n"
            "\n"
            "\t.balign 4\n\t.global kart_objects\nkart_objects:\n"
            "\t.short -16, -16, 0x1000\n\t.byte 0x00, 0x80\n"
            "\t.short -8, -16, 0x2010\n\t.byte 0x80, 0x90\n"
            "\t.short -16, 0, 0x0018\n\t.byte 0x40, 0x20\n"
            "\n"
            "\t.balign 4\n\t.global kart_frames\nkart_frames:\n"
            "\t.short 0, 1\n\t.short 1, 2\n\t.short 0, 1\n\t.short 3, 0\n"
            "\n"
            "\t.balign 4\n\t.global kart_frame_count\nkart_frame_count:\n\t.4byte 4\n"
            "\t.global kart_object_count\nkart_object_count:\n\t.4byte 3\n");
}

// Looks for each line by itself, so their order and the text between them stay free.
TEST(SpriteTables, HeaderNamesTheCountsAndTheStructs) {
  const std::string header = FormatSpriteCDeclarations(SmallTable(), "kart");
  for (const char* line :
       {"#define KART_FRAME_COUNT 4\n", "#define KART_OBJECT_COUNT 3\n", "} kart_object;\n",
        "} kart_frame;\n", "extern const kart_object kart_objects[3];\n",
        "extern const kart_frame kart_frames[4];\n", "extern const uint32_t kart_frame_count;\n"})
    EXPECT_NE(header.find(line), std::string::npos) << line;
}

#if !defined(_WIN32) && !defined(QUARVEL_CROSS_BUILD) && !defined(__APPLE__)

// A program that compares the C objects, field by field, with the binary
// table's bytes, so the check holds whatever the host's byte order.
std::string CheckerProgram(const SpriteTable& table) {
  const std::vector<uint8_t> bytes = PackSpriteTable(table);
  std::string code =
      "#include <stdio.h>\n#include \"kart.h\"\nstatic const unsigned char table[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) code += (i ? ", " : "") + std::to_string(bytes[i]);
  // U16 reads just the low half of the table's 32-bit counts and offsets, which is enough for
  // tables as small as these. A frame's objects start 4 bytes behind its offset, past the count,
  // and lie 8 bytes apart.
  code +=
      "};\n"
      "static unsigned U16(unsigned at) { return table[at] | table[at + 1] << 8; }\n"
      "int main(void) {\n"
      "  unsigned f, i, failures = 0;\n"
      "  if (sizeof(kart_object) != 8 || kart_frame_count != U16(0)) ++failures;\n"
      "  for (f = 0; f < kart_frame_count; ++f) {\n"
      "    unsigned at = U16(4 + 4 * f);\n"
      "    const kart_frame* frame = &kart_frames[f];\n"
      "    if (frame->count != U16(at)) ++failures;\n"
      "    for (i = 0; i < frame->count; ++i) {\n"
      "      const kart_object* o = &kart_objects[frame->first + i];\n"
      "      unsigned r = at + 4 + 8 * i;\n"
      "      if ((uint16_t)o->x != U16(r) || (uint16_t)o->y != U16(r + 2) ||\n"
      "          o->attr2 != U16(r + 4) || o->attr0_high != table[r + 6] ||\n"
      "          o->attr1_high != table[r + 7]) ++failures;\n"
      "    }\n"
      "  }\n"
      "  if (failures) printf(\"%u failures\\n\", failures);\n"
      "  return failures != 0;\n}\n";
  return code;
}

TEST(SpriteTables, CAndAssemblyBuildAndAgreeWithTheBinaryTable) {
  if (!OnPath("cc")) GTEST_SKIP() << "no C compiler";
  // The empty table makes sure that text for no frames and no objects still compiles under the
  // strict flags.
  for (const SpriteTable& table : {SmallTable(), SpriteTable{}}) {
    TempDir dir;
    WriteText(dir / "kart.h", "#ifndef KART_H\n#define KART_H\n#include <stdint.h>\n" +
                                  FormatSpriteCDeclarations(table, "kart") + "#endif\n");
    WriteText(dir / "kart.c", "#include \"kart.h\"\n" + FormatSpriteCDefinitions(table, "kart"));
    // The added section tells the GNU linker that this object needs no executable stack;
    // hand-written assembly without it can draw a linker warning.
    WriteText(dir / "kart.s",
              FormatSpriteAsm(table, "kart") + "\t.section \".note.GNU-stack\",\"\"\n");
    WriteText(dir / "check.c", CheckerProgram(table));
    const std::string strict = "cc -std=c11 -Wall -Wextra -pedantic -Werror ";
    EXPECT_TRUE(RunIn(dir.path, strict + "check.c kart.c -o with_c && ./with_c"));
    EXPECT_TRUE(RunIn(dir.path, strict + "check.c kart.s -o with_asm && ./with_asm"));
    if (OnPath("c++")) {
      // Only compiled, not run; -x c++ is needed because the file name ends in .c.
      EXPECT_TRUE(
          RunIn(dir.path, "c++ -x c++ -std=c++17 -Wall -Wextra -Werror -c kart.c -o kart.o"));
    }
  }
}

#endif

}  // namespace
