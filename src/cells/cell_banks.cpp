#include "cells/cell_banks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The stored bytes of the pixels the cell at (x, y) covers, row by row:
// calls `visit(first byte, count)` for each row inside the image, and stops
// when it returns false.
template <typename Visit>
bool VisitCellRows(const PixelSource& source, const CellShape& shape, int32_t x, int32_t y,
                   Visit visit) {
  const int64_t pixelsPerRow = shape.fourBit ? 2 * int64_t{shape.cellRowBytes} : shape.cellRowBytes;
  const int64_t lastX = std::min<int64_t>(int64_t{x} + pixelsPerRow, source.width);
  const int64_t lastY = std::min<int64_t>(int64_t{y} + shape.cellHeight, source.height);
  for (int64_t imageRow = y; imageRow < lastY; ++imageRow) {
    const uint8_t* row = source.top + imageRow * source.stride;
    if (x < lastX && !visit(row + x, lastX - x)) return false;
  }
  return true;
}

// One pixel: false when it names a bank other than `first` (set by the
// first pixel that names one).
bool SameBank(uint8_t pixel, int32_t& first) {
  if ((pixel & 0x0F) == 0) return true;
  if (first < 0) first = pixel >> 4;
  return pixel >> 4 == first;
}

constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;
constexpr uint64_t kOnes = 0x0101010101010101ULL;

// The banks of the named pixels, eight at a time and without a branch: every
// named pixel's bank ORed into `anyBits` and ANDed into `allBits`, byte by
// byte. All named pixels share one bank exactly when the two agree.
struct BankSums {
  uint64_t named = 0;
  uint64_t anyBits = 0;
  uint64_t allBits = kLowNibbles;
};

void AddEight(uint64_t word, BankSums& sums) {
  // A byte's low nibble (0-15) plus 0x7F reaches its top bit exactly when it
  // is not 0, and never carries into the next byte.
  const uint64_t named = (((word & kLowNibbles) + 0x7F * kOnes) >> 7) & kOnes;
  const uint64_t mask = named * 0xFF;
  const uint64_t banks = (word >> 4) & kLowNibbles;
  sums.named |= named;
  sums.anyBits |= banks & mask;
  sums.allBits &= banks | (~mask & kLowNibbles);
}

// Bytes past `count` read as 0, a colour 0 that names no bank.
void AddRow(const uint8_t* pixels, int64_t count, BankSums& sums) {
  uint64_t word;
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::memcpy(&word, pixels + i, 8);
    AddEight(word, sums);
  }
  if (i == count) return;
  word = 0;
  std::memcpy(&word, pixels + i, static_cast<size_t>(count - i));
  AddEight(word, sums);
}

// The common cell, eight pixels wide and wholly inside the picture: its rows
// read straight. False for any other, which the general reading takes.
bool AddWholeCellOfEight(const PixelSource& source, const CellShape& shape, int32_t x, int32_t y,
                         BankSums& sums) {
  if (2 * shape.cellRowBytes != 8 || int64_t{x} + 8 > source.width ||
      int64_t{y} + shape.cellHeight > source.height)
    return false;
  if (x < 0 || y < 0) return false;
  const uint8_t* row = source.top + int64_t{y} * source.stride + x;
  for (int32_t r = 0; r < shape.cellHeight; ++r, row += source.stride) {
    uint64_t word;
    std::memcpy(&word, row, 8);
    AddEight(word, sums);
  }
  return true;
}

// The eight bytes folded into one nibble, with OR or with AND.
int32_t FoldAny(uint64_t w) {
  w |= w >> 32;
  w |= w >> 16;
  w |= w >> 8;
  return static_cast<int32_t>(w & 0x0F);
}

int32_t FoldAll(uint64_t w) {
  w &= w >> 32;
  w &= w >> 16;
  w &= w >> 8;
  return static_cast<int32_t>(w & 0x0F);
}

// The first two banks in reading order, lower first: only for a refusal.
PositionBank TwoBanksOf(const PixelSource& source, const CellShape& shape, int32_t x, int32_t y) {
  PositionBank found;
  int32_t first = -1;
  VisitCellRows(source, shape, x, y, [&](const uint8_t* pixels, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
      if (SameBank(pixels[i], first)) continue;
      found.bank = std::min(first, pixels[i] >> 4);
      found.otherBank = std::max(first, pixels[i] >> 4);
      return false;
    }
    return true;
  });
  return found;
}

}  // namespace

PositionBank ReadPositionBank(const PixelSource& source, const CellShape& shape, int32_t x,
                              int32_t y) {
  PositionBank found;
  if (source.bits != 8 || x < 0 || y < 0) return found;
  BankSums sums;
  if (!AddWholeCellOfEight(source, shape, x, y, sums))
    VisitCellRows(source, shape, x, y, [&](const uint8_t* pixels, int64_t count) {
      AddRow(pixels, count, sums);
      return true;
    });
  if (sums.named == 0) return found;  // no pixel names a bank: bank 0
  found.named = true;
  const int32_t any = FoldAny(sums.anyBits);
  if (any == FoldAll(sums.allBits)) {
    found.bank = any;
    return found;
  }
  PositionBank two = TwoBanksOf(source, shape, x, y);
  two.named = true;
  return two;
}
