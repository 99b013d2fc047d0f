#include "cells/first_occurrences.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "cells/cell_banks.h"
#include "cells/cell_format.h"
#include "cells/cell_index.h"
#include "cells/cell_reading.h"
#include "output/worker_tasks.h"

namespace {

// Positions are matched in shards by the top bits of their hash, so that a
// shard's lookups stay in one small table, whatever the number of threads.
constexpr int kShardBits = 6;
constexpr size_t kShards = size_t{1} << kShardBits;
// Rows of about this many cells a chunk of the passes over the picture.
constexpr int64_t kChunkCells = 8192;

size_t ShardOf(uint32_t hash) { return hash >> (32 - kShardBits); }

// What one thread cuts cells with: its own hasher (and its scratch block).
struct Cutter {
  CellIndex hasher;
  std::vector<uint8_t> cell;
  std::vector<uint8_t> other;
  std::vector<uint64_t> slots;  // the table of the shard it matches
};

void StartCutter(const MatchingAhead& ahead, FlipMode flipMode, Cutter& cutter) {
  BuildCellIndex(cutter.hasher, nullptr, ahead.shape, flipMode, 0, 0);
  cutter.cell.resize(static_cast<size_t>(ahead.shape.cellBytes));
  cutter.other.resize(cutter.cell.size());
}

struct Passes {
  const Settings* settings = nullptr;
  const MatchingAhead* ahead = nullptr;
  FirstOccurrences* found = nullptr;
  std::vector<RowCursor> chunkStart;
  std::vector<int64_t> chunkRows;                      // the rows of each chunk
  std::vector<std::array<uint32_t, kShards>> counts;   // a chunk's positions in each shard
  std::vector<std::array<uint32_t, kShards>> offsets;  // where they go in `order`
  std::array<uint32_t, kShards + 1> shardStart{};
  std::vector<uint32_t> order;  // PackedCell of every matched position, by shard, in placing order
  std::vector<std::vector<uint32_t>> unmatched;  // a chunk's positions whose hash fooled the shard
  std::vector<Cutter> cutters;                   // one a thread
};

// Every row of the region's groups taken whole; chunks of rows in placing
// order, of about kChunkCells cells each.
void PlanChunks(const Settings& settings, int64_t columns, Passes& passes) {
  RowCursor cursor = StartRows(settings, columns);
  RowJob job;
  int64_t cells = kChunkCells;
  for (;;) {
    const RowCursor before = cursor;
    if (!NextRow(settings, cursor, job)) break;
    if (cells >= kChunkCells) {
      passes.chunkStart.push_back(before);
      passes.chunkRows.push_back(0);
      cells = 0;
    }
    ++passes.chunkRows.back();
    cells += CellsAcross(job.right - job.x, settings.cellWidth);
  }
}

// visit(x, y, column, row) for every position of `chunk`, in placing order.
template <typename Visit>
void VisitChunk(const Passes& passes, size_t chunk, Visit&& visit) {
  const Settings& s = *passes.settings;
  RowCursor cursor = passes.chunkStart[chunk];
  RowJob job;
  for (int64_t k = 0; k < passes.chunkRows[chunk] && NextRow(s, cursor, job); ++k) {
    const int64_t row = (job.y - s.regionY) / s.cellHeight;
    int64_t column = (job.x - s.regionX) / s.cellWidth;
    for (int64_t x = job.x; x < job.right; x += s.cellWidth, ++column)
      visit(static_cast<int32_t>(x), static_cast<int32_t>(job.y), column, row);
  }
}

// A pass over chunks or shards, each piece taken by whichever thread comes
// for it; `after` runs once, on the thread that ends the last piece.
struct Pass {
  size_t count = 0;
  std::function<void(size_t, Cutter&)> work;
  std::function<void()> after;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
};

// The passes in turn on every thread, the threads started once. A pass opens
// when every piece of the one before is done, not when every thread has
// come, so that a thread which could not be started holds nothing up. A
// failure is held until the end: every piece must still be counted.
template <size_t Count>
void RunPasses(std::array<Pass, Count>& passes, std::vector<Cutter>& cutters) {
  std::atomic<size_t> open{0};
  std::atomic<bool> failed{false};
  const auto attempt = [&](const std::function<void()>& step) {
    try {
      if (!failed.load()) step();
    } catch (...) {
      failed.store(true);
    }
  };
  RunTasks(cutters.size(), static_cast<int32_t>(cutters.size()), [&](size_t t) {
    for (size_t p = 0; p < Count; ++p) {
      for (size_t seen = open.load(); seen < p; seen = open.load()) open.wait(seen);
      Pass& pass = passes[p];
      for (size_t k = pass.next.fetch_add(1); k < pass.count; k = pass.next.fetch_add(1)) {
        attempt([&] { pass.work(k, cutters[t]); });
        if (pass.done.fetch_add(1) + 1 < pass.count) continue;
        if (pass.after) attempt(pass.after);
        open.store(p + 1);
        open.notify_all();
      }
    }
  });
  if (failed.load()) throw std::bad_alloc();
}

bool IsZero(const std::vector<uint8_t>& cell) {
  return std::all_of(cell.begin(), cell.end(), [](uint8_t b) { return b == 0; });
}

// Each position's bank, zero cell and flip-blind hash (kept in `first` until
// the shards replace it), and the count of each shard's positions.
void CutAndHash(Passes& passes, size_t chunk, Cutter& cutter) {
  const MatchingAhead& ahead = *passes.ahead;
  FirstOccurrences& found = *passes.found;
  std::array<uint32_t, kShards>& counts = passes.counts[chunk];
  VisitChunk(passes, chunk, [&](int32_t x, int32_t y, int64_t column, int64_t row) {
    const auto at = static_cast<size_t>(row * found.columns + column);
    uint8_t facts = 0;
    if (ahead.readBanks) {
      const PositionBank bank = ReadPositionBank(ahead.source, ahead.shape, x, y);
      facts =
          static_cast<uint8_t>((bank.bank & kPositionBank) | (bank.otherBank >= 0 ? kTwoBanks : 0));
    }
    ExtractCell(ahead.source, ahead.shape, x, y, cutter.cell.data());
    if (ahead.zerosApart && IsZero(cutter.cell)) {
      facts |= kZeroCell;
    } else {
      const uint32_t hash = HashCellForms(cutter.hasher, cutter.cell.data());
      found.first[at] = hash;
      ++counts[ShardOf(hash)];
    }
    found.facts[at] = facts;
  });
}

void PlanShards(Passes& passes) {
  uint32_t total = 0;
  for (size_t shard = 0; shard < kShards; ++shard) {
    passes.shardStart[shard] = total;
    for (size_t chunk = 0; chunk < passes.counts.size(); ++chunk) {
      passes.offsets[chunk][shard] = total;
      total += passes.counts[chunk][shard];
    }
  }
  passes.shardStart[kShards] = total;
  passes.order.resize(total);
}

// Each shard's positions listed in placing order: chunks follow each other.
void ListByShard(Passes& passes, size_t chunk) {
  const FirstOccurrences& found = *passes.found;
  std::array<uint32_t, kShards>& offsets = passes.offsets[chunk];
  VisitChunk(passes, chunk, [&](int32_t, int32_t, int64_t column, int64_t row) {
    const auto at = static_cast<size_t>(row * found.columns + column);
    if (found.facts[at] & kZeroCell) return;
    passes.order[offsets[ShardOf(found.first[at])]++] = PackedCell(column, row);
  });
}

// The first position of each hash in the shard: a position's first
// occurrence unless two different cells share the hash, which the
// comparison after this finds out.
void MatchShard(Passes& passes, size_t shard, std::vector<uint64_t>& slots) {
  FirstOccurrences& found = *passes.found;
  const uint32_t begin = passes.shardStart[shard];
  const uint32_t end = passes.shardStart[shard + 1];
  size_t size = 16;
  while (size < 2 * size_t{end - begin}) size *= 2;
  slots.assign(size, 0);  // a slot: the hash above, PackedCell + 1 below (0: empty)
  const size_t mask = size - 1;
  for (uint32_t k = begin; k < end; ++k) {
    const uint32_t cell = passes.order[k];
    const size_t at = PositionAt(found, cell);
    const uint32_t hash = found.first[at];
    size_t slot = hash & mask;
    while (slots[slot] != 0 && slots[slot] >> 32 != hash) slot = (slot + 1) & mask;
    // The hash high, the first cell (+1, so 0 stays empty) low.
    const uint64_t entry = (static_cast<uint64_t>(hash) << 32) | (static_cast<uint64_t>(cell) + 1);
    if (slots[slot] == 0) slots[slot] = entry;
    found.first[at] = static_cast<uint32_t>((slots[slot] & 0xFFFFFFFFULL) - 1);
  }
}

// Cuts the cell at PackedCell `cell` into `bytes`.
void CutCell(const Passes& passes, uint32_t cell, std::vector<uint8_t>& bytes) {
  const Settings& s = *passes.settings;
  const int64_t x = s.regionX + int64_t{cell & 0xFFFF} * s.cellWidth;
  const int64_t y = s.regionY + int64_t{cell >> 16} * s.cellHeight;
  ExtractCell(passes.ahead->source, passes.ahead->shape, static_cast<int32_t>(x),
              static_cast<int32_t>(y), bytes.data());
}

// Each repeat compared with its first occurrence: the form it shows it in,
// or the position set aside when the two only share a hash.
void CompareWithFirst(Passes& passes, size_t chunk, Cutter& cutter) {
  FirstOccurrences& found = *passes.found;
  VisitChunk(passes, chunk, [&](int32_t x, int32_t y, int64_t column, int64_t row) {
    const auto at = static_cast<size_t>(row * found.columns + column);
    const uint32_t self = PackedCell(column, row);
    if ((found.facts[at] & kZeroCell) || found.first[at] == self) return;
    ExtractCell(passes.ahead->source, passes.ahead->shape, x, y, cutter.cell.data());
    CutCell(passes, found.first[at], cutter.other);
    const int32_t form =
        cutter.hasher.formShown(cutter.hasher, cutter.cell.data(), cutter.other.data());
    if (form < 0) {
      passes.unmatched[chunk].push_back(self);
      return;
    }
    found.facts[at] = static_cast<uint8_t>(found.facts[at] | (form >> 10) << kFormShift);
  });
}

// Positions whose hash another cell had first, in placing order: each
// matched against the other cells of that hash seen so far, or the first of
// its own.
void SettleSharedHashes(Passes& passes, Cutter& cutter) {
  FirstOccurrences& found = *passes.found;
  std::map<uint32_t, std::vector<uint32_t>> others;  // by the hash's first position
  for (const std::vector<uint32_t>& chunk : passes.unmatched) {
    for (const uint32_t self : chunk) {
      const size_t at = PositionAt(found, self);
      std::vector<uint32_t>& firsts = others[found.first[at]];
      CutCell(passes, self, cutter.cell);
      found.first[at] = self;
      for (const uint32_t other : firsts) {
        CutCell(passes, other, cutter.other);
        const int32_t form =
            cutter.hasher.formShown(cutter.hasher, cutter.cell.data(), cutter.other.data());
        if (form < 0) continue;
        found.first[at] = other;
        found.facts[at] = static_cast<uint8_t>(found.facts[at] | (form >> 10) << kFormShift);
        break;
      }
      if (found.first[at] == self) firsts.push_back(self);
    }
  }
}

}  // namespace

