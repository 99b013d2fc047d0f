// The bitmap's colour table as 15-bit colours: the palette file and its source text.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"
#include "output/console.h"

// Colour entry `index` of the bitmap as a 15-bit colour (red in bits 0-4).
uint16_t ToColor15(const std::vector<uint8_t>& image, int index);

// The palette bytes: 16 entries for a 4-bit image, else 256; entry 0 black
// when `paletteZeroBlack` is set.
std::vector<uint8_t> BuildPaletteBytes(const std::vector<uint8_t>& image, uint16_t imageBits,
                                       bool paletteZeroBlack);

// The palette file (/PB) and palette source (/PS), each when enabled. False on
// failure or a declined overwrite, with the message in state.runMessage; on
// success the closing message becomes "正常に終了しました。\n". With neither
// enabled nothing is written and runMessage is left as it was.
bool WritePaletteOutputs(Console& console, const Settings& settings, RunState& state);
