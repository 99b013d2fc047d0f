#include "cells/cell_banks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The stored bytes of the pixels the cell at (x, y) covers, row by row:
// calls `visit(first byte, count)` for each row inside the image and the
// file, and stops when it returns false.
template <typename Visit>
bool VisitCellRows(const PixelSource& source, const CellShape& shape, int32_t x, int32_t y,
                   Visit visit) {
  const int64_t pixelsPerRow = shape.fourBit ? 2 * int64_t{shape.cellRowBytes} : shape.cellRowBytes;
  const int64_t lastX = std::min<int64_t>(int64_t{x} + pixelsPerRow, source.width);
  const int64_t lastY = std::min<int64_t>(int64_t{y} + shape.cellHeight, source.height);
  for (int64_t imageRow = y; imageRow < lastY; ++imageRow) {
    const int64_t rowStart = source.pixelOffset + (source.height - 1 - imageRow) * source.stride;
    const int64_t end = std::min(rowStart + lastX, source.size);
    if (rowStart + x < end && !visit(source.data + rowStart + x, end - rowStart - x)) return false;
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

// Eight pixels at once, as SameBank does one. A byte's low nibble (0-15)
// plus 0x7F reaches its top bit exactly when it is not 0, and never carries.
// Which named pixel sets `first` does not matter: a second bank sends the
// caller to the exact reading of TwoBanksOf.
bool SameBankOfEight(const uint8_t* pixels, int32_t& first) {
  uint64_t word;
  std::memcpy(&word, pixels, 8);
  const uint64_t named = (((word & kLowNibbles) + 0x7F * kOnes) >> 7) & kOnes;
  if (named == 0) return true;
  const uint64_t banks = (word >> 4) & kLowNibbles;
  if (first < 0) first = static_cast<int32_t>((banks >> std::countr_zero(named)) & 0x0F);
  return ((banks ^ (static_cast<uint64_t>(first) * kOnes)) & (named * 0xFF)) == 0;
}

bool SameBankOfRow(const uint8_t* pixels, int64_t count, int32_t& first) {
  int64_t i = 0;
  for (; i + 8 <= count; i += 8)
    if (!SameBankOfEight(pixels + i, first)) return false;
  for (; i < count; ++i)
    if (!SameBank(pixels[i], first)) return false;
  return true;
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
  int32_t first = -1;
  const bool oneBank = VisitCellRows(
      source, shape, x, y,
      [&](const uint8_t* pixels, int64_t count) { return SameBankOfRow(pixels, count, first); });
  if (!oneBank) return TwoBanksOf(source, shape, x, y);
  found.bank = std::max(first, 0);
  return found;
}
