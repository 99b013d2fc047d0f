// Finding a cell in the cell table by its bytes. A hash index stands in for
// scanning the whole table at every position, and gives the scan's answer:
// the lowest matching index, and at that index the first matching form in the
// order plain, vertical, horizontal, both.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

// Maps cell bytes to the lowest table index holding them. Keys stay in the
// cell table, which must neither move nor change under the index; cells are
// only ever added at the end.
struct CellIndex {
  struct Slot {
    uint32_t hash = 0;
    int32_t cell = -1;  // -1: empty
  };
  std::vector<Slot> slots;  // open addressing, size a power of two
  int32_t used = 0;
  const uint8_t* table = nullptr;
  int32_t cellBytes = 0;
};

// Indexes cells 0 .. cellCount - 1 of `table`; of equal cells the first is kept.
// May throw std::bad_alloc.
void BuildCellIndex(CellIndex& index, const uint8_t* table, int32_t cellBytes, int32_t cellCount);

// Adds table cell `cell`, unless an equal cell with a lower index is there.
// May throw std::bad_alloc.
void AddToCellIndex(CellIndex& index, int32_t cell);

// The lowest table index whose bytes equal `cell`, or -1.
int32_t LookUpCell(const CellIndex& index, const uint8_t* cell);

struct CellMatch {
  bool found = false;
  int32_t cellIndex = 0;
  int32_t flip = 0;  // 0, FlipBitVertical, FlipBitHorizontal or both
};

// The table cell that the cell in slot 0 of `cellVariants` shows, in the
// forms `flipMode` allows (slots 1-3 built by MakeFlippedCopies).
CellMatch FindCell(const CellIndex& index, const uint8_t* cellVariants, FlipMode flipMode);

// Remembers the answer FindCell gave for each distinct cell as read, so that a
// cell met again costs one lookup instead of building its flips and looking up
// each form. An answer never goes stale: cells are only added at the end of
// the table, with indices above every index an answer can hold, and a cell
// that found nothing is added itself and then finds itself first.
struct AnswerMemo {
  struct Entry {
    uint32_t hash = 0;
    int32_t key = -1;  // -1 empty; >= 0 the key is table cell `key`; <= -2 arena key -2 - key
    CellMatch match;
  };
  std::vector<Entry> entries;  // open addressing, size a power of two
  std::vector<uint8_t> arena;  // keys that are flipped forms, not table cells
  int32_t used = 0;
};

// The remembered answer for the cell as read, or nullptr. `hash` receives the
// cell's hash for a following RememberAnswer.
const CellMatch* LookUpAnswer(const AnswerMemo& memo, const CellIndex& index, const uint8_t* cell,
                              uint32_t& hash);

// Records `match` (found) for the cell as read. May throw std::bad_alloc.
void RememberAnswer(AnswerMemo& memo, const CellIndex& index, const uint8_t* cell, uint32_t hash,
                    const CellMatch& match);
