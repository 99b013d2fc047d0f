/*
 * Walks the region's cells in placing order and lets worker threads hash them before they are
 * placed. StartRows and NextRow define that order, and both the planning and the threads step
 * through it, so a position number means the same cell everywhere. The plan cuts the rows into
 * chunks, and each thread claims chunks from a shared counter, fills their part of one hash array
 * and marks them done. StartHashesAhead must run before HashesOfRow can return anything but null,
 * and the caller must ask with the same row order and `rowCells`.
 */
#include "cells/cell_reading.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <system_error>

RowCursor StartRows(const Settings& settings, int64_t rowCells) {
  RowCursor c;
  c.right = int64_t{settings.regionX} + settings.regionWidth;
  c.bottom = int64_t{settings.regionY} + settings.regionHeight;
  const bool cellRows = settings.groupHeight == settings.cellHeight;
  c.groupWidth = cellRows ? settings.regionWidth : settings.groupWidth;
  c.step = rowCells * settings.cellWidth;
  c.groupX = c.x = settings.regionX;
  c.groupY = c.y = settings.regionY;
  return c;
}

// Fills `job` from the cursor, then moves the cursor on, so the end shows only at the next call.
// For a 32x16 region at 0,0 with 16x16 groups, 8x8 cells and a step of 16, the jobs are x 0-16 at
// y 0 and y 8, then x 16-32 at y 0 and y 8.
bool NextRow(const Settings& settings, RowCursor& c, RowJob& job) {
  if (c.groupY >= c.bottom) return false;
  const int64_t rowRight = std::min(c.right, c.groupX + c.groupWidth);
  job = RowJob{c.x, std::min(rowRight, c.x + c.step), c.y};
  c.x += c.step;
  if (c.x < rowRight) return true;
  c.y += settings.cellHeight;
  c.x = c.groupX;
  if (c.y < std::min(c.bottom, c.groupY + settings.groupHeight)) return true;
  c.groupX += c.groupWidth;
  if (c.groupX >= c.right) {
    c.groupX = settings.regionX;
    c.groupY += settings.groupHeight;
  }
  c.x = c.groupX;
  c.y = c.groupY;
  return true;
}

namespace {

// Placed past every chunk: the threads end.
constexpr int64_t kStopped = std::numeric_limits<int64_t>::max();
// Rows of about this many cells a chunk: few claims, and the first chunks
// ready soon after the threads start.
constexpr int64_t kChunkCells = 8192;

// Where each chunk starts, and the total number of positions.
int64_t PlanChunks(const Settings& settings, int64_t rowCells, HashesAhead& ahead) {
  // With 32 cells a row this gives 256 rows; rows longer than kChunkCells still get one row a
  // chunk.
  ahead.chunkRows = std::max<int64_t>(1, kChunkCells / rowCells);
  RowCursor cursor = StartRows(settings, rowCells);
  RowJob job;
  int64_t positions = 0;
  for (int64_t row = 0;; ++row) {
    // Copied before NextRow advances it, so a thread resuming from the copy gets this very row.
    const RowCursor before = cursor;
    if (!NextRow(settings, cursor, job)) break;
    if (row % ahead.chunkRows == 0) {
      ahead.chunkStart.push_back(before);
      ahead.chunkFirst.push_back(positions);
    }
    // Rounded up to agree with the loop in HashChunk: a job 20 pixels wide with 8-pixel cells has
    // 3 positions, the last one partly outside.
    positions += (job.right - job.x + settings.cellWidth - 1) / settings.cellWidth;
  }
  return positions;
}

// Hashes chunk `chunk`; gives up once the placing has passed it.
void HashChunk(HashesAhead& ahead, CellIndex& hasher, std::vector<uint8_t>& cell, int64_t chunk) {
  const Settings& settings = *ahead.settings;
  RowCursor cursor = ahead.chunkStart[static_cast<size_t>(chunk)];
  int64_t position = ahead.chunkFirst[static_cast<size_t>(chunk)];
  RowJob job;
  for (int64_t row = 0; row < ahead.chunkRows && NextRow(settings, cursor, job); ++row) {
    // Leaving here keeps `done` false, so the half-filled chunk is never read.
    if (ahead.placing.load(std::memory_order_relaxed) > chunk) return;
    for (int64_t x = job.x; x < job.right; x += settings.cellWidth, ++position) {
      ExtractCell(ahead.source, hasher.shape, static_cast<int32_t>(x), static_cast<int32_t>(job.y),
                  cell.data());
      ahead.hashes[static_cast<size_t>(position)] = HashCellForms(hasher, cell.data());
    }
  }
  // Release pairs with the acquire in HashesOfRow: whoever sees true also sees the hashes written
  // before it.
  ahead.done[static_cast<size_t>(chunk)].store(true, std::memory_order_release);
}

void HashChunks(HashesAhead& ahead, CellIndex& hasher, std::vector<uint8_t>& cell) {
  const auto chunks = static_cast<int64_t>(ahead.chunkStart.size());
  for (;;) {
    // Each chunk goes to one thread, so no two write the same hashes. Counting starts at 1,
    // leaving chunk 0 to the placing.
    const int64_t chunk = ahead.next.fetch_add(1);
    if (chunk >= chunks) return;
    if (chunk >= ahead.placing.load(std::memory_order_relaxed))
      HashChunk(ahead, hasher, cell, chunk);
  }
}

}  // namespace

