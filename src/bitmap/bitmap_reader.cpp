#include "bitmap/bitmap_reader.h"

#include <cstddef>

#include "core/bitmap_format.h"

uint8_t GetPixel(std::span<const uint8_t> image, int32_t x, int32_t y, bool bankedCells) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(image, width, height, bits);
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  if (bits != 4 && bits != 8) return 0;
  if (!HasBitmapField(image, kBmpPixelOffsetField, 4)) return 0;
  const int64_t offset = GetBitmapU32(image, kBmpPixelOffsetField);
  const int64_t stride = BitmapRowStride(width, bits);
  const int64_t row = offset + static_cast<int64_t>(height - 1 - y) * stride;
  if (bits == 4) {
    const int64_t at = row + x / 2;
    if (at >= static_cast<int64_t>(image.size())) return 0;
    const uint8_t byte = image[static_cast<size_t>(at)];
    return (x % 2 == 0) ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
  }
  const int64_t at = row + x;
  if (at >= static_cast<int64_t>(image.size())) return 0;
  const uint8_t byte = image[static_cast<size_t>(at)];
  return bankedCells ? static_cast<uint8_t>(byte & 0x0F) : byte;
}
