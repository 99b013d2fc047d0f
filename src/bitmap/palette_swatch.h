// PNG palette files: a palette PNG's own colour table, or a swatch of
// one-colour squares (the shapes are described in palette_files.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/bitmap_format.h"
#include "core/messages.h"

// The most pixels a truecolour swatch may have: 2048 x 2048.
inline constexpr int64_t kSwatchMaxPixels = int64_t{1} << 22;

// The colours of a PNG palette file in order, or false with `refusal` in
// `language`. The count is not checked here.
bool ReadPaletteSwatch(std::span<const uint8_t> file, Language language,
                       std::vector<PaletteEntry>& colours, std::string& refusal);

// An RGB PNG of one row of 16 squares of 8 x 8 pixels a bank, colour i at
// row i / 16 and column i % 16, a short last row padded black. Empty without
// libpng or colours, or when libpng fails.
std::vector<uint8_t> EncodePaletteSwatch(std::span<const PaletteEntry> colours);
