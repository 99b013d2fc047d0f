#include "cells/cell_banks.h"

#include <algorithm>

namespace {

// Notes the bank of one pixel; false once a second bank has turned up.
bool NoteBank(uint8_t pixel, int32_t& first, PositionBank& found) {
  if ((pixel & 0x0F) == 0) return true;
  const int32_t bank = pixel >> 4;
  if (first < 0) {
    first = bank;
    return true;
  }
  if (bank == first) return true;
  found.bank = std::min(first, bank);
  found.otherBank = std::max(first, bank);
  return false;
}

}  // namespace

PositionBank ReadPositionBank(const PixelSource& source, const CellShape& shape, int32_t x,
                              int32_t y) {
  PositionBank found;
  if (source.bits != 8 || x < 0 || y < 0) return found;
  const int64_t pixelsPerRow = shape.fourBit ? 2 * int64_t{shape.cellRowBytes} : shape.cellRowBytes;
  const int64_t lastX = std::min<int64_t>(int64_t{x} + pixelsPerRow, source.width);
  const int64_t lastY = std::min<int64_t>(int64_t{y} + shape.cellHeight, source.height);
  int32_t first = -1;
  for (int64_t imageRow = y; imageRow < lastY; ++imageRow) {
    const int64_t rowStart = source.pixelOffset + (source.height - 1 - imageRow) * source.stride;
    const int64_t end = std::min(rowStart + lastX, source.size);
    for (int64_t at = rowStart + x; at < end; ++at)
      if (!NoteBank(source.data[at], first, found)) return found;
  }
  found.bank = std::max(first, 0);
  return found;
}
