#include "cells/cell_index.h"

#include <cstring>

#include "cells/cell_format.h"

namespace {

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

uint64_t Word(const uint8_t* p) {
  uint64_t word = 0;
  std::memcpy(&word, p, 8);  // any byte order: the hash only needs to be stable
  return word;
}

uint64_t Step(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
  return h ^ (h >> 32);
}

// One multiply a word, in four independent lanes so that the multiplies
// overlap (it runs four times a cell position); the final mix spreads every
// bit over the slot number.
uint32_t HashCell(const uint8_t* cell, int32_t cellBytes) {
  uint64_t lane[4] = {0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(cellBytes),
                      0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL, 0x27D4EB2F165667C5ULL};
  int32_t i = 0;
  for (; i + 32 <= cellBytes; i += 32)
    for (int k = 0; k < 4; ++k) lane[k] = Step(lane[k], Word(cell + i + 8 * k));
  for (; i + 8 <= cellBytes; i += 8) lane[0] = Step(lane[0], Word(cell + i));
  uint64_t tail = 0;
  for (int shift = 0; i < cellBytes; ++i, shift += 8)
    tail |= static_cast<uint64_t>(cell[i]) << shift;
  const uint64_t h = Mix(Step(Step(Step(lane[0] ^ tail, lane[1]), lane[2]), lane[3]));
  return static_cast<uint32_t>(h ^ (h >> 32));
}

// Cells of 32 and 64 bytes (8x8 at 4 and 8 bits) are compared word by word
// in line; a library call per probe costs more than the comparison.
bool EqualCells(const uint8_t* a, const uint8_t* b, int32_t cellBytes) {
  if (cellBytes == 64 || cellBytes == 32) {
    uint64_t diff = 0;
    for (int32_t i = 0; i < cellBytes; i += 8) diff |= Word(a + i) ^ Word(b + i);
    return diff == 0;
  }
  return std::memcmp(a, b, static_cast<size_t>(cellBytes)) == 0;
}

const uint8_t* TableCell(const CellIndex& index, int32_t cell) {
  return index.table + static_cast<int64_t>(cell) * index.cellBytes;
}

// The slot holding `cell`'s bytes, or the empty slot where they would go.
size_t Probe(const CellIndex& index, const uint8_t* cell, uint32_t hash) {
  const size_t mask = index.slots.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const CellIndex::Slot& slot = index.slots[at];
    if (slot.cell < 0) return at;
    if (slot.hash == hash && EqualCells(TableCell(index, slot.cell), cell, index.cellBytes))
      return at;
  }
}

// Keeps the load at or below one half, so probes stay short and an empty slot
// always ends them.
void Reserve(CellIndex& index, int64_t cells) {
  size_t size = index.slots.empty() ? 16 : index.slots.size();
  while (static_cast<int64_t>(size) < 2 * cells) size *= 2;
  if (size == index.slots.size()) return;
  std::vector<CellIndex::Slot> old(size);
  old.swap(index.slots);
  const size_t mask = size - 1;
  for (const CellIndex::Slot& slot : old) {
    if (slot.cell < 0) continue;
    size_t at = slot.hash & mask;
    while (index.slots[at].cell >= 0) at = (at + 1) & mask;
    index.slots[at] = slot;
  }
}

}  // namespace

void BuildCellIndex(CellIndex& index, const uint8_t* table, int32_t cellBytes, int32_t cellCount) {
  index.slots.clear();
  index.used = 0;
  index.table = table;
  index.cellBytes = cellBytes;
  Reserve(index, cellCount);
  for (int32_t cell = 0; cell < cellCount; ++cell) AddToCellIndex(index, cell);
}

void AddToCellIndex(CellIndex& index, int32_t cell) {
  Reserve(index, int64_t{index.used} + 1);
  const uint8_t* bytes = TableCell(index, cell);
  const uint32_t hash = HashCell(bytes, index.cellBytes);
  CellIndex::Slot& slot = index.slots[Probe(index, bytes, hash)];
  if (slot.cell >= 0) return;  // an equal cell with a lower index answers for it
  slot.hash = hash;
  slot.cell = cell;
  ++index.used;
}

