// A sprite sheet cut into frames, each frame drawn by hardware objects.
//
// The sheet is cut into frames of W x H pixels (multiples of 8; a row of
// frames is an animation) and each frame into 8x8 cells. An object shows a
// rectangle of cells of one of the hardware's twelve shapes, in one palette
// bank, its cells stored one after another, row by row inside the object:
// the tile index and the shape are all it needs to find them.
//
// The cover, the rule that picks a frame's objects: until every cell to show
// is covered, place the largest shape (by area) that fits anywhere; it fits
// where all its cells are still uncovered, are to be shown, and share a bank
// (kept empty cells go with any bank). Of several places for shapes of the
// same area the first in reading order wins (top row first, then leftmost);
// at one place the square comes first, then the wide, then the tall shape.
// Objects never overlap. For a frame whose cells are all shown, in one bank,
// this gives the fewest objects that tile it for every frame up to 64x64
// pixels (the tests check it against an exhaustive search); larger frames take
// 64x64 objects first, which leaves strips that the same rule fills.
//
// Sharing: an object whose cells, in their order, are a stretch of the cells
// already stored (an earlier object's, or part of them) takes that stretch;
// with flips it may be so once turned as the hardware turns a whole object
// (plain tried first, then vertical, horizontal, both), the turn going into
// its flip bits. Otherwise its cells are added at the end. A frame
// that is an earlier frame turned takes that frame's cover turned, so all its
// objects share; frames drawn alike share one object list.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "cells/cell_extract.h"
#include "core/records.h"
#include "output/sprite_tables.h"

// One of the hardware's object shapes, its width and height in cells.
struct ObjectShape {
  int32_t shape = 0;  // 0 square, 1 wide, 2 tall
  int32_t size = 0;   // 0-3
  int32_t width = 0;
  int32_t height = 0;
};

// Every shape, by area from the largest, square then wide then tall at one area.
inline constexpr std::array<ObjectShape, 12> kObjectShapes = {{
    {0, 3, 8, 8},
    {1, 3, 8, 4},
    {2, 3, 4, 8},
    {0, 2, 4, 4},
    {1, 2, 4, 2},
    {2, 2, 2, 4},
    {0, 1, 2, 2},
    {1, 1, 4, 1},
    {2, 1, 1, 4},
    {1, 0, 2, 1},
    {2, 0, 1, 2},
    {0, 0, 1, 1},
}};

// What a cell of the cover is: a bank (0-15), or one of these.
constexpr int32_t kCoverDropped = -1;  // not to be shown: an empty cell dropped
constexpr int32_t kCoverAnyBank = -2;  // shown, in any bank: an empty cell kept

// One object of a cover, in cells from the frame's top-left corner.
struct ObjectPlacement {
  int32_t x = 0;
  int32_t y = 0;
  int32_t shapeIndex = 0;  // into kObjectShapes
  int32_t bank = 0;        // its cells' bank; 0 when all of them go with any
  bool operator==(const ObjectPlacement&) const = default;
};

// The cover of a frame of `width` x `height` cells, `cells` row by row, by
// the rule above, objects in the order placed.
std::vector<ObjectPlacement> ChooseObjectCover(int32_t width, int32_t height,
                                               std::span<const int32_t> cells);

// One cell position of the sheet after matching: the table cell shown there,
// how it is turned, and its bank.
struct SpriteCell {
  int32_t cellIndex = 0;
  int32_t flip = 0;  // 0, FlipBitHorizontal, FlipBitVertical or both
  int32_t bank = 0;
};

// A 16-bit layout entry made with layout offset 0, read back as a SpriteCell.
SpriteCell SpriteCellFromEntry(uint16_t entry);

// The sheet after matching. A cell is empty when all its bytes are 0 (colour
// 0, transparent, everywhere). The cells must be 8x8.
struct SpriteSheet {
  std::span<const uint8_t> cellTable;  // the matched cells, shape.cellBytes each
  CellShape shape;
  int32_t frameWidth = 0;   // in cells
  int32_t frameHeight = 0;  // in cells
  // Frame after frame (frames in sheet order), each frame's cells row by row:
  // the layout's order with the group set to the frame's size.
  std::vector<SpriteCell> cells;
};

struct SpriteOptions {
  FlipMode flipMode = FlipMode::None;  // the turns under which objects share cells
  bool keepEmpty = false;              // empty cells covered too: the whole frame
  bool pivotGiven = false;             // false: the frame's centre
  int32_t pivotX = 0;                  // pixels from the frame's top-left corner
  int32_t pivotY = 0;
  int32_t tileOffset = 0;  // added to every tile index, in 32-byte units
};

struct SpriteObjects {
  std::vector<uint8_t> cells;  // the objects' cells, each object's run in its order
  int32_t cellCount = 0;
  SpriteTable table;
  int64_t objectsPlaced = 0;  // objects of every frame, before frames share lists
};

// The objects of every frame of `sheet`. Cell indices and flips must name
// cells of the table. May throw std::bad_alloc.
SpriteObjects BuildSpriteObjects(const SpriteSheet& sheet, const SpriteOptions& options);
