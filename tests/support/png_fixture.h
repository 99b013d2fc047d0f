// PNG files of any colour type and depth, written by libpng, for the tests of
// the readers that take them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

struct PngPicture {
  uint32_t width = 2;
  uint32_t height = 2;
  int bitDepth = 8;
  int colourType = 2;  // PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  bool interlaced = false;
  // The samples of every pixel, row-major from the top, channel after channel;
  // each at most 2^bitDepth - 1.
  std::vector<uint16_t> samples;
  std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
  std::vector<uint8_t> paletteAlpha;            // tRNS of a palette picture
  bool hasTransparentSample = false;            // tRNS of a grey or RGB picture
  std::array<uint16_t, 3> transparentSample{};  // grey in [0]; red, green, blue
};

// The file, or empty when libpng refused to write it.
std::vector<uint8_t> WritePngPicture(const PngPicture& picture);

// The first chunk of `type` in a PNG file, whole: length, type, data and
// CRC, as the file holds them. Empty when there is none.
std::vector<uint8_t> FindPngChunk(const std::vector<uint8_t>& file, std::string_view type);
