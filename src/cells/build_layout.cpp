#include "cells/build_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cells/cell_banks.h"
#include "cells/cell_extract.h"
#include "cells/cell_format.h"
#include "cells/cell_index.h"
#include "cells/cell_reading.h"
#include "cells/first_occurrences.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "output/format_text.h"
#include "output/worker_tasks.h"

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
  bool search = false;        // merging on: every cell is looked up in the table
  bool matchedAhead = false;  // merging on, the matches found before the walk
  int64_t tableCells = 0;     // cells the table's reserved room holds
  CellIndex index;
  PixelSource source;
  std::vector<uint8_t> rowCells;    // the cells of one row of a group, as read
  std::vector<uint32_t> rowHashes;  // their flip-blind hashes
  int64_t writePos = 0;             // the next layout byte
  int64_t maxCellIndex = 0;         // the largest entry index, offset included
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
  walk.search = !settings.noMerge && !walk.matchedAhead;
  if (!CellShapeOf(settings, state, walk.shape) || !GeometryHolds(settings)) return false;
  const int64_t cellBytes = walk.shape.cellBytes;
  // Setup reserves room for every cell the run may add; the table's size
  // covers the cells it holds and grows within that room, never moving.
  walk.tableCells = static_cast<int64_t>(state.cellTable.capacity()) / cellBytes;
  if (state.cellCount < 0 ||
      state.cellCount * cellBytes > static_cast<int64_t>(state.cellTable.size()))
    return false;
  const int64_t rowCells = CellsReadAhead(settings, cellBytes);
  walk.rowCells.resize(static_cast<size_t>(rowCells * cellBytes));
  walk.rowHashes.resize(static_cast<size_t>(rowCells));
  // An index carried from the picture before already holds the table's cells.
  if (walk.search && walk.index.table == nullptr) {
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

bool IsBlankCell(const uint8_t* cell, int64_t cellBytes) {
  return std::all_of(cell, cell + cellBytes, [](uint8_t b) { return b == 0; });
}

// --blank=N on a new table: once the table holds N cells the blank cell
// takes number N, so the entries already naming it draw what they mean.
// Never indexed: a blank cell never reaches the lookup.
bool PlaceBlankCellAtItsNumber(const Settings& settings, RunState& state, RegionWalk& walk) {
  if (!settings.blankCells || settings.cellMode != CellMode::New || settings.blankCell == 0 ||
      state.cellCount != settings.blankCell)
    return true;
  const int64_t cellBytes = walk.shape.cellBytes;
  if (state.cellCount >= walk.tableCells) return false;
  const auto end = static_cast<size_t>((state.cellCount + 1) * cellBytes);
  if (state.cellTable.size() < end) state.cellTable.resize(end);  // within capacity
  std::memset(state.cellTable.data() + state.cellCount * cellBytes, 0,
              static_cast<size_t>(cellBytes));
  ++state.cellCount;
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
  // --banks=group: setup has given every position its group's bank.
  if (!state.positionBanks.empty()) {
    const int64_t columns = CellsAcross(settings.regionWidth, settings.cellWidth);
    const int64_t at = int64_t{(y - settings.regionY) / settings.cellHeight} * columns +
                       (x - settings.regionX) / settings.cellWidth;
    if (at < 0 || at >= static_cast<int64_t>(state.positionBanks.size())) return false;
    bank = state.positionBanks[static_cast<size_t>(at)];
    return true;
  }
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
  // A blank cell is never stored: its entry names the blank cell, unflipped,
  // in the bank the position has (--bank; 0 or the group's with per-cell banks).
  if (settings.blankCells && IsBlankCell(cell, walk.shape.cellBytes)) {
    match = {.found = true, .cellIndex = settings.blankCell, .flip = 0};
    return PutEntry(settings, state, walk, match, bank) ? LayoutOutcome::Built
                                                        : LayoutOutcome::Failed;
  }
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
    if (!AddCell(state, walk, cell, hash, match) ||
        !PlaceBlankCellAtItsNumber(settings, state, walk))
      return LayoutOutcome::Failed;
  }
  if (settings.bankOfEachCell) NoteCellBank(state, match.cellIndex, bank);
  return PutEntry(settings, state, walk, match, bank) ? LayoutOutcome::Built
                                                      : LayoutOutcome::Failed;
}

