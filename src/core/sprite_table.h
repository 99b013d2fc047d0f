// The object tables of a sprite run as plain records, so the run's state
// can hold them; src/output/sprite_tables.h packs and formats them.
#pragma once

#include <cstdint>
#include <vector>

// One hardware object of a frame.
struct SpriteObject {
  int32_t x = 0;       // left edge, pixels right of the frame's pivot (negative: left of it)
  int32_t y = 0;       // top edge, pixels below the pivot
  int32_t shape = 0;   // 0 square, 1 wide, 2 tall
  int32_t size = 0;    // 0-3: with the shape, 8x8 to 64x64 pixels
  int32_t tile = 0;    // the object's first cell, in 32-byte units
  int32_t bank = 0;    // palette bank, 0-15 (ignored by the hardware for 8-bit cells)
  bool hflip = false;  // the whole object drawn mirrored left to right
  bool vflip = false;  // the whole object drawn upside down
  bool operator==(const SpriteObject&) const = default;
};

// The frames of a sheet, in sheet order (rows of frames top to bottom, each
// row left to right). Frames drawn alike share one object list.
struct SpriteTable {
  std::vector<std::vector<SpriteObject>> lists;  // the distinct object lists
  std::vector<int32_t> frameList;                // per frame, its index in `lists`
  bool eightBitCells = false;                    // objects of 256 colours
};
