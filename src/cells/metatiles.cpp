/*
 * Cuts a map of cell entries into equal blocks, stores each distinct block once and describes the
 * map by block numbers, given in order of first appearance. BuildMetatiles puts a layout's entries
 * into raster order, then hands them to BuildMetatilesFromEntries, which checks the sizes before
 * NumberEveryBlock walks the block positions. During the walk the block table and the hash lookup
 * grow together, because the lookup holds numbers into the table. ExpandMetatiles goes the other
 * way, from block numbers back to entries. The builders report bad sizes and exhausted memory as a
 * MetatileFailure in the result.
 */
#include "cells/metatiles.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>

#include "cells/cell_format.h"
#include "core/bytes.h"

namespace {

// Groups must be whole multiples of a cell and no smaller than one, so that the group steps in
// ReadEntriesInRasterOrder come out at 1 or more; a step of 0 would never end its loops.
bool ReadingGeometryHolds(const RenderGeometry& g) {
  return g.cellWidth >= 1 && g.cellHeight >= 1 && g.mapWidth >= 1 && g.mapHeight >= 1 &&
         g.groupWidth >= g.cellWidth && g.groupHeight >= g.cellHeight &&
         g.groupWidth % g.cellWidth == 0 && g.groupHeight % g.cellHeight == 0 &&
         (g.entryBits == 8 || g.entryBits == 16);
}

// FNV-1a over the entries of one block, the map's rows of it one after another.
uint64_t HashBlock(std::span<const uint16_t> entries, int32_t mapWidth, int64_t x, int64_t y,
                   int32_t blockWidth, int32_t blockHeight) {
  // Each step mixes in a whole 16-bit entry, and the product wraps at 64 bits. Equal blocks always
  // hash alike, but the reverse is not certain, so NumberBlock still compares the entries.
  uint64_t hash = 0xcbf29ce484222325u;
  for (int64_t row = 0; row < blockHeight; ++row) {
    const uint16_t* at = entries.data() + (y + row) * mapWidth + x;
    for (int64_t i = 0; i < blockWidth; ++i) hash = (hash ^ at[i]) * 0x100000001b3u;
  }
  return hash;
}

// The two sides have different strides: rows in the map lie mapWidth entries apart, while a stored
// block has its rows packed blockWidth apart.
bool SameBlock(std::span<const uint16_t> entries, int32_t mapWidth, int64_t x, int64_t y,
               const uint16_t* block, int32_t blockWidth, int32_t blockHeight) {
  for (int64_t row = 0; row < blockHeight; ++row) {
    const uint16_t* at = entries.data() + (y + row) * mapWidth + x;
    if (!std::equal(at, at + blockWidth, block + row * blockWidth)) return false;
  }
  return true;
}

// What the walk over the block positions carries.
struct BlockWalk {
  // Only a view: the caller's entries must outlive the walk.
  std::span<const uint16_t> entries;
  int32_t mapWidth = 0;  // cells
  int32_t blockWidth = 0;
  int32_t blockHeight = 0;
  // A multimap, because different blocks may share a hash and each must stay findable.
  std::unordered_multimap<uint64_t, uint32_t> seen;  // hash -> block number
};

// The number of the block at cell (x, y): one seen before, or a new one
// appended to the table.
int64_t NumberBlock(BlockWalk& walk, MetatileSet& set, int64_t x, int64_t y) {
  const int64_t size = int64_t{walk.blockWidth} * walk.blockHeight;
  const uint64_t hash =
      HashBlock(walk.entries, walk.mapWidth, x, y, walk.blockWidth, walk.blockHeight);
  const auto [first, last] = walk.seen.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    // Worked out afresh from the number at each use, since appending a block can move the table's
    // storage.
    const uint16_t* block = set.blocks.data() + it->second * size;
    if (SameBlock(walk.entries, walk.mapWidth, x, y, block, walk.blockWidth, walk.blockHeight))
      return it->second;
  }
  // Taken before the rows are appended: with 2x2 blocks, a table of 12 entries holds blocks 0 to
  // 2, so the new one is number 3.
  const int64_t number = static_cast<int64_t>(set.blocks.size()) / size;
  for (int64_t row = 0; row < walk.blockHeight; ++row) {
    const uint16_t* at = walk.entries.data() + (y + row) * walk.mapWidth + x;
    set.blocks.insert(set.blocks.end(), at, at + walk.blockWidth);
  }
  walk.seen.emplace(hash, static_cast<uint32_t>(number));
  return number;
}