// The cells of one row, every one read and hashed (or its hash taken from
// `known`) first and its slot asked for, then each placed in order, so the
// cache misses of the row overlap instead of coming one after another.
LayoutOutcome PlaceCellRow(const Settings& settings, RunState& state, RegionWalk& walk,
                           const RowJob& job, const uint32_t* known) {
  const int64_t cellBytes = walk.shape.cellBytes;
  int64_t count = 0;
  for (int64_t at = job.x; at < job.right; at += settings.cellWidth, ++count) {
    uint8_t* cell = walk.rowCells.data() + count * cellBytes;
    ExtractCell(walk.source, walk.shape, static_cast<int32_t>(at), static_cast<int32_t>(job.y),
                cell);
    if (!walk.search) continue;
    const uint32_t hash = known != nullptr ? known[count] : HashCellForms(walk.index, cell);
    walk.rowHashes[static_cast<size_t>(count)] = hash;
    PrefetchCellSlot(walk.index, hash);
  }
  // The slots asked for above have come in by now: ask for the cells they name.
  constexpr int64_t kKeysAhead = 8;
  for (int64_t i = 0; i < count; ++i) {
    if (walk.search && i + kKeysAhead < count)
      PrefetchCellKey(walk.index, walk.rowHashes[static_cast<size_t>(i + kKeysAhead)]);
    const LayoutOutcome placed = PlaceCell(
        settings, state, walk, walk.rowCells.data() + i * cellBytes,
        walk.search ? walk.rowHashes[static_cast<size_t>(i)] : 0,
        static_cast<int32_t>(job.x + i * settings.cellWidth), static_cast<int32_t>(job.y));
    if (placed != LayoutOutcome::Built) return placed;
  }
  return LayoutOutcome::Built;
}

// A region of fewer cells is hashed on this thread alone: starting threads
// would cost more than hashing beside the placing saves.
constexpr int64_t kCellsForThreads = 32768;
constexpr int32_t kMostHashingThreads = 3;
// Past this many the matching ahead ends no sooner: the threads wait on the
// picture's pages and on each other.
constexpr int32_t kMostMatchingThreads = 8;

int32_t HashingThreads(const Settings& settings, const RegionWalk& walk) {
  const int64_t positions = CellsAcross(settings.regionWidth, settings.cellWidth) *
                            CellsAcross(settings.regionHeight, settings.cellHeight);
  if (!walk.search || positions < kCellsForThreads) return 0;
  // Beside the placing thread: -j1 keeps the whole walk on one thread.
  return std::clamp(WorkersFor(settings.jobs) - 1, 0, kMostHashingThreads);
}

// Every row of cells placed in order, the hashes worked out ahead where
// threads are to be had.
LayoutOutcome WalkRegion(const Settings& settings, RunState& state, RegionWalk& walk) {
  const auto rowCells = static_cast<int64_t>(walk.rowHashes.size());
  HashesAhead ahead;
  StartHashesAhead(settings, walk.source, walk.index, rowCells, HashingThreads(settings, walk),
                   ahead);
  RowCursor cursor = StartRows(settings, rowCells);
  RowJob job;
  int64_t position = 0;
  for (int64_t row = 0; NextRow(settings, cursor, job); ++row) {
    const uint32_t* known = HashesOfRow(ahead, row, position);
    const LayoutOutcome placed = PlaceCellRow(settings, state, walk, job, known);
    if (placed != LayoutOutcome::Built) return placed;
    position += CeilDiv(job.right - job.x, settings.cellWidth);
  }
  return LayoutOutcome::Built;
}

// The matches of the walk are worked out ahead, on every core, for a new
// table whose only cell (if any) is the blank one. Reference and append runs
// and tables carried across pictures are matched as they are placed.
bool MatchesAhead(const Settings& settings, const RunState& state, const CellIndex* carried) {
  if (carried != nullptr || settings.cellMode != CellMode::New || settings.noMerge ||
      !FitsPackedCells(settings) || state.cellCount < 0 || state.cellCount > 1 ||
      state.cellBytes < 1)
    return false;
  if (state.cellCount == 0) return true;
  const auto cellBytes = static_cast<size_t>(state.cellBytes);
  return state.cellTable.size() >= cellBytes &&
         IsBlankCell(state.cellTable.data(), state.cellBytes);
}

// Threads for the matching ahead. On one thread, or on a region too small
// to share out, matching as the cells are placed is quicker.
int32_t MatchingThreads(const Settings& settings, LayoutWalk how) {
  const int64_t positions = CellsAcross(settings.regionWidth, settings.cellWidth) *
                            CellsAcross(settings.regionHeight, settings.cellHeight);
  const int32_t threads = std::min(WorkersFor(settings.jobs), kMostMatchingThreads);
  if (how == LayoutWalk::MatchedAhead) return threads;
  return how == LayoutWalk::Fastest && positions >= kCellsForThreads ? threads : 0;
}

