// Reads the pixels of the loaded input bitmap in place. Every read is bounded
// by the buffer, whatever the header claims.
#pragma once

#include <cstdint>
#include <span>

// Colour index at (x, y), y counted from the top. 0 outside the image, for a
// depth other than 4 or 8, or where the file holds no byte. Bank mode keeps
// the low 4 bits of an 8-bit index.
uint8_t GetPixel(std::span<const uint8_t> image, int32_t x, int32_t y, bool bankedCells);
