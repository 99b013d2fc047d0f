// Texts that drop a run's data into a user's build: C source and header,
// GNU assembly, and a make rule. Pure functions of values; nothing here opens
// a file. Every text uses LF line breaks and ends with one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/sprite_tables.h"

// The arrays of one run, as the C, header and assembly texts describe them.
struct BuildArrays {
  std::string symbol;  // a C identifier (MakeCIdentifier); every name starts with it
  std::optional<std::vector<uint8_t>> cells;    // absent: no NAME_cells
  std::optional<std::vector<uint8_t>> layout;   // absent: no NAME_layout, no geometry
  std::optional<std::vector<uint8_t>> palette;  // absent: no NAME_palette
  // 8: one uint8_t a byte. 16: one uint16_t a little-endian pair of bytes; an
  // odd length gets a zero high byte in its last element (the text says so),
  // while NAME_..._SIZE stays the true byte count.
  int32_t elementBits = 16;
  int32_t layoutWidth = 0;   // the layout's width in cells
  int32_t layoutHeight = 0;  // and its height
  // Metatiles: the block table (PackBlockTable) and the block map
  // (PackBlockMap); absent: no NAME_blocks, no NAME_block_map.
  std::optional<std::vector<uint8_t>> blocks;
  std::optional<std::vector<uint8_t>> blockMap;
  int32_t blockCount = 0;      // blocks in the table
  int32_t blockWidth = 0;      // cells across one block
  int32_t blockHeight = 0;     // and down
  int32_t blockMapWidth = 0;   // blocks across the map
  int32_t blockMapHeight = 0;  // and down
  // A sprite run's object tables (FormatSpriteCDeclarations and the rest,
  // named after the symbol); absent: none.
  std::optional<SpriteTable> sprites;
  std::string provenance;  // input file and options, for the opening comment; may span lines
};

// `baseName` (a file's name without folder or extension) as a C identifier:
// ASCII letters, digits and "_" stay, any other ASCII byte becomes "_", a
// byte outside ASCII becomes "x" and its value in two lower-case hex digits
// with a "_" before it unless it begins the name (each byte of a UTF-8
// character on its own: "caf\xC3\xA9" -> "caf_xc3_xa9"), a leading digit
// gets a "_" in front, an empty name becomes "data", and a C or C++ keyword
// gets a "_" behind. Names that differ outside ASCII thus stay distinct;
// names that differ only in ASCII bytes made "_" (a-b, a b, a_b), by such a
// "_", or that spell an encoding out ("caf_xc3_xa9") still meet, as they did.
std::string MakeCIdentifier(const std::string& baseName);

// The definitions: `#include "headerFileName"`, then each present array as
// `NAME_ALIGN const uint16_t NAME_cells[N] = {...};` (uint8_t with 8-bit
// elements) followed by `const uint32_t NAME_cells_size = ...;` (for the
// layout also NAME_layout_width and NAME_layout_height; for the block table
// NAME_blocks_count, NAME_blocks_width and NAME_blocks_height, a block's
// size in cells; for the block map NAME_block_map_width and
// NAME_block_map_height, in blocks). Compiles as C11 and
// as C++11 or later: the header's extern declarations give the const objects
// external linkage in C++ too. An empty array still holds one zero element,
// as ISO C has no empty arrays; its size says 0. `headerFileName` is written
// as given.
std::string FormatCSource(const BuildArrays& arrays, const std::string& headerFileName);

// The header: include guard NAME_H in upper case, <stdint.h>, the NAME_ALIGN
// macro (alignas / _Alignas / GNU attribute, whichever the compiler has),
// #defines NAME_CELLS_SIZE, NAME_LAYOUT_SIZE, NAME_PALETTE_SIZE,
// NAME_BLOCKS_SIZE, NAME_BLOCK_MAP_SIZE in bytes, NAME_LAYOUT_WIDTH,
// NAME_LAYOUT_HEIGHT in cells, NAME_BLOCKS_COUNT, NAME_BLOCKS_WIDTH,
// NAME_BLOCKS_HEIGHT and NAME_BLOCK_MAP_WIDTH, NAME_BLOCK_MAP_HEIGHT (the
// same numbers as the objects of FormatCSource), and the extern declarations
// of the arrays and of the uint32_t size and geometry objects inside
// extern "C" for C++. The #defines serve as constant expressions; the objects
// are what the assembly defines too, so one header serves either object.
std::string FormatCHeader(const BuildArrays& arrays);

// The same arrays in GNU as syntax, for any target of GNU as or a compatible
// assembler using ELF (Linux, arm-none-eabi) or PE/COFF without a leading
// underscore on C names (64-bit Windows): `.section .rodata`, `.balign 4`,
// `.global` labels, `.short` or `.byte` lines, each size and the layout's
// geometry as a `.global` 4-byte word (NAME_cells_size, NAME_layout_width,
// ...; data, as a position-independent program cannot load an absolute
// symbol), and last an empty `.note.GNU-stack` section so that ELF linkers
// keep the stack non-executable (written so that COFF takes it as an empty
// section). No `.type` / `.size`: COFF rejects them and a plain .s has no way to
// ask which object format it is assembled for. Comments are /* */, the one
// comment form every target accepts. `.short` (not `.hword`, which
// clang's assembler knows only for some targets) writes the target's byte order,
// like the C array: element values match, not necessarily the bytes.
std::string FormatAsmSource(const BuildArrays& arrays);

// `path` for a make rule, as GNU make reads it back: "$" -> "$$"; a space,
// "#", and the wildcards "[" "*" "?" get a backslash before them, with the
// backslashes just before such a character doubled so they stay backslashes;
// in a `target` (left of the colon) "%" too, which would make it a pattern
// there and is plain to the right. Other characters are written as they are.
// Ninja and CMake take the first three as make does; the others they read
// with their backslash, so such a name there stays out of date.
std::string EscapeForMake(const std::string& path, bool target);

// Whether EscapeForMake's text reads back as `path` in GNU make: false for a
// line break, tab or other control character (make splits a name at a tab,
// escaped or not), a trailing backslash (it joins the next line), and ":"
// ";" "=" "|", which make reads as rule, recipe, assignment or order-only
// syntax whatever the escaping. `driveLetter` allows one "X:" at the start,
// as Windows paths begin.
bool MakeCanName(const std::string& path, bool driveLetter);

// One make rule `t1 t2: p1 \` then one prerequisite a line, followed by an
// empty rule for every prerequisite (as -MP writes), so make still runs once
// an input is deleted or renamed instead of stopping at "no rule to make
// target". No comment lines: ninja's depfile reader takes none. Empty when
// there are no targets.
std::string FormatDepfile(const std::vector<std::string>& targets,
                          const std::vector<std::string>& prerequisites);
