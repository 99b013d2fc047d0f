// The matches of a new cell table worked out on every core before any cell
// is numbered: for each position of the region, the earliest position in
// placing order whose cell is a form of its own, and the form it shows that
// cell in. The numbering after it then needs no lookup at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cells/cell_extract.h"
#include "core/records.h"

// A position's cell as a number: its column in bits 0-15, its row in 16-31,
// both counted in cells from the region's corner.
inline uint32_t PackedCell(int64_t column, int64_t row) {
  return static_cast<uint32_t>(column) | static_cast<uint32_t>(row) << 16;
}

// What each position holds, indexed by row x columns + column.
struct FirstOccurrences {
  int64_t columns = 0;
  int64_t rows = 0;
  // Its first occurrence as PackedCell; itself when it is the first.
  std::unique_ptr<uint32_t[]> first;
  // Its bank (bits 0-3), whether its cell is all zeros (kZeroCell, set only
  // when zeros are kept apart), whether its pixels name two banks
  // (kTwoBanks), and the form it shows its first occurrence in (bits 6-7,
  // the flip bits shifted down).
  std::unique_ptr<uint8_t[]> facts;
};

// Where position `cell` (a PackedCell) is held in `first` and `facts`.
inline size_t PositionAt(const FirstOccurrences& found, uint32_t cell) {
  return static_cast<size_t>(int64_t{cell >> 16} * found.columns + (cell & 0xFFFF));
}

constexpr uint8_t kPositionBank = 0x0F;
constexpr uint8_t kZeroCell = 0x10;
constexpr uint8_t kTwoBanks = 0x20;
constexpr int kFormShift = 6;

// The flip bits of the form a position shows its first occurrence in.
inline int32_t FormOfPosition(uint8_t facts) { return (facts >> kFormShift) << 10; }

struct MatchingAhead {
  PixelSource source;
  CellShape shape;
  bool zerosApart = false;  // cells all of zeros take no part in the matching
  bool readBanks = false;   // each position's bank read from its pixels
  int32_t threads = 1;
};

// The region is at most 65535 cells across and down: a position fits PackedCell.
bool FitsPackedCells(const Settings& settings);

// Fills `found` for the region of `settings`. May throw std::bad_alloc.
void FindFirstOccurrences(const Settings& settings, const MatchingAhead& ahead,
                          FirstOccurrences& found);
