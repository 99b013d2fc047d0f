// Reads the pixels of the loaded input bitmap in place. Every read is bounded
// by the buffer, whatever the header claims.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/picture.h"

// Colour index at (x, y), y counted from the top. 0 outside the image, for a
// depth other than 4 or 8, or where the file holds no byte. Bank mode keeps
// the low 4 bits of an 8-bit index.
uint8_t GetPixel(std::span<const uint8_t> image, int32_t x, int32_t y, bool bankedCells);

// The plain bitmap `image` (uncompressed, every row inside the buffer: the
// caller has checked its size) as a picture. 4 and 8 bits are read in place,
// `owner` keeping the bytes alive; 32 bits (blue, green, red, alpha) are
// copied into RGBA rows of the picture's own.
Picture ViewBitmap(std::span<const uint8_t> image, std::shared_ptr<const void> owner);
