// Reads the loaded input bitmap in place: header fields, pixels, colour table.
// Every read is bounded by the buffer, whatever the header claims.
#pragma once

#include <cstdint>
#include <vector>

// Width (bytes 18-21), height (22-25) and bits per pixel (28-29). A buffer too
// short for a field leaves that value 0.
void GetBitmapInfo(const std::vector<uint8_t>& image, int32_t& width, int32_t& height,
                   uint16_t& bits);

// Bytes of one stored pixel row: width x bits made up to whole bytes, then to
// a multiple of 4. 64-bit so no width can overflow it.
int64_t BitmapRowStride(int64_t width, int64_t bits);

// Colour index at (x, y), y counted from the top. 0 outside the image, for a
// depth other than 4 or 8, or where the file holds no byte. Bank mode keeps
// the low 4 bits of an 8-bit index.
uint8_t GetPixel(const std::vector<uint8_t>& image, int32_t x, int32_t y, bool bankMode);

struct PaletteEntry {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
};

// Where the colour table starts: 14 + the info-header size.
int64_t PaletteOffset(const std::vector<uint8_t>& image);

// Entries the file says it holds: the colour count (bytes 46-49) when it is
// 1 ... 2^bits - 1, else 2^bits.
int64_t PaletteStoredEntries(const std::vector<uint8_t>& image, int bits);

// Entry `index` of the colour table; black past the stored entries or the buffer.
PaletteEntry GetPaletteEntry(const std::vector<uint8_t>& image, int index);
