// A layout cut into blocks of cells (metatiles): the block table and the
// block map a map engine reads, as bytes. Pure functions of values; nothing
// here opens a file. The source text is these bytes through FormatSourceText,
// the C and assembly arrays these bytes in BuildArrays::blocks / blockMap.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The most blocks a block map can number: its elements are 16 bits.
inline constexpr int64_t kMaxMetatiles = 65536;

// Distinct blocks and where they stand. Every block is blockWidth x
// blockHeight layout entries, exactly as the layout holds them (flip, bank
// and offset bits included), so two blocks that are mirror images of each
// other stay two blocks.
struct MetatileSet {
  int32_t entryBits = 16;  // 16 or 8: the layout's entries, and so the block table's elements
  int32_t blockWidth = 0;  // cells across one block
  int32_t blockHeight = 0;
  int32_t mapWidth = 0;  // blocks across the map
  int32_t mapHeight = 0;
  // blockWidth x blockHeight entries a block, its top row first, each row
  // left to right; the blocks back to back in the order the map first shows
  // them (block 0 is the map's top-left block).
  std::vector<uint16_t> blocks;
  // mapWidth x mapHeight block numbers, the top row first, each left to right.
  std::vector<uint16_t> map;
};

// How many blocks the table holds.
int64_t MetatileCount(const MetatileSet& set);

// The block table file: the blocks back to back, no header.
//
//   block 0                          block 1 ...
//   e(0,0) e(1,0) .. e(W-1,0) e(0,1) .. e(W-1,H-1)
//
//   e = one layout entry: 16-bit entries as 2 bytes, bits 0-7 then bits
//       8-15 (bank 15..12, V 11, H 10, cell 9..0); 8-bit entries as 1 byte.
//   Its length is blocks x W x H x (2 or 1) bytes.
std::vector<uint8_t> PackBlockTable(const MetatileSet& set);

// The block map file: one block number a block position, no header.
//
//   row 0: n(0,0) n(1,0) .. n(mapWidth-1,0)   row 1: n(0,1) ...
//
//   n = 2 bytes, little-endian: bits 0-7 then bits 8-15, 0 to 65535.
//   Its length is mapWidth x mapHeight x 2 bytes.
std::vector<uint8_t> PackBlockMap(const MetatileSet& set);

// The two files read back into `set`, whose entryBits, block size and map
// size (in blocks) are given: the block table's whole blocks (a trailing
// part of one is not read), and the block map's first mapWidth x mapHeight
// numbers. False when the map file holds fewer; a number past the table is
// left for the caller to find (FirstBlockPastTable).
bool UnpackMetatileSet(std::span<const uint8_t> blockTable, std::span<const uint8_t> blockMap,
                       MetatileSet& set);

// The first block number of the map that names no block of the table, or -1.
int64_t FirstBlockPastTable(const MetatileSet& set);
