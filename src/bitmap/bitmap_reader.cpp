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

namespace {

void ReadPalette(std::span<const uint8_t> image, Picture& picture) {
  picture.palette.assign(std::size_t{1} << picture.bits, Rgba{});
  const int64_t stored = PaletteStoredEntries(image, picture.bits);
  for (int64_t i = 0; i < stored && i < static_cast<int64_t>(picture.palette.size()); ++i) {
    const PaletteEntry entry = GetPaletteEntry(image, static_cast<int>(i));
    picture.palette[static_cast<std::size_t>(i)] = Rgba{entry.red, entry.green, entry.blue, 255};
  }
}

}  // namespace

Picture ViewBitmap(std::span<const uint8_t> image, std::shared_ptr<const void> owner) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(image, width, height, bits);
  const bool bottomUp = height > 0;
  const int32_t rows = bottomUp ? height : -height;
  const int64_t offset = GetBitmapU32(image, kBmpPixelOffsetField);
  const auto stride = static_cast<std::ptrdiff_t>(BitmapRowStride(width, bits));
  const uint8_t* first = image.data() + offset;
  if (bits != 32) {
    Picture picture;
    picture.width = width;
    picture.height = rows;
    picture.bits = bits;
    ReadPalette(image, picture);
    picture.top = bottomUp ? first + (rows - 1) * stride : first;
    picture.stride = bottomUp ? -stride : stride;
    picture.owner = std::move(owner);
    return picture;
  }
  Picture picture = NewPicture(width, rows, 32);
  for (int32_t y = 0; y < rows && picture.width > 0; ++y) {
    const uint8_t* from = bottomUp ? first + (rows - 1 - y) * stride : first + y * stride;
    uint8_t* to = MutableRow(picture, y);
    for (int32_t x = 0; x < width; ++x) {
      to[4 * x] = from[4 * x + 2];
      to[4 * x + 1] = from[4 * x + 1];
      to[4 * x + 2] = from[4 * x];
      to[4 * x + 3] = from[4 * x + 3];
    }
  }
  return picture;
}