// The walk placing every position by its worked-out match: a first
// occurrence becomes the next cell, a repeat names the cell its first
// occurrence became.
LayoutOutcome PlaceMatchedCell(const Settings& settings, RunState& state, RegionWalk& walk,
                               FirstOccurrences& found, int32_t x, int32_t y, uint32_t self) {
  const uint8_t facts = found.facts[PositionAt(found, self)];
  int32_t bank = settings.entryBank;
  if (settings.bankOfEachCell) {
    if (!state.positionBanks.empty() || (facts & kTwoBanks) != 0) {
      if (!BankOfPosition(settings, state, walk, x, y, bank)) return LayoutOutcome::CellInTwoBanks;
    } else {
      bank = facts & kPositionBank;
    }
  }
  CellMatch match = {.found = true, .cellIndex = 0, .flip = 0};
  uint32_t& first = found.first[PositionAt(found, self)];
  if ((facts & kZeroCell) != 0 && settings.blankCells) {
    match.cellIndex = settings.blankCell;
    return PutEntry(settings, state, walk, match, bank) ? LayoutOutcome::Built
                                                        : LayoutOutcome::Failed;
  }
  if ((facts & kZeroCell) != 0) {
    match.cellIndex = 0;  // the table's blank cell 0
  } else if (first == self) {
    ExtractCell(walk.source, walk.shape, x, y, walk.rowCells.data());
    if (!AddCell(state, walk, walk.rowCells.data(), 0, match) ||
        !PlaceBlankCellAtItsNumber(settings, state, walk))
      return LayoutOutcome::Failed;
    first = static_cast<uint32_t>(match.cellIndex);  // its repeats come after it
  } else {
    match.cellIndex = static_cast<int32_t>(found.first[PositionAt(found, first)]);
    match.flip = FormOfPosition(facts);
  }
  if (settings.bankOfEachCell) NoteCellBank(state, match.cellIndex, bank);
  return PutEntry(settings, state, walk, match, bank) ? LayoutOutcome::Built
                                                      : LayoutOutcome::Failed;
}

LayoutOutcome WalkMatchedRegion(const Settings& settings, RunState& state, RegionWalk& walk,
                                int32_t threads) {
  MatchingAhead ahead;
  ahead.source = walk.source;
  ahead.shape = walk.shape;
  ahead.zerosApart = settings.blankCells || state.cellCount == 1;
  ahead.readBanks = settings.bankOfEachCell && state.positionBanks.empty();
  ahead.threads = threads;
  FirstOccurrences found;
  FindFirstOccurrences(settings, ahead, found);
  RowCursor cursor = StartRows(settings, found.columns);
  RowJob job;
  while (NextRow(settings, cursor, job)) {
    const int64_t row = (job.y - settings.regionY) / settings.cellHeight;
    int64_t column = (job.x - settings.regionX) / settings.cellWidth;
    for (int64_t x = job.x; x < job.right; x += settings.cellWidth, ++column) {
      const LayoutOutcome placed =
          PlaceMatchedCell(settings, state, walk, found, static_cast<int32_t>(x),
                           static_cast<int32_t>(job.y), PackedCell(column, row));
      if (placed != LayoutOutcome::Built) return placed;
    }
  }
  return LayoutOutcome::Built;
}

// The region cut into cells, the table and the layout filled.
LayoutResult ConvertRegionToLayout(const Settings& settings, RunState& state, CellIndex* carried,
                                   LayoutWalk how) {
  RegionWalk walk;
  if (carried != nullptr && carried->table == state.cellTable.data())
    walk.index = std::move(*carried);
  const int32_t threads = MatchingThreads(settings, how);
  walk.matchedAhead = threads > 1 || (threads == 1 && how == LayoutWalk::MatchedAhead);
  walk.matchedAhead = walk.matchedAhead && MatchesAhead(settings, state, carried);
  if (!StartWalk(settings, state, walk)) return {LayoutOutcome::Failed};
  const LayoutOutcome walked = walk.matchedAhead ? WalkMatchedRegion(settings, state, walk, threads)
                                                 : WalkRegion(settings, state, walk);
  if (carried != nullptr) *carried = std::move(walk.index);
  if (walked != LayoutOutcome::Built) return {walked};
  if (settings.layoutHeader)
    PutLayoutHeader(state.layout.data(), CellsAcross(settings.regionWidth, settings.cellWidth),
                    CellsAcross(settings.regionHeight, settings.cellHeight));
  if (walk.writePos > kInt32Max) return {LayoutOutcome::Failed};
  return {LayoutOutcome::Built, static_cast<int32_t>(walk.writePos)};
}

}  // namespace

LayoutResult BuildLayout(const Settings& settings, RunState& state, LayoutWalk how) {
  state.maxCellIndex = 0;
  state.cellBanks.clear();
  try {
    return ConvertRegionToLayout(settings, state, nullptr, how);
  } catch (const std::bad_alloc&) {
    return {LayoutOutcome::Failed};
  }
}

LayoutResult BuildLayout(const Settings& settings, RunState& state) {
  return BuildLayout(settings, state, LayoutWalk::Fastest);
}

LayoutResult BuildLayout(const Settings& settings, RunState& state, CellIndex& carried) {
  state.maxCellIndex = 0;
  try {
    return ConvertRegionToLayout(settings, state, &carried, LayoutWalk::AsPlaced);
  } catch (const std::bad_alloc&) {
    carried = CellIndex{};
    return {LayoutOutcome::Failed};
  }
}
