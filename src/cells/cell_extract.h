// Cutting one cell position of the image into a cell, and the cell's flipped
// forms, in the scratch block `cellVariants`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/records.h"

// The picture as the extraction reads it, fields taken once per conversion
// instead of once a pixel.
struct PixelSource {
  const uint8_t* top = nullptr;  // the top row
  std::ptrdiff_t stride = 0;     // from one row to the one below it
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;          // only 4 and 8 give pixels; any other depth reads as 0
  bool bankedCells = false;  // 8-bit pixels keep their low 4 bits
};

PixelSource MakePixelSource(const Picture& picture, bool bankedCells);

// The geometry of one cell. A row of a 4-bit cell holds two pixels a byte,
// the left one in bits 0-3.
struct CellShape {
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  int32_t cellRowBytes = 0;
  int32_t cellBytes = 0;
  bool fourBit = false;
};

// The slots of `cellVariants` (4 x cellBytes): the cell as read, then its
// vertical, horizontal and half-turn forms.
constexpr int kVariantSlots = 4;

// Writes the cellBytes bytes of the cell whose top-left pixel is (x, y), y
// from the image's top, to `cell`. Pixels outside the image are 0. 4-bit cells cover 2 x
// cellRowBytes pixels a row.
void ExtractCell(const PixelSource& source, const CellShape& shape, int32_t x, int32_t y,
                 uint8_t* cell);

// Fills slots 1-3 of `cellVariants` from slot 0 as `flipMode` asks: slot 1
// rows reversed, slot 2 each row mirrored, slot 3 both. Slots not asked for
// are left as they are.
void MakeFlippedCopies(uint8_t* cellVariants, const CellShape& shape, FlipMode flipMode);
