// A sprite run checked by drawing it back: every frame's objects, from the
// object tables and the objects' cells, against the picture's cells as the
// conversion read them. Catches a cover that misses a pixel, an object
// pointing at the wrong cells or turned the wrong way, and a wrong bank.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

struct SpriteDrawing {
  bool drawn = false;  // false: an object names a cell past the table or a shape there is none of
  int32_t width = 0;   // the sheet, in pixels: the region's size
  int32_t height = 0;
  // Row by row: 0 where no object draws a visible pixel, else the pixel's
  // colour (4-bit cells: bank x 16 + colour).
  std::vector<uint8_t> pixels;
};

// The frames of `table` drawn into a sheet of `framesAcross` frames a row,
// each frame `frameWidth` x `frameHeight` pixels with its pivot at (pivotX,
// pivotY) from its top-left corner. `cells` holds 8x8 cells of 4 bits
// (32 bytes) or 8 bits (64 bytes) each; `tileOffset` is what the tile indices
// had added. Objects reaching outside their frame draw only inside it.
SpriteDrawing DrawSpriteFrames(const SpriteTable& table, const std::vector<uint8_t>& cells,
                               int32_t framesAcross, int32_t frameWidth, int32_t frameHeight,
                               int32_t pivotX, int32_t pivotY, int32_t tileOffset);

struct SpriteVerifyResult {
  bool matches = true;
  bool drawn = true;  // false: the tables could not be drawn at all
  int32_t x = 0;      // the first differing pixel, in the picture's coordinates
  int32_t y = 0;
  int32_t expected = 0;
  int32_t found = 0;
};

// The run's objects (state.sprites, state.cellTable) drawn back and compared
// with the region of state.picture.
SpriteVerifyResult VerifySpriteRun(const Settings& settings, const RunState& state);
