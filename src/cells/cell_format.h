// The bytes the conversion produces: cell depth, layout entries and the
// layout header. Pure functions from values to bytes.
#pragma once

#include <cstdint>

#include "core/numbers.h"

// Flip bits of a layout entry: the stored cell is shown mirrored.
constexpr int32_t FlipBitHorizontal = 0x0400;
constexpr int32_t FlipBitVertical = 0x0800;
constexpr int32_t FlipBitsBoth = FlipBitHorizontal | FlipBitVertical;

constexpr int32_t LayoutHeaderBytes = 16;

// 4-bit cells (two pixels a byte) for a 4-bit image or bank mode, else 8-bit.
inline bool UsesFourBitCells(int32_t imageBits, bool bankedCells) {
  return imageBits == 4 || bankedCells;
}

// Cells needed to cover `regionSize` pixels: the last one may reach beyond.
inline int64_t CellsAcross(int64_t regionSize, int64_t cellSize) {
  return CeilDiv(regionSize, cellSize);
}

// entry value = entryBank x 4096 + layoutOffset + flip + cellIndex
// The terms are added, not combined bit by bit, so an index plus offset of
// 1024 or more carries into the flip and bank bits. The sum wraps at 32 bits.
//
//   bit  15..12   11   10   9..0
//        bank     V    H    cell index + layoutOffset
int32_t LayoutEntryValue(int32_t entryBank, int32_t layoutOffset, int32_t flip, int32_t cellIndex);

// Bytes of one entry: 2 for 16-bit entries, 1 for 8-bit.
inline int32_t LayoutEntryBytes(bool layoutWide) { return layoutWide ? 2 : 1; }

// Writes the entry at `at`: bits 0-7, then bits 8-15 when `layoutWide`.
// Returns the bytes written.
int32_t PutLayoutEntry(uint8_t* at, int32_t value, bool layoutWide);

// The 16-byte header in front of the entries:
//
//   0-7   "quarvel" NUL
//   8     widthInCells, low 8 bits
//   9     heightInCells, low 8 bits
//   10    1
//   11    0
//   12-13 dataOffset = 16, little-endian
//   14-15 0
void PutLayoutHeader(uint8_t* at, int64_t widthInCells, int64_t heightInCells);