bool FitsPackedCells(const Settings& settings) {
  return CellsAcross(settings.regionWidth, settings.cellWidth) <= 0xFFFF &&
         CellsAcross(settings.regionHeight, settings.cellHeight) <= 0xFFFF;
}

void FindFirstOccurrences(const Settings& settings, const MatchingAhead& ahead,
                          FirstOccurrences& found) {
  found.columns = CellsAcross(settings.regionWidth, settings.cellWidth);
  found.rows = CellsAcross(settings.regionHeight, settings.cellHeight);
  const auto positions = static_cast<size_t>(found.columns * found.rows);
  // Every entry is written by the passes (a zero cell's `first` is never
  // read): no zeroing first, and the pages are touched on the threads.
  found.first = std::make_unique_for_overwrite<uint32_t[]>(positions);
  found.facts = std::make_unique_for_overwrite<uint8_t[]>(positions);
  Passes passes;
  passes.settings = &settings;
  passes.ahead = &ahead;
  passes.found = &found;
  PlanChunks(settings, found.columns, passes);
  const size_t chunks = passes.chunkStart.size();
  passes.counts.assign(chunks, {});
  passes.offsets.resize(chunks);
  passes.unmatched.resize(chunks);
  if (chunks == 0) return;  // no position
  passes.cutters.resize(std::min(chunks, static_cast<size_t>(std::max(1, ahead.threads))));
  for (Cutter& cutter : passes.cutters) StartCutter(ahead, settings.flipMode, cutter);

  std::array<Pass, 4> steps;
  steps[0].count = steps[1].count = steps[3].count = chunks;
  steps[2].count = kShards;
  steps[0].work = [&](size_t chunk, Cutter& cutter) { CutAndHash(passes, chunk, cutter); };
  steps[0].after = [&] { PlanShards(passes); };
  steps[1].work = [&](size_t chunk, Cutter&) { ListByShard(passes, chunk); };
  steps[2].work = [&](size_t shard, Cutter& cutter) { MatchShard(passes, shard, cutter.slots); };
  steps[3].work = [&](size_t chunk, Cutter& cutter) { CompareWithFirst(passes, chunk, cutter); };
  RunPasses(steps, passes.cutters);
  SettleSharedHashes(passes, passes.cutters.front());
}
