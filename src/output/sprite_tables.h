// The object tables of a sprite sheet: for every frame the hardware objects
// that draw it, as a binary table and as C and assembly text. Pure functions
// of values; nothing here opens a file.
//
// Tile indices count the hardware's tile units of 32 bytes: a 4-bit cell is
// one unit, an 8-bit cell two, so the objects of 8-bit cells name every second
// index. An object's cells follow one another from its tile index, row by row
// inside the object (the hardware's one-dimensional mapping).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/sprite_table.h"

// What the formats below cannot hold. `None` when the table fits.
enum class SpriteTableLimit : int32_t {
  None = 0,
  Frames,    // more than 65535 frames
  Objects,   // more than 65535 objects in all the lists
  Position,  // an x or y outside -32768..32767
  Tile,      // a tile index above 1023, the hardware's last
  Bank,      // a bank outside 0-15
};

struct SpriteTableCheck {
  SpriteTableLimit limit = SpriteTableLimit::None;
  int64_t value = 0;  // the count or value that does not fit
};

SpriteTableCheck CheckSpriteTable(const SpriteTable& table);

// The binary table, little-endian. Offsets count bytes from byte 0, and every
// list and record starts at a multiple of 4, so a program can read the table
// in place. Frames that share a list share its offset.
//
//   0     u16  frame count F
//   2     u16  0
//   4     u32  x F: the offset of each frame's object list
//   then each list, in list order:
//         u16  object count N
//         u16  0
//         N object records of 8 bytes
//
// An object record carries the three attribute words' fixed parts; a program
// adds the frame's position to x and y and ORs the rest in:
//
//   0-1   x, signed 16-bit
//   2-3   y, signed 16-bit
//   4-5   attribute 2:  bits 0-9 tile index, 10-11 priority (0), 12-15 bank
//   6     attribute 0's high byte: bits 6-7 shape, bit 5 256 colours
//   7     attribute 1's high byte: bits 6-7 size, bit 5 vertical flip,
//                                  bit 4 horizontal flip
//
// The caller has checked the table with CheckSpriteTable.
std::vector<uint8_t> PackSpriteTable(const SpriteTable& table);

// The binary table read back, for drawing it: each distinct list offset
// becomes one list, in the order frames first name it. Nothing when the bytes
// are not such a table: shorter than their counts and offsets say, an offset
// not a multiple of 4, a shape 3 (there is none), or objects of 16 and of 256
// colours mixed.
std::optional<SpriteTable> UnpackSpriteTable(std::span<const uint8_t> bytes);

// The C header part for symbol `NAME`: NAME_FRAME_COUNT and NAME_OBJECT_COUNT,
// the struct NAME_object (the 8-byte record above) and NAME_frame (index of
// its first object in NAME_objects, and their count), and inside extern "C"
// the declarations of NAME_objects, NAME_frames, NAME_frame_count and
// NAME_object_count. Goes inside the header's include guard, after
// <stdint.h>.
std::string FormatSpriteCDeclarations(const SpriteTable& table, const std::string& symbol);

// The C definitions of what FormatSpriteCDeclarations declares: NAME_objects
// (the lists back to back, in list order, each record with a comment naming
// its size, tile and bank), NAME_frames, and the two uint32_t counts. With no
// object NAME_objects holds one zero record, as ISO C has no empty arrays;
// NAME_object_count says 0.
std::string FormatSpriteCDefinitions(const SpriteTable& table, const std::string& symbol);

// The same data in GNU as syntax, as a block of its own (it opens with
// `.section .rodata`): `.global` labels NAME_objects (`.short x, y, attribute
// 2` and `.byte` the two high bytes a record), NAME_frames (`.short first,
// count`) and the two counts as 4-byte words. Goes before the text's closing
// stack note.
std::string FormatSpriteAsm(const SpriteTable& table, const std::string& symbol);