MetatileFailure CheckSizes(std::span<const uint16_t> entries, int32_t mapWidth, int32_t mapHeight,
                           int32_t entryBits, int32_t blockWidth, int32_t blockHeight) {
  if (mapWidth < 1 || mapHeight < 1 || blockWidth < 1 || blockHeight < 1 ||
      (entryBits != 8 && entryBits != 16))
    return MetatileFailure::BadGeometry;
  // The remainders rely on the test above having ruled out block sizes of 0.
  if (mapWidth % blockWidth != 0 || mapHeight % blockHeight != 0)
    return MetatileFailure::NotWholeBlocks;
  // Entries beyond the map's size are accepted and never read.
  if (static_cast<int64_t>(entries.size()) < int64_t{mapWidth} * mapHeight)
    return MetatileFailure::LayoutTooShort;
  return MetatileFailure::None;
}

MetatileResult NumberEveryBlock(std::span<const uint16_t> entries, MetatileSet set) {
  MetatileResult result;
  // The set counts its map in blocks but the walk needs cells: 16 blocks of width 2 make a map 32
  // cells wide.
  BlockWalk walk{entries, set.mapWidth * set.blockWidth, set.blockWidth, set.blockHeight, {}};
  set.map.reserve(static_cast<size_t>(int64_t{set.mapWidth} * set.mapHeight));
  for (int64_t by = 0; by < set.mapHeight; ++by) {
    for (int64_t bx = 0; bx < set.mapWidth; ++bx) {
      const int64_t number = NumberBlock(walk, set, bx * set.blockWidth, by * set.blockHeight);
      // Past the limit the walk goes on only to count, for the refusal.
      if (number < kMaxMetatiles) set.map.push_back(static_cast<uint16_t>(number));
    }
  }
  // Numbers start at 0, so a map that skipped a number has more than kMaxMetatiles blocks and is
  // refused here. A set that is returned therefore has one number for every position. On refusal
  // the result carries the count but not the set.
  result.distinctBlocks = MetatileCount(set);
  if (result.distinctBlocks > kMaxMetatiles) {
    result.failure = MetatileFailure::TooManyBlocks;
    return result;
  }
  result.set = std::move(set);
  return result;
}

}  // namespace

std::vector<uint16_t> ReadEntriesInRasterOrder(std::span<const uint8_t> layout,
                                               const RenderGeometry& g) {
  // An empty vector means refusal; it can't be mistaken for a good result, because a valid
  // geometry has at least one cell.
  if (!ReadingGeometryHolds(g)) return {};
  const size_t start = g.layoutHeader ? LayoutHeaderBytes : 0;
  const size_t width = g.entryBits == 16 ? 2 : 1;
  const int64_t cells = int64_t{g.mapWidth} * g.mapHeight;
  // The size is compared with the header first, as the unsigned subtraction would otherwise wrap
  // round. The division drops an odd last byte when entries are 16 bits wide.
  if (layout.size() < start || static_cast<int64_t>((layout.size() - start) / width) < cells)
    return {};
  std::vector<uint16_t> entries(static_cast<size_t>(cells));
  const uint8_t* at = layout.data() + start;
  const int64_t groupCellsX = g.groupWidth / g.cellWidth;
  const int64_t groupCellsY = g.groupHeight / g.cellHeight;
  // The bytes are read strictly in sequence while the target cell jumps about. On a map 4 cells
  // wide with groups of 2x2 cells, the third entry read goes to cell (0, 1), index 4, and the
  // fifth to cell (2, 0), index 2.
  for (int64_t groupY = 0; groupY < g.mapHeight; groupY += groupCellsY) {
    // Groups at the bottom and right edges are cut short and use up no bytes for the cells they
    // lack.
    const int64_t groupBottom = std::min<int64_t>(g.mapHeight, groupY + groupCellsY);
    for (int64_t groupX = 0; groupX < g.mapWidth; groupX += groupCellsX) {
      const int64_t groupRight = std::min<int64_t>(g.mapWidth, groupX + groupCellsX);
      for (int64_t y = groupY; y < groupBottom; ++y) {
        for (int64_t x = groupX; x < groupRight; ++x, at += width)
          entries[static_cast<size_t>(y * g.mapWidth + x)] = width == 2 ? GetU16LE(at) : at[0];
      }
    }
  }
  return entries;
}

