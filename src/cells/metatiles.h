// Metatiles: a converted layout cut into blocks of W x H cells, the blocks
// deduplicated exactly into a block table and a block map. Pure: layout
// bytes in, the set out; the byte forms are output/metatile_files.h.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cells/render_layout.h"
#include "output/metatile_files.h"

enum class MetatileFailure {
  None,
  BadGeometry,     // a block or map size below 1, or a reading geometry that does not hold
  NotWholeBlocks,  // the map's width or height in cells is no multiple of the block's
  LayoutTooShort,  // fewer entries behind the header than the map has cells
  TooManyBlocks,   // more than kMaxMetatiles distinct blocks
  OutOfMemory,
};

struct MetatileResult {
  MetatileFailure failure = MetatileFailure::None;
  MetatileSet set;             // complete only when failure is None
  int64_t distinctBlocks = 0;  // TooManyBlocks: every distinct block of the map, counted
};

// The map's entries in raster order (top row first, each left to right),
// read from `layout` in the conversion's scan order (groups row by row, each
// left to right; inside a group its cells row by row), behind the header
// when `geometry.layoutHeader`. `geometry` as MakeRenderGeometry gives it,
// its map size known; cellBits and layoutOffset are not read. Empty when the
// layout holds fewer entries than the map has cells, or the geometry does
// not hold.
std::vector<uint16_t> ReadEntriesInRasterOrder(std::span<const uint8_t> layout,
                                               const RenderGeometry& geometry);

// The blocks of blockWidth x blockHeight cells, read row by row across the
// map, each compared with those before it entry for entry (flip, bank and
// offset bits included: no flipped form of a block is looked for). A map
// that is not whole blocks is refused rather than padded: no entry value is
// sure to mean an empty cell (an offset or a bank moves every one), and a
// map engine's block map has no ragged edge. Refused too: more than
// kMaxMetatiles distinct blocks, as the block map's elements are 16 bits.
MetatileResult BuildMetatiles(std::span<const uint8_t> layout, const RenderGeometry& geometry,
                              int32_t blockWidth, int32_t blockHeight);

// The same from entries already in raster order, mapWidth x mapHeight cells.
MetatileResult BuildMetatilesFromEntries(std::span<const uint16_t> entries, int32_t mapWidth,
                                         int32_t mapHeight, int32_t entryBits, int32_t blockWidth,
                                         int32_t blockHeight);

// The map's entries in raster order again, each block position replaced by
// its block's entries: what BuildMetatiles was given, for a check or a
// render. Empty when the set does not hold together (a number past the table).
std::vector<uint16_t> ExpandMetatiles(const MetatileSet& set);
