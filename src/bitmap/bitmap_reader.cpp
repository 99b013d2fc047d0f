/*
 * Wraps a bitmap already in memory as a picture without copying its rows; only the palette is
 * copied out.
 */
#include "bitmap/bitmap_reader.h"

#include <cstddef>

#include "core/bitmap_format.h"

namespace {

void ReadPalette(std::span<const uint8_t> image, Picture& picture) {
  // Sized for every index the depth allows, 256 at 8 bits, so a pixel past the stored colours
  // still finds an entry.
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
  Picture picture;
  picture.width = width;
  picture.height = rows;
  picture.bits = bits;
  // A 32-bit picture has no palette, and sizing one by its depth would ask for 2^32 entries.
  if (bits != 32) ReadPalette(image, picture);
  // Bottom-up files store the last row first: with 4 rows of 8 bytes, top is first + 24 and the
  // stride -8 walks back to first.
  picture.top = bottomUp ? first + (rows - 1) * stride : first;
  picture.stride = bottomUp ? -stride : stride;
  picture.owner = std::move(owner);
  return picture;
}
