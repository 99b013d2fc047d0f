#include "cells/cell_extract.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace {

// Short rows are the common case (8-pixel cells): copies of a constant size
// compile to single moves instead of library calls.
void CopyRow(uint8_t* to, const uint8_t* from, int64_t n) {
  if (n == 8)
    std::memcpy(to, from, 8);
  else if (n == 4)
    std::memcpy(to, from, 4);
  else
    std::memcpy(to, from, static_cast<size_t>(n));
}

uint64_t ReverseBytes(uint64_t w) {
  w = ((w & 0x00FF00FF00FF00FFULL) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFULL);
  w = ((w & 0x0000FFFF0000FFFFULL) << 16) | ((w >> 16) & 0x0000FFFF0000FFFFULL);
  return (w << 32) | (w >> 32);
}

uint64_t SwapNibbles64(uint64_t w) {
  return ((w & 0x0F0F0F0F0F0F0F0FULL) << 4) | ((w >> 4) & 0x0F0F0F0F0F0F0F0FULL);
}

// A row of 8 bytes (8-bit cells) or 4 bytes (4-bit cells) mirrored at once.
bool MirrorRowWord(uint8_t* to, const uint8_t* from, int64_t n, bool fourBit) {
  if (n == 8 && !fourBit) {
    uint64_t w;
    std::memcpy(&w, from, 8);
    w = ReverseBytes(w);  // a byte-order-independent mirror: byte j goes to 7 - j either way
    std::memcpy(to, &w, 8);
    return true;
  }
  if (n == 4 && fourBit) {
    uint8_t bytes[8] = {};
    std::memcpy(bytes + 4, from, 4);
    uint64_t w;
    std::memcpy(&w, bytes, 8);
    w = SwapNibbles64(ReverseBytes(w));
    std::memcpy(bytes, &w, 8);
    std::memcpy(to, bytes, 4);
    return true;
  }
  return false;
}

// One pixel of a row, 0 past the image's right edge.
uint8_t PixelAt(const PixelSource& source, const uint8_t* row, int64_t x) {
  if (x >= source.width) return 0;
  if (source.bits == 4) {
    const uint8_t byte = row[x / 2];
    return (x % 2 == 0) ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
  }
  if (source.bits == 8) {
    const uint8_t byte = row[x];
    return source.bankedCells ? static_cast<uint8_t>(byte & 0x0F) : byte;
  }
  return 0;
}

// Pixel by pixel: for cells reaching past the image's right edge.
void ExtractRowSlow(const PixelSource& source, const CellShape& shape, const uint8_t* row,
                    int64_t x, uint8_t* out) {
  if (shape.fourBit) {
    for (int32_t j = 0; j < shape.cellRowBytes; ++j) {
      const uint8_t left = PixelAt(source, row, x + 2 * j);
      const uint8_t right = PixelAt(source, row, x + 2 * j + 1);
      out[j] = static_cast<uint8_t>(right * 16 + left);
    }
  } else {
    for (int32_t j = 0; j < shape.cellRowBytes; ++j) out[j] = PixelAt(source, row, x + j);
  }
}

// The whole row lies inside the image: read the bytes as they are stored.
void ExtractRowFast(const PixelSource& source, const CellShape& shape, const uint8_t* row,
                    int64_t x, uint8_t* out) {
  const int32_t n = shape.cellRowBytes;
  if (source.bits == 8 && !shape.fourBit) {
    CopyRow(out, row + x, n);
  } else if (source.bits == 8) {  // bank mode: low nibbles of two 8-bit pixels
    const uint8_t* p = row + x;
    for (int32_t j = 0; j < n; ++j)
      out[j] = static_cast<uint8_t>((p[2 * j] & 0x0F) | ((p[2 * j + 1] & 0x0F) << 4));
  } else if (x % 2 == 0) {  // 4-bit, pairs aligned: the file keeps the left pixel high
    const uint8_t* p = row + x / 2;
    for (int32_t j = 0; j < n; ++j) out[j] = SwapNibbles(p[j]);
  } else {  // 4-bit, pairs straddle stored bytes
    const uint8_t* p = row + x / 2;
    for (int32_t j = 0; j < n; ++j)
      out[j] = static_cast<uint8_t>((p[j] & 0x0F) | (p[j + 1] & 0xF0));
  }
}

}  // namespace

PixelSource MakePixelSource(const Picture& picture, bool bankedCells) {
  PixelSource source;
  source.top = picture.top;
  source.stride = picture.stride;
  source.width = picture.width;
  source.height = picture.height;
  source.bits = picture.bits;
  source.bankedCells = bankedCells;
  if (source.width <= 0 || source.height <= 0 || source.top == nullptr) source.bits = 0;
  return source;
}

