// Palettised BMP files described by a few parameters: the fixtures of the
// tests, the benchmark inputs, the fuzz seeds and the bundled example.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct BmpFixture {
  int bits = 4;  // bits per pixel written in the header
  int32_t width = 8;
  int32_t height = 8;           // written as is; negative stores rows top-down
  uint32_t headerSize = 40;     // info-header size: 40, 108, 124, or 12 for a core header
  uint32_t colourCount = 0;     // bytes 46-49; also how many entries are stored when 1..2^bits-1
  uint32_t compression = 0;     // bytes 30-33
  uint32_t imageSize = 0;       // bytes 34-37
  int32_t pixelsPerMetre = 0;   // bytes 38-45
  uint32_t gap = 0;             // extra bytes between the colour table and the pixels
  std::vector<uint8_t> pixels;  // colour indices, row-major from the top, width x |height|
  std::vector<std::array<uint8_t, 3>> palette;  // blue, green, red; missing entries are ramps
  uint8_t paletteUnused = 0xEE;  // the fourth byte of every entry: readers must ignore it
  size_t truncateTo = 0;         // cut the file to this many bytes when non-zero
};

std::vector<uint8_t> BuildBmp(const BmpFixture& fixture);

// Pixels for a width x height picture from a function of (x, y).
template <typename F>
std::vector<uint8_t> MakePixels(int32_t width, int32_t height, F f) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(f(x, y));
  return pixels;
}