MetatileResult BuildMetatilesFromEntries(std::span<const uint16_t> entries, int32_t mapWidth,
                                         int32_t mapHeight, int32_t entryBits, int32_t blockWidth,
                                         int32_t blockHeight) {
  MetatileResult result;
  result.failure = CheckSizes(entries, mapWidth, mapHeight, entryBits, blockWidth, blockHeight);
  if (result.failure != MetatileFailure::None) return result;
  MetatileSet set;
  set.entryBits = entryBits;
  set.blockWidth = blockWidth;
  set.blockHeight = blockHeight;
  set.mapWidth = mapWidth / blockWidth;
  set.mapHeight = mapHeight / blockHeight;
  // NumberEveryBlock owns the set it is given, so a partly built one is dropped when memory runs
  // out, and the caller gets only the failure.
  try {
    return NumberEveryBlock(entries, std::move(set));
  } catch (const std::bad_alloc&) {
    result.failure = MetatileFailure::OutOfMemory;
    return result;
  }
}

MetatileResult BuildMetatiles(std::span<const uint8_t> layout, const RenderGeometry& geometry,
                              int32_t blockWidth, int32_t blockHeight) {
  MetatileResult result;
  if (!ReadingGeometryHolds(geometry) || blockWidth < 1 || blockHeight < 1) {
    result.failure = MetatileFailure::BadGeometry;
    return result;
  }
  // Refused before the entries are read: the cheaper check, and the one a user mends first.
  if (geometry.mapWidth % blockWidth != 0 || geometry.mapHeight % blockHeight != 0) {
    result.failure = MetatileFailure::NotWholeBlocks;
    return result;
  }
  try {
    const std::vector<uint16_t> entries = ReadEntriesInRasterOrder(layout, geometry);
    // The geometry was checked above, so an empty vector can only mean too few bytes.
    if (entries.empty()) {
      result.failure = MetatileFailure::LayoutTooShort;
      return result;
    }
    return BuildMetatilesFromEntries(entries, geometry.mapWidth, geometry.mapHeight,
                                     geometry.entryBits, blockWidth, blockHeight);
  } catch (const std::bad_alloc&) {
    result.failure = MetatileFailure::OutOfMemory;
    return result;
  }
}

std::vector<uint16_t> ExpandMetatiles(const MetatileSet& set) {
  const int64_t cellsAcross = int64_t{set.mapWidth} * set.blockWidth;
  const int64_t blockSize = int64_t{set.blockWidth} * set.blockHeight;
  const int64_t count = MetatileCount(set);
  // The loops index the map by position, so a map of any other length is refused with an empty
  // vector.
  if (static_cast<int64_t>(set.map.size()) != int64_t{set.mapWidth} * set.mapHeight) return {};
  std::vector<uint16_t> entries(static_cast<size_t>(cellsAcross * set.mapHeight * set.blockHeight));
  for (int64_t by = 0; by < set.mapHeight; ++by) {
    for (int64_t bx = 0; bx < set.mapWidth; ++bx) {
      const int64_t number = set.map[static_cast<size_t>(by * set.mapWidth + bx)];
      // A number past the table would make the copy read outside `blocks`; the entries expanded so
      // far are discarded.
      if (number >= count) return {};
      const uint16_t* block = set.blocks.data() + number * blockSize;
      // With 2x2 blocks on a map 4 cells across, the block at (1, 1) has its first row copied to
      // index (1 * 2 + 0) * 4 + 1 * 2 = 10 and its second to index 14.
      for (int64_t row = 0; row < set.blockHeight; ++row)
        std::copy(
            block + row * set.blockWidth, block + (row + 1) * set.blockWidth,
            entries.begin() + (by * set.blockHeight + row) * cellsAcross + bx * set.blockWidth);
    }
  }
  return entries;
}
