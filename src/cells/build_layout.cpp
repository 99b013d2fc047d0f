#include "cells/build_layout.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cells/cell_banks.h"
#include "cells/cell_extract.h"
#include "cells/cell_format.h"
#include "cells/cell_index.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "output/format_text.h"

namespace {

// The cell geometry setup derived, or false when it does not hold together
// (nothing may then be extracted or compared).
bool CellShapeOf(const Settings& settings, const RunState& state, CellShape& shape) {
  shape.cellWidth = settings.cellWidth;
  shape.cellHeight = settings.cellHeight;
  shape.cellRowBytes = state.cellRowBytes;
  shape.cellBytes = state.cellBytes;
  shape.fourBit = UsesFourBitCells(state.picture.bits, settings.bankedCells);
  if (shape.cellWidth < 1 || shape.cellHeight < 1 || shape.cellBytes < 1) return false;
  const int32_t rowBytes = shape.fourBit ? shape.cellWidth / 2 : shape.cellWidth;
  return shape.cellRowBytes == rowBytes &&
         static_cast<int64_t>(rowBytes) * shape.cellHeight == shape.cellBytes;
}

bool GeometryHolds(const Settings& s) {
  return s.regionX >= 0 && s.regionY >= 0 && s.regionWidth > 0 && s.regionHeight > 0 &&
         s.groupWidth >= s.cellWidth && s.groupHeight >= s.cellHeight &&
         s.groupWidth % s.cellWidth == 0 && s.groupHeight % s.cellHeight == 0 &&
         int64_t{s.regionX} + s.regionWidth <= kInt32Max &&
         int64_t{s.regionY} + s.regionHeight <= kInt32Max;
}

// What the walk over the region carries from one cell position to the next.
struct RegionWalk {
  CellShape shape;
  bool search = false;     // merging on: every cell is looked up in the table
  int64_t tableCells = 0;  // cells the table's reserved room holds
  CellIndex index;
  PixelSource source;
  int64_t rowCells = 0;      // cells read ahead of their placing at most
  int64_t writePos = 0;      // the next layout byte
  int64_t maxCellIndex = 0;  // the largest entry index, offset included
};

// Groups one cell high list a row of the region left to right, which the
// walk then reads as one row.
bool GroupsAreCellRows(const Settings& settings) {
  return settings.groupHeight == settings.cellHeight;
}

// Cells read ahead of their placing: one row of a group (of the region when
// groups are cell rows), or as many of it as fit in 64 KiB, so that big cells
// keep the block small.
int64_t CellsReadAhead(const Settings& settings, int64_t cellBytes) {
  const int64_t width = GroupsAreCellRows(settings)
                            ? settings.regionWidth
                            : std::min<int64_t>(settings.groupWidth, settings.regionWidth);
  const int64_t row = CeilDiv(width, settings.cellWidth);
  return std::max<int64_t>(1, std::min(row, (int64_t{64} << 10) / cellBytes));
}

// False when setup's geometry, table or layout do not hold together.
bool StartWalk(const Settings& settings, const RunState& state, RegionWalk& walk) {
  if (!CellShapeOf(settings, state, walk.shape) || !GeometryHolds(settings)) return false;
  const int64_t cellBytes = walk.shape.cellBytes;
  // Setup reserves room for every cell the run may add; the table's size
  // covers the cells it holds and grows within that room, never moving.
  walk.tableCells = static_cast<int64_t>(state.cellTable.capacity()) / cellBytes;
  if (state.cellCount < 0 ||
      state.cellCount * cellBytes > static_cast<int64_t>(state.cellTable.size()))
    return false;
  walk.rowCells = CellsReadAhead(settings, cellBytes);
  walk.search = !settings.noMerge;
  if (walk.search) {
    const int64_t positions = CellsAcross(settings.regionWidth, settings.cellWidth) *
                              CellsAcross(settings.regionHeight, settings.cellHeight);
    BuildCellIndex(walk.index, state.cellTable.data(), walk.shape, settings.flipMode,
                   state.cellCount, positions);
  }
  walk.source = MakePixelSource(state.picture, settings.bankedCells);
  walk.writePos = settings.layoutHeader ? LayoutHeaderBytes : 0;
  return walk.writePos <= static_cast<int64_t>(state.layout.size());
}

// Appends `cell` to the table, within the room setup reserved, and points
// `match` at it.
bool AddCell(RunState& state, RegionWalk& walk, const uint8_t* cell, uint32_t hash,
             CellMatch& match) {
  const int64_t cellBytes = walk.shape.cellBytes;
  if (state.cellCount >= walk.tableCells) return false;  // setup sized the table too small
  const auto end = static_cast<size_t>((state.cellCount + 1) * cellBytes);
  if (state.cellTable.size() < end) state.cellTable.resize(end);  // within capacity
  std::memcpy(state.cellTable.data() + state.cellCount * cellBytes, cell,
              static_cast<size_t>(cellBytes));
  match.cellIndex = state.cellCount++;
  match.flip = 0;
  match.found = true;
  if (walk.search) AddToCellIndex(walk.index, match.cellIndex, hash);
  return true;
}

// The layout entry naming `match` in `bank`, and the largest index shown so far.
bool PutEntry(const Settings& settings, RunState& state, RegionWalk& walk, const CellMatch& match,
              int32_t bank) {
  const int64_t shown = int64_t{match.cellIndex} + settings.layoutOffset;
  if (shown > walk.maxCellIndex) walk.maxCellIndex = shown;
  const int32_t entryBytes = LayoutEntryBytes(settings.layoutWide);
  if (walk.writePos + entryBytes > static_cast<int64_t>(state.layout.size()))
    return false;  // setup sized the layout too small
  const int32_t value = LayoutEntryValue(bank, settings.layoutOffset, match.flip, match.cellIndex);
  walk.writePos += PutLayoutEntry(state.layout.data() + walk.writePos, value, settings.layoutWide);
  // Held at the int32 top so that a huge offset still fails the 8-bit limits.
  state.maxCellIndex = static_cast<int32_t>(std::min(walk.maxCellIndex, kInt32Max));
  return true;
}

// Per-cell banks: the bank of the entry at (x, y) from its pixels, or false
// with the refusal reported. Otherwise the one bank of the settings.
bool BankOfPosition(const Settings& settings, RunState& state, const RegionWalk& walk, int32_t x,
                    int32_t y, int32_t& bank) {
  bank = settings.entryBank;
  if (!settings.bankOfEachCell) return true;
  const PositionBank found = ReadPositionBank(walk.source, walk.shape, x, y);
  bank = found.bank;
  if (found.otherBank < 0) return true;
  Fail(state.diagnostics, MessageId::CellInTwoBanks,
       FormatText(MessageText(settings.language, MessageId::CellInTwoBanks), x, y, found.bank,
                  found.otherBank));
  return false;
}

// Per-cell banks: a cell keeps the bank of the first position that showed it.
void NoteCellBank(RunState& state, int32_t cellIndex, int32_t bank) {
  const auto at = static_cast<size_t>(cellIndex);
  if (state.cellBanks.size() <= at) state.cellBanks.resize(at + 1, -1);
  if (state.cellBanks[at] < 0) state.cellBanks[at] = static_cast<int8_t>(bank);
}

// The cell read at (x, y): matched against the table (or added to it), and
// named by one layout entry. Built when placed.
LayoutOutcome PlaceCell(const Settings& settings, RunState& state, RegionWalk& walk,
                        const uint8_t* cell, uint32_t hash, int32_t x, int32_t y) {
  int32_t bank = 0;
  if (!BankOfPosition(settings, state, walk, x, y, bank)) return LayoutOutcome::CellInTwoBanks;
  CellMatch match;
  if (walk.search) match = FindCell(walk.index, cell, hash);
  if (!match.found) {
    if (settings.cellMode == CellMode::Reference) {
      std::string text = FormatMessageText(settings.language, MessageId::NoMatchingCell, x, y);
      // A palette this run built orders the colours by this picture alone.
      if (state.builtBanks > 0 && settings.paletteInPath.empty() && settings.paletteAddPath.empty())
        text += MessageText(settings.language, MessageId::ReferenceOwnPalette);
      Fail(state.diagnostics, MessageId::NoMatchingCell, std::move(text));
      return LayoutOutcome::NoMatch;
    }
    if (!AddCell(state, walk, cell, hash, match)) return LayoutOutcome::Failed;
  }
  if (settings.bankOfEachCell) NoteCellBank(state, match.cellIndex, bank);
  return PutEntry(settings, state, walk, match, bank) ? LayoutOutcome::Built
                                                      : LayoutOutcome::Failed;
}

// One row of a group (or of as many of its cells as are read ahead), from
// x to right at y.
struct RowJob {
  int64_t x = 0;
  int64_t right = 0;
  int64_t y = 0;
};

// The rows in placing order: groups row by row, each left to right; inside a
// group its cell rows top to bottom, each left to right in blocks of
// `step` pixels. Groups one cell high are the region's cell rows.
struct RowCursor {
  int64_t right = 0;  // 64-bit so that no edge or step can overflow
  int64_t bottom = 0;
  int64_t groupWidth = 0;
  int64_t groupHeight = 0;
  int64_t step = 0;
  int64_t groupX = 0;
  int64_t groupY = 0;
  int64_t x = 0;
  int64_t y = 0;
};

RowCursor StartRows(const Settings& settings, int64_t cellsAhead) {
  RowCursor c;
  c.right = int64_t{settings.regionX} + settings.regionWidth;
  c.bottom = int64_t{settings.regionY} + settings.regionHeight;
  c.groupWidth = GroupsAreCellRows(settings) ? settings.regionWidth : settings.groupWidth;
  c.groupHeight = settings.groupHeight;
  c.step = cellsAhead * settings.cellWidth;
  c.groupX = c.x = settings.regionX;
  c.groupY = c.y = settings.regionY;
  return c;
}

// The next row, or false past the last.
bool NextRow(const Settings& settings, RowCursor& c, RowJob& job) {
  if (c.groupY >= c.bottom) return false;
  const int64_t rowRight = std::min(c.right, c.groupX + c.groupWidth);
  job = RowJob{c.x, std::min(rowRight, c.x + c.step), c.y};
  c.x += c.step;
  if (c.x < rowRight) return true;
  c.y += settings.cellHeight;
  c.x = c.groupX;
  if (c.y < std::min(c.bottom, c.groupY + c.groupHeight)) return true;
  c.groupX += c.groupWidth;
  if (c.groupX >= c.right) {
    c.groupX = settings.regionX;
    c.groupY += c.groupHeight;
  }
  c.x = c.groupX;
  c.y = c.groupY;
  return true;
}

// The cells of one row as read, and their flip-blind hashes.
struct RowCells {
  RowJob job;
  int64_t count = 0;
  std::vector<uint8_t> cells;
  std::vector<uint32_t> hashes;
};

// What reads the rows: the picture, the shape, and an index of no cells
// that only hashes (its scratch is its own, so it may hash on another thread).
struct RowReader {
  PixelSource source;
  CellShape shape;
  int32_t cellWidth = 0;
  bool search = false;
  CellIndex hasher;
};

RowReader MakeRowReader(const Settings& settings, const RunState& state, const RegionWalk& walk) {
  RowReader reader;
  reader.source = walk.source;
  reader.shape = walk.shape;
  reader.cellWidth = settings.cellWidth;
  reader.search = walk.search;
  if (walk.search)
    BuildCellIndex(reader.hasher, state.cellTable.data(), walk.shape, settings.flipMode, 0, 0);
  return reader;
}

void MakeRowCells(RowCells& row, int64_t cells, int64_t cellBytes) {
  row.cells.resize(static_cast<size_t>(cells * cellBytes));
  row.hashes.resize(static_cast<size_t>(cells));
}

void ReadRow(RowReader& reader, const RowJob& job, RowCells& row) {
  row.job = job;
  row.count = 0;
  for (int64_t at = job.x; at < job.right; at += reader.cellWidth, ++row.count) {
    uint8_t* cell = row.cells.data() + row.count * reader.shape.cellBytes;
    ExtractCell(reader.source, reader.shape, static_cast<int32_t>(at), static_cast<int32_t>(job.y),
                cell);
    if (reader.search)
      row.hashes[static_cast<size_t>(row.count)] = HashCellForms(reader.hasher, cell);
  }
}

// Each cell of a row read, placed in order. The slots of the whole row are
// asked for first, so that the cache misses overlap instead of coming one
// after another.
LayoutOutcome PlaceRow(const Settings& settings, RunState& state, RegionWalk& walk,
                       const RowCells& row) {
  const int64_t cellBytes = walk.shape.cellBytes;
  for (int64_t i = 0; walk.search && i < row.count; ++i)
    PrefetchCellSlot(walk.index, row.hashes[static_cast<size_t>(i)]);
  constexpr int64_t kKeysAhead = 8;
  for (int64_t i = 0; i < row.count; ++i) {
    if (walk.search && i + kKeysAhead < row.count)
      PrefetchCellKey(walk.index, row.hashes[static_cast<size_t>(i + kKeysAhead)]);
    const LayoutOutcome placed = PlaceCell(settings, state, walk, row.cells.data() + i * cellBytes,
                                           walk.search ? row.hashes[static_cast<size_t>(i)] : 0,
                                           static_cast<int32_t>(row.job.x + i * settings.cellWidth),
                                           static_cast<int32_t>(row.job.y));
    if (placed != LayoutOutcome::Built) return placed;
  }
  return LayoutOutcome::Built;
}

// A region of fewer cells is read and placed on one thread: a thread's
// start would cost more than the overlap saves.
constexpr int64_t kCellsForReadAhead = 8192;

// Two rows in turn between a reader thread, which reads and hashes the next
// row, and the placing one: `read` rows read so far, `placed` rows placed;
// the reader stays at most two rows ahead.
struct ReadAhead {
  std::mutex mutex;
  std::condition_variable changed;
  RowCells rows[2];
  int64_t read = 0;
  int64_t placed = 0;
  bool end = false;   // the reader has read the last row
  bool stop = false;  // the placing has ended early
};

void ReadRowsAhead(const Settings& settings, RowReader& reader, int64_t cellsAhead,
                   ReadAhead& ahead) {
  RowCursor cursor = StartRows(settings, cellsAhead);
  RowJob job;
  for (int64_t n = 0;; ++n) {
    {
      std::unique_lock lock(ahead.mutex);
      ahead.changed.wait(lock, [&] { return ahead.stop || n - ahead.placed < 2; });
      if (ahead.stop) return;
    }
    const bool more = NextRow(settings, cursor, job);
    if (more) ReadRow(reader, job, ahead.rows[n % 2]);
    std::lock_guard lock(ahead.mutex);
    if (more)
      ahead.read = n + 1;
    else
      ahead.end = true;
    ahead.changed.notify_all();
    if (!more) return;
  }
}

// Stops and joins the reader however the placing ends, an exception included.
struct ReaderThread {
  ReadAhead& ahead;
  std::thread thread;
  ~ReaderThread() {
    {
      std::lock_guard lock(ahead.mutex);
      ahead.stop = true;
    }
    ahead.changed.notify_all();
    if (thread.joinable()) thread.join();
  }
};

LayoutOutcome WalkRegionAhead(const Settings& settings, RunState& state, RegionWalk& walk,
                              RowReader& reader, bool& started) {
  started = true;
  ReadAhead ahead;
  for (RowCells& row : ahead.rows) MakeRowCells(row, walk.rowCells, walk.shape.cellBytes);
  ReaderThread reading{ahead, {}};
  try {
    reading.thread = std::thread(ReadRowsAhead, std::cref(settings), std::ref(reader),
                                 walk.rowCells, std::ref(ahead));
  } catch (const std::system_error&) {
    started = false;  // no thread to be had: the caller reads on this one
    return LayoutOutcome::Built;
  }
  for (int64_t n = 0;; ++n) {
    {
      std::unique_lock lock(ahead.mutex);
      ahead.changed.wait(lock, [&] { return ahead.read > n || ahead.end; });
      if (ahead.read <= n) return LayoutOutcome::Built;
    }
    const LayoutOutcome placed = PlaceRow(settings, state, walk, ahead.rows[n % 2]);
    if (placed != LayoutOutcome::Built) return placed;
    std::lock_guard lock(ahead.mutex);
    ahead.placed = n + 1;
    ahead.changed.notify_all();
  }
}

// Every row read, then placed, in placing order; on a big region the
// reading runs one row ahead on a thread of its own.
LayoutOutcome WalkRegion(const Settings& settings, RunState& state, RegionWalk& walk) {
  RowReader reader = MakeRowReader(settings, state, walk);
  const int64_t positions = CellsAcross(settings.regionWidth, settings.cellWidth) *
                            CellsAcross(settings.regionHeight, settings.cellHeight);
  bool started = false;
  if (positions >= kCellsForReadAhead) {
    const LayoutOutcome walked = WalkRegionAhead(settings, state, walk, reader, started);
    if (started) return walked;
  }
  RowCells row;
  MakeRowCells(row, walk.rowCells, walk.shape.cellBytes);
  RowCursor cursor = StartRows(settings, walk.rowCells);
  RowJob job;
  while (NextRow(settings, cursor, job)) {
    ReadRow(reader, job, row);
    const LayoutOutcome placed = PlaceRow(settings, state, walk, row);
    if (placed != LayoutOutcome::Built) return placed;
  }
  return LayoutOutcome::Built;
}

// The region cut into cells, the table and the layout filled.
LayoutResult ConvertRegionToLayout(const Settings& settings, RunState& state) {
  RegionWalk walk;
  if (!StartWalk(settings, state, walk)) return {LayoutOutcome::Failed};
  const LayoutOutcome walked = WalkRegion(settings, state, walk);
  if (walked != LayoutOutcome::Built) return {walked};
  if (settings.layoutHeader)
    PutLayoutHeader(state.layout.data(), CellsAcross(settings.regionWidth, settings.cellWidth),
                    CellsAcross(settings.regionHeight, settings.cellHeight));
  if (walk.writePos > kInt32Max) return {LayoutOutcome::Failed};
  return {LayoutOutcome::Built, static_cast<int32_t>(walk.writePos)};
}

}  // namespace

LayoutResult BuildLayout(const Settings& settings, RunState& state) {
  state.maxCellIndex = 0;
  state.cellBanks.clear();
  try {
    return ConvertRegionToLayout(settings, state);
  } catch (const std::bad_alloc&) {
    return {LayoutOutcome::Failed};
  }
}
