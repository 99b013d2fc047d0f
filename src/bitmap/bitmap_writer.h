// A small bitmap writer and the cell sheet: the cell table drawn into a BMP.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"

// Size of an uncompressed bitmap file of that width, height and depth; 64-bit
// so that no size overflows.
int64_t BitmapFileSize(int64_t width, int64_t height, int bits);

// Writes the file header, info header and palette into the first header-size
// bytes of `buffer` (zeroed first). `palette` holds 2^bits entries of 4 bytes
// (blue, green, red, any) or is null.
void BuildBitmapHeader(uint8_t* buffer, int32_t width, int32_t height, int bits,
                       const uint8_t* palette);

// tiles.cel -> tiles_cel.bmp: the last "." from index 1 on becomes "_", then ".bmp".
std::string CellSheetPath(const std::string& cellPath);

// Draws the first `cellCount` cells of the table into the sheet bitmap named
// after `cellPath` and writes it without a question. 0 written, -1 otherwise.
int32_t WriteCellSheetBitmap(const std::string& cellPath, int32_t cellCount,
                             const Settings& settings, const RunState& state);
