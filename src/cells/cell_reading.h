// The rows of cells of the region in placing order, and the flip-blind
// hashes of their cells worked out ahead of their placing on a few threads.
// The placing never waits for a thread: a hash not yet worked out is worked
// out where it is needed, so the result does not depend on the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "cells/cell_extract.h"
#include "cells/cell_index.h"
#include "core/records.h"

// One row of a group (or as many of its cells as are read at a time), from
// x to right at y.
struct RowJob {
  int64_t x = 0;
  int64_t right = 0;
  int64_t y = 0;
};

// Groups row by row, each left to right; inside a group its cell rows top to
// bottom, each left to right, `rowCells` cells at a time; cells starting
// past the region are skipped. Groups one cell high are the region's rows.
struct RowCursor {
  int64_t right = 0;  // 64-bit so that no edge or step can overflow
  int64_t bottom = 0;
  int64_t groupWidth = 0;
  int64_t step = 0;
  int64_t groupX = 0;
  int64_t groupY = 0;
  int64_t x = 0;
  int64_t y = 0;
};

RowCursor StartRows(const Settings& settings, int64_t rowCells);

// The next row, or false past the last.
bool NextRow(const Settings& settings, RowCursor& cursor, RowJob& job);

// A chunk is `chunkRows` rows; its hashes are usable once `done`.
struct HashesAhead {
  std::vector<uint32_t> hashes;  // every position's, in placing order
  std::vector<RowCursor> chunkStart;
  std::vector<int64_t> chunkFirst;  // the first position of each chunk
  std::unique_ptr<std::atomic<bool>[]> done;
  int64_t chunkRows = 1;
  std::atomic<int64_t> next{1};             // the next chunk for a thread to take
  std::atomic<int64_t> placing{0};          // chunks before it are of no more use
  std::vector<CellIndex> hashers;           // one a thread: its own scratch
  std::vector<std::vector<uint8_t>> cells;  // one a thread: the cell it cuts
  const Settings* settings = nullptr;
  PixelSource source;
  std::vector<std::thread> threads;
  ~HashesAhead();
};

// Starts up to `threads` threads hashing ahead; none when the hashes cannot
// be had. `index` gives the shape and flip mode.
void StartHashesAhead(const Settings& settings, const PixelSource& source, const CellIndex& index,
                      int64_t rowCells, int32_t threads, HashesAhead& ahead);

// Row `row` (counted from the first) is being placed; its first cell is
// position `position`. Its cells' hashes, or null when not worked out.
const uint32_t* HashesOfRow(HashesAhead& ahead, int64_t row, int64_t position);
