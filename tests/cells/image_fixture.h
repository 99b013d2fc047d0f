// Fixture images for the cell tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "support/test_support.h"

// A bottom-up BMP of `bits` per pixel with the given pixels, top row first.
inline std::vector<uint8_t> ImageBmp(int bits, int32_t width, int32_t height,
                                     std::vector<uint8_t> pixels) {
  BmpFixture fixture;
  fixture.bits = bits;
  fixture.width = width;
  fixture.height = height;
  fixture.pixels = std::move(pixels);
  return BuildBmp(fixture);
}