int32_t LookUpCell(const CellIndex& index, const uint8_t* cell) {
  if (index.slots.empty()) return -1;
  return index.slots[Probe(index, cell, HashCell(cell, index.cellBytes))].cell;
}

CellMatch FindCell(const CellIndex& index, const uint8_t* cellVariants, FlipMode flipMode) {
  struct Form {
    int slot;
    int32_t flip;
    bool allowed;
  };
  const bool vertical = flipMode == FlipMode::Vertical || flipMode == FlipMode::Both;
  const bool horizontal = flipMode == FlipMode::Horizontal || flipMode == FlipMode::Both;
  // The scan's order at one index; a later form wins only with a lower index.
  const Form forms[4] = {{0, 0, true},
                         {1, FlipBitVertical, vertical},
                         {2, FlipBitHorizontal, horizontal},
                         {3, FlipBitsBoth, flipMode == FlipMode::Both}};
  CellMatch match;
  for (const Form& form : forms) {
    if (!form.allowed) continue;
    const int32_t cell =
        LookUpCell(index, cellVariants + static_cast<int64_t>(form.slot) * index.cellBytes);
    if (cell >= 0 && (!match.found || cell < match.cellIndex)) {
      match.found = true;
      match.cellIndex = cell;
      match.flip = form.flip;
    }
  }
  return match;
}

namespace {

const uint8_t* MemoKey(const AnswerMemo& memo, const CellIndex& index, int32_t key) {
  if (key >= 0) return TableCell(index, key);
  return memo.arena.data() + static_cast<int64_t>(-2 - key) * index.cellBytes;
}

size_t ProbeMemo(const AnswerMemo& memo, const CellIndex& index, const uint8_t* cell,
                 uint32_t hash) {
  const size_t mask = memo.entries.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const AnswerMemo::Entry& entry = memo.entries[at];
    if (entry.key == -1) return at;
    if (entry.hash == hash && EqualCells(MemoKey(memo, index, entry.key), cell, index.cellBytes))
      return at;
  }
}

void ReserveMemo(AnswerMemo& memo, int64_t entries) {
  size_t size = memo.entries.empty() ? 64 : memo.entries.size();
  while (static_cast<int64_t>(size) < 2 * entries) size *= 2;
  if (size == memo.entries.size()) return;
  std::vector<AnswerMemo::Entry> old(size);
  old.swap(memo.entries);
  const size_t mask = size - 1;
  for (const AnswerMemo::Entry& entry : old) {
    if (entry.key == -1) continue;
    size_t at = entry.hash & mask;
    while (memo.entries[at].key != -1) at = (at + 1) & mask;
    memo.entries[at] = entry;
  }
}

}  // namespace

const CellMatch* LookUpAnswer(const AnswerMemo& memo, const CellIndex& index, const uint8_t* cell,
                              uint32_t& hash) {
  hash = HashCell(cell, index.cellBytes);
  if (memo.entries.empty()) return nullptr;
  const AnswerMemo::Entry& entry = memo.entries[ProbeMemo(memo, index, cell, hash)];
  return entry.key == -1 ? nullptr : &entry.match;
}

void RememberAnswer(AnswerMemo& memo, const CellIndex& index, const uint8_t* cell, uint32_t hash,
                    const CellMatch& match) {
  ReserveMemo(memo, int64_t{memo.used} + 1);
  AnswerMemo::Entry& entry = memo.entries[ProbeMemo(memo, index, cell, hash)];
  if (entry.key != -1) return;
  if (match.flip == 0) {
    // The cell as read equals the table cell it matched: no copy needed.
    entry.key = match.cellIndex;
  } else {
    const auto slot = static_cast<int64_t>(memo.arena.size()) / index.cellBytes;
    memo.arena.insert(memo.arena.end(), cell, cell + index.cellBytes);
    entry.key = static_cast<int32_t>(-2 - slot);
  }
  entry.hash = hash;
  entry.match = match;
  ++memo.used;
}