namespace {

// The cell lies wholly inside the image: its rows are read straight, with
// no test per row.
bool ExtractInsideCell(const PixelSource& source, const CellShape& shape, int64_t x, int64_t y,
                       uint8_t* cell) {
  const int64_t pixelsPerRow = shape.fourBit ? 2 * int64_t{shape.cellRowBytes} : shape.cellRowBytes;
  if (x < 0 || y < 0 || y + shape.cellHeight > source.height || x + pixelsPerRow > source.width ||
      (source.bits != 4 && source.bits != 8))
    return false;
  const uint8_t* row = source.top + y * source.stride;
  const int64_t n = shape.cellRowBytes;
  if (source.bits == 8 && !shape.fourBit && n == 8) {
    for (int32_t r = 0; r < shape.cellHeight; ++r, row += source.stride)
      std::memcpy(cell + 8 * r, row + x, 8);
    return true;
  }
  if (source.bits == 4 && !source.bankedCells && n == 4 && x % 2 == 0) {
    for (int32_t r = 0; r < shape.cellHeight; ++r, row += source.stride) {
      uint32_t w;
      std::memcpy(&w, row + x / 2, 4);
      w = ((w & 0x0F0F0F0FU) << 4) | ((w >> 4) & 0x0F0F0F0FU);
      std::memcpy(cell + 4 * r, &w, 4);
    }
    return true;
  }
  for (int32_t r = 0; r < shape.cellHeight; ++r, row += source.stride)
    ExtractRowFast(source, shape, row, x, cell + r * n);
  return true;
}

}  // namespace

void ExtractCell(const PixelSource& source, const CellShape& shape, int32_t x, int32_t y,
                 uint8_t* cell) {
  if (ExtractInsideCell(source, shape, x, y, cell)) return;
  const int64_t pixelsPerRow = shape.fourBit ? 2 * int64_t{shape.cellRowBytes} : shape.cellRowBytes;
  for (int32_t r = 0; r < shape.cellHeight; ++r) {
    uint8_t* out = cell + static_cast<int64_t>(r) * shape.cellRowBytes;
    const int64_t imageRow = static_cast<int64_t>(y) + r;
    if (x < 0 || y < 0 || imageRow >= source.height || (source.bits != 4 && source.bits != 8)) {
      std::memset(out, 0, static_cast<size_t>(shape.cellRowBytes));
      continue;
    }
    const uint8_t* row = source.top + imageRow * source.stride;
    if (x + pixelsPerRow <= source.width)
      ExtractRowFast(source, shape, row, x, out);
    else
      ExtractRowSlow(source, shape, row, x, out);
  }
}

void MakeFlippedCopies(uint8_t* cellVariants, const CellShape& shape, FlipMode flipMode) {
  if (flipMode == FlipMode::None) return;
  // Locals, not shape fields: stores through uint8_t* could alias them and
  // force a reload at every byte.
  const int64_t h = shape.cellHeight;
  const int64_t r = shape.cellRowBytes;
  const int64_t b = shape.cellBytes;
  const bool fourBit = shape.fourBit;
  const uint8_t* plain = cellVariants;
  const bool vertical = flipMode == FlipMode::Vertical || flipMode == FlipMode::Both;
  const bool horizontal = flipMode == FlipMode::Horizontal || flipMode == FlipMode::Both;
  if (vertical) {
    uint8_t* to = cellVariants + b;
    for (int64_t i = 0; i < h; ++i) CopyRow(to + (h - 1 - i) * r, plain + i * r, r);
  }
  if (horizontal) {
    uint8_t* to = cellVariants + 2 * b;
    for (int64_t i = 0; i < h; ++i) {
      const uint8_t* from = plain + i * r;
      uint8_t* row = to + i * r;
      if (MirrorRowWord(row, from, r, fourBit)) continue;
      if (fourBit)
        for (int64_t j = 0; j < r; ++j) row[r - 1 - j] = SwapNibbles(from[j]);
      else
        for (int64_t j = 0; j < r; ++j) row[r - 1 - j] = from[j];
    }
  }
  if (flipMode == FlipMode::Both) {
    // The half turn is the mirrored cell upside down.
    const uint8_t* mirrored = cellVariants + 2 * b;
    uint8_t* to = cellVariants + 3 * b;
    for (int64_t i = 0; i < h; ++i) CopyRow(to + (h - 1 - i) * r, mirrored + i * r, r);
  }
}
