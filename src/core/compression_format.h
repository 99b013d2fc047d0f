// The compressed-stream formats, named here so the run's records can hold a
// choice without depending on the codecs.
#pragma once

#include <cstdint>

enum class CompressionFormat : int32_t {
  Lz77 = 0,      // type 0x10; the shortest encoding of matches 3-18 bytes long, 1-4096 back
  Lz77Vram = 1,  // type 0x10, never a match 1 back: safe to unpack over a 16-bit bus
  Rle = 2,       // type 0x30; the shortest encoding
  Huff4 = 3,     // type 0x24; 4-bit symbols, the low nibble of each byte first
  Huff8 = 4,     // type 0x28; 8-bit symbols
  Auto = 5,      // encoding only: the smallest of Lz77, Rle, Huff4 and Huff8
};
