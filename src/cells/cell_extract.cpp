#include "cells/cell_extract.h"

#include <algorithm>
#include <cstring>

#include "bitmap/bitmap_reader.h"
#include "output/bytes.h"

namespace {

// Trades the two pixels of a 4-bit byte.
uint8_t ExchangeNibbles(uint8_t byte) { return static_cast<uint8_t>((byte >> 4) | (byte << 4)); }

// One pixel of a stored row, bounded by the image and by the buffer.
uint8_t PixelAt(const PixelSource& source, int64_t rowStart, int64_t x) {
  if (x >= source.width) return 0;
  if (source.bits == 4) {
    const int64_t at = rowStart + x / 2;
    if (at >= source.size) return 0;
    const uint8_t byte = source.data[at];
    return (x % 2 == 0) ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
  }
  if (source.bits == 8) {
    const int64_t at = rowStart + x;
    if (at >= source.size) return 0;
    const uint8_t byte = source.data[at];
    return source.bankMode ? static_cast<uint8_t>(byte & 0x0F) : byte;
  }
  return 0;
}

// Pixel by pixel: for cells reaching past the image or the buffer.
void ExtractRowSlow(const PixelSource& source, const CellShape& shape, int64_t rowStart,
                    int64_t x, uint8_t* out) {
  if (shape.fourBit) {
    for (int32_t j = 0; j < shape.cellRowBytes; ++j) {
      const uint8_t left = PixelAt(source, rowStart, x + 2 * j);
      const uint8_t right = PixelAt(source, rowStart, x + 2 * j + 1);
      out[j] = static_cast<uint8_t>(right * 16 + left);
    }
  } else {
    for (int32_t j = 0; j < shape.cellRowBytes; ++j) out[j] = PixelAt(source, rowStart, x + j);
  }
}

// The whole row lies inside the image and the buffer: read the bytes as
// they are stored.
void ExtractRowFast(const PixelSource& source, const CellShape& shape, const uint8_t* row,
                    int64_t x, uint8_t* out) {
  const int32_t n = shape.cellRowBytes;
  if (source.bits == 8 && !shape.fourBit) {
    std::memcpy(out, row + x, static_cast<size_t>(n));
  } else if (source.bits == 8) {  // bank mode: low nibbles of two 8-bit pixels
    const uint8_t* p = row + x;
    for (int32_t j = 0; j < n; ++j)
      out[j] = static_cast<uint8_t>((p[2 * j] & 0x0F) | ((p[2 * j + 1] & 0x0F) << 4));
  } else if (x % 2 == 0) {  // 4-bit, pairs aligned: the file keeps the left pixel high
    const uint8_t* p = row + x / 2;
    for (int32_t j = 0; j < n; ++j) out[j] = ExchangeNibbles(p[j]);
  } else {  // 4-bit, pairs straddle stored bytes
    const uint8_t* p = row + x / 2;
    for (int32_t j = 0; j < n; ++j)
      out[j] = static_cast<uint8_t>((p[j] & 0x0F) | (p[j + 1] & 0xF0));
  }
}

}  // namespace

PixelSource MakePixelSource(const std::vector<uint8_t>& image, bool bankMode) {
  PixelSource source;
  uint16_t bits = 0;
  GetBitmapInfo(image, source.width, source.height, bits);
  source.data = image.data();
  source.size = static_cast<int64_t>(image.size());
  source.bits = bits;
  source.bankMode = bankMode;
  if (image.size() >= 14) source.pixelOffset = GetU32LE(&image[10]);
  else source.bits = 0;
  if (source.width <= 0 || source.height <= 0) source.bits = 0;
  source.stride = BitmapRowStride(source.width, source.bits);
  return source;
}

void ExtractCell(const PixelSource& source, const CellShape& shape, int32_t x, int32_t y,
                 uint8_t* cell) {
  const int64_t pixelsPerRow = shape.fourBit ? 2 * int64_t{shape.cellRowBytes} : shape.cellRowBytes;
  for (int32_t r = 0; r < shape.cellHeight; ++r) {
    uint8_t* out = cell + static_cast<int64_t>(r) * shape.cellRowBytes;
    const int64_t imageRow = static_cast<int64_t>(y) + r;
    if (x < 0 || y < 0 || imageRow >= source.height || (source.bits != 4 && source.bits != 8)) {
      std::memset(out, 0, static_cast<size_t>(shape.cellRowBytes));
      continue;
    }
    const int64_t rowStart = source.pixelOffset + (source.height - 1 - imageRow) * source.stride;
    const int64_t lastX = x + pixelsPerRow;  // one past the last pixel read
    // Stored bytes the row needs, the byte after an odd 4-bit start included.
    const int64_t rowEnd = source.bits == 4 ? rowStart + (lastX + 1) / 2 : rowStart + lastX;
    if (lastX <= source.width && rowEnd <= source.size)
      ExtractRowFast(source, shape, source.data + rowStart, x, out);
    else
      ExtractRowSlow(source, shape, rowStart, x, out);
  }
}

void MakeFlippedCopies(uint8_t* cellVariants, const CellShape& shape, FlipMode flipMode) {
  if (flipMode == FlipMode::None) return;
  const int32_t h = shape.cellHeight;
  const int32_t r = shape.cellRowBytes;
  const int32_t b = shape.cellBytes;
  const uint8_t* plain = cellVariants;
  const auto put = [&](uint8_t byte) { return shape.fourBit ? ExchangeNibbles(byte) : byte; };
  if (flipMode == FlipMode::Vertical || flipMode == FlipMode::Both) {
    uint8_t* vertical = cellVariants + b;
    for (int32_t i = 0; i < h; ++i)
      std::memcpy(vertical + static_cast<int64_t>(h - 1 - i) * r,
                  plain + static_cast<int64_t>(i) * r, static_cast<size_t>(r));
  }
  if (flipMode == FlipMode::Horizontal || flipMode == FlipMode::Both) {
    uint8_t* horizontal = cellVariants + 2 * static_cast<int64_t>(b);
    for (int32_t i = 0; i < h; ++i) {
      const uint8_t* from = plain + static_cast<int64_t>(i) * r;
      uint8_t* to = horizontal + static_cast<int64_t>(i) * r;
      for (int32_t j = 0; j < r; ++j) to[r - 1 - j] = put(from[j]);
    }
  }
  if (flipMode == FlipMode::Both) {
    uint8_t* both = cellVariants + 3 * static_cast<int64_t>(b);
    for (int32_t k = 0; k < b; ++k) both[b - 1 - k] = put(plain[k]);
  }
}
