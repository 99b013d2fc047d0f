// The picture's palette as 15-bit colours: the palette file and its source text.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/bitmap_format.h"
#include "core/picture.h"
#include "core/records.h"
#include "core/write_result.h"
#include "output/console.h"
#include "output/file_access.h"

// A colour as a 15-bit colour (red in bits 0-4); alpha is ignored.
uint16_t ToColor15(const Rgba& colour);

// A 15-bit colour widened back to 8 bits a component: c5 << 3 | c5 >> 2, so
// 0 stays 0 and 31 becomes 255. Bit 15 is ignored.
PaletteEntry FromColor15(uint16_t colour);

// The colours of a palette file: one little-endian word each, at most 256; a
// trailing odd byte is ignored.
std::vector<PaletteEntry> ReadPaletteColours(std::span<const uint8_t> file);

// The same conversion for one colour given by its three components; inline,
// as the indexing of truecolour pictures makes it once a pixel.
inline uint16_t Color15Of(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>(((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3));
}

// The palette bytes: 16 entries for a 4-bit picture, else 256 (black past
// its palette); entry 0 black when `paletteZeroBlack` is set.
std::vector<uint8_t> BuildPaletteBytes(const Picture& picture, bool paletteZeroBlack);

// The palette bytes the run writes: BuildPaletteBytes, cut to the banks in
// use when the picture was indexed into banks. May throw std::bad_alloc.
std::vector<uint8_t> RunPaletteBytes(const Settings& settings, const RunState& state);

// The palette bytes of the run, or Failed with the buffer's message.
WriteResult BuildRunPalette(const Settings& settings, const RunState& state,
                            std::vector<uint8_t>& palette);

// The palette file (/PB) and the palette source (/PS) holding `bytes` (the
// palette, or its compressed stream), staged until the run puts its outputs
// in place. Failed carries the run's closing message for that output.
WriteResult WritePaletteBytes(Console& console, FileStaging& staging, const Settings& settings,
                              std::span<const uint8_t> bytes);
WriteResult WritePaletteSourceBytes(Console& console, FileStaging& staging,
                                    const Settings& settings, std::span<const uint8_t> bytes);
