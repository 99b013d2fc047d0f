#include "bitmap/bitmap_reader.h"

#include <cstddef>

#include "core/bytes.h"

namespace {

constexpr std::size_t kPixelOffsetField = 10;
constexpr std::size_t kInfoSizeField = 14;
constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;
constexpr std::size_t kBitsField = 28;
constexpr std::size_t kColourCountField = 46;

bool Has(const std::vector<uint8_t>& image, std::size_t offset, std::size_t size) {
  return image.size() >= offset + size;
}

}  // namespace

void GetBitmapInfo(const std::vector<uint8_t>& image, int32_t& width, int32_t& height,
                   uint16_t& bits) {
  width = Has(image, kWidthField, 4) ? GetI32LE(&image[kWidthField]) : 0;
  height = Has(image, kHeightField, 4) ? GetI32LE(&image[kHeightField]) : 0;
  bits = Has(image, kBitsField, 2) ? GetU16LE(&image[kBitsField]) : 0;
}

int64_t BitmapRowStride(int64_t width, int64_t bits) {
  const int64_t bytes = (width * bits + 7) / 8;
  return (bytes + 3) / 4 * 4;
}

uint8_t GetPixel(const std::vector<uint8_t>& image, int32_t x, int32_t y, bool bankMode) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(image, width, height, bits);
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  if (bits != 4 && bits != 8) return 0;
  if (!Has(image, kPixelOffsetField, 4)) return 0;
  const int64_t offset = GetU32LE(&image[kPixelOffsetField]);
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
  return bankMode ? static_cast<uint8_t>(byte & 0x0F) : byte;
}

int64_t PaletteOffset(const std::vector<uint8_t>& image) {
  if (!Has(image, kInfoSizeField, 4)) return 54;
  return 14 + static_cast<int64_t>(GetU32LE(&image[kInfoSizeField]));
}

int64_t PaletteStoredEntries(const std::vector<uint8_t>& image, int bits) {
  const int64_t full = bits >= 1 && bits <= 8 ? (int64_t{1} << bits) : 0;
  if (!Has(image, kColourCountField, 4)) return full;
  const int64_t count = GetU32LE(&image[kColourCountField]);
  return count >= 1 && count < full ? count : full;
}

PaletteEntry GetPaletteEntry(const std::vector<uint8_t>& image, int index) {
  PaletteEntry entry;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(image, width, height, bits);
  if (index < 0 || index >= PaletteStoredEntries(image, bits)) return entry;
  const int64_t at = PaletteOffset(image) + 4 * static_cast<int64_t>(index);
  if (at < 0 || at + 3 > static_cast<int64_t>(image.size())) return entry;
  entry.blue = image[static_cast<size_t>(at)];
  entry.green = image[static_cast<size_t>(at + 1)];
  entry.red = image[static_cast<size_t>(at + 2)];
  return entry;
}