HashesAhead::~HashesAhead() {
  // Makes running chunks give up at their next row and later claims be skipped; the joins must end
  // before the members the threads refer to are destroyed.
  placing.store(kStopped);
  for (std::thread& thread : threads) thread.join();
}

// The chunks planned and every thread's own hasher made, or false.
bool PrepareHashes(const Settings& settings, const CellIndex& index, int64_t rowCells,
                   int32_t threads, HashesAhead& ahead) {
  try {
    const int64_t positions = PlanChunks(settings, rowCells, ahead);
    // Full size before any thread starts, since the threads write into it by position.
    ahead.hashes.resize(static_cast<size_t>(positions));
    ahead.done = std::make_unique<std::atomic<bool>[]>(ahead.chunkStart.size());
    ahead.hashers.resize(static_cast<size_t>(threads));
    ahead.cells.resize(static_cast<size_t>(threads));
    for (size_t t = 0; t < ahead.hashers.size(); ++t) {
      // No table and no cells: only the hash function chosen for the shape is wanted.
      BuildCellIndex(ahead.hashers[t], nullptr, index.shape, index.flipMode, 0, 0);
      ahead.cells[t].resize(static_cast<size_t>(index.shape.cellBytes));
      // A first hash sizes the scratch block here, so that no thread allocates.
      HashCellForms(ahead.hashers[t], ahead.cells[t].data());
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void StartHashesAhead(const Settings& settings, const PixelSource& source, const CellIndex& index,
                      int64_t rowCells, int32_t threads, HashesAhead& ahead) {
  if (threads <= 0) return;
  // Kept as a pointer, so `settings` must outlive the threads.
  ahead.settings = &settings;
  ahead.source = source;
  if (!PrepareHashes(settings, index, rowCells, threads, ahead)) {
    ahead.chunkStart.clear();  // no hashes ahead: the placing works them out
    return;
  }
  try {
    for (size_t t = 0; t < ahead.hashers.size(); ++t)
      ahead.threads.emplace_back(HashChunks, std::ref(ahead), std::ref(ahead.hashers[t]),
                                 std::ref(ahead.cells[t]));
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those started still help, and none is waited for.
  }
}

const uint32_t* HashesOfRow(HashesAhead& ahead, int64_t row, int64_t position) {
  if (ahead.chunkStart.empty()) return nullptr;
  const int64_t chunk = row / ahead.chunkRows;
  // Moves only on a chunk's first row, so rows must be asked for in order without skipping one.
  if (row % ahead.chunkRows == 0) ahead.placing.store(chunk, std::memory_order_relaxed);
  // Tested for every row, so a chunk finished midway still serves its remaining rows.
  if (!ahead.done[static_cast<size_t>(chunk)].load(std::memory_order_acquire)) return nullptr;
  return ahead.hashes.data() + position;
}
