/*
 * Sums a layout entry from its parts, stores it low byte first in two bytes or one, and fills the
 * layout's header.
 */
#include "cells/cell_format.h"

#include <cstring>

#include "core/bytes.h"

// Bank 2, offset 16, flip 1024 and cell 5 give 8192 + 16 + 1024 + 5 = 9237.
int32_t LayoutEntryValue(int32_t entryBank, int32_t layoutOffset, int32_t flip, int32_t cellIndex) {
  // Summed in 64 bits and cut to 32, so a huge offset wraps instead of
  // overflowing a signed integer.
  const int64_t sum = static_cast<int64_t>(entryBank) * 4096 + layoutOffset + flip + cellIndex;
  return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

int32_t PutLayoutEntry(uint8_t* at, int32_t value, bool layoutWide) {
  const auto bits = static_cast<uint32_t>(value);
  if (layoutWide) {
    PutU16LE(at, bits & 0xFFFF);
    return 2;
  }
  // Only the low 8 bits survive: 9237 (0x2415) is stored as 0x15.
  at[0] = static_cast<uint8_t>(bits);
  return 1;
}

void PutLayoutHeader(uint8_t* at, int64_t widthInCells, int64_t heightInCells) {
  static constexpr char kTag[8] = "quarvel";
  // Clearing first leaves byte 11, which nothing below sets, at 0.
  std::memset(at, 0, LayoutHeaderBytes);
  std::memcpy(at, kTag, sizeof kTag);
  at[8] = static_cast<uint8_t>(widthInCells);
  at[9] = static_cast<uint8_t>(heightInCells);
  at[10] = 1;
  PutU16LE(at + 12, LayoutHeaderBytes);
}
