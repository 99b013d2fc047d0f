// Finding a cell in the cell table by its bytes. A hash index stands in for
// scanning the whole table at every position, and gives the scan's answer:
// the lowest matching index, and at that index the first matching form in the
// order plain, vertical, horizontal, both.
//
// The hash is blind to the flips the run allows: a cell and every form of it
// that may match hash alike, so one probe finds the lowest table cell that
// any of its forms equals, and the form is read off that one cell.
#pragma once

#include <cstdint>
#include <vector>

#include "cells/cell_extract.h"
#include "core/records.h"

// Maps each set of cells that are flips of one another to the lowest table
// index holding one of them. Keys stay in the cell table, which must neither
// move nor change under the index; cells are only ever added at the end.
struct CellIndex {
  struct Slot {
    uint32_t hash = 0;
    int32_t cell = -1;  // -1: empty
  };
  std::vector<Slot> slots;  // open addressing, size a power of two
  int32_t used = 0;
  const uint8_t* table = nullptr;
  CellShape shape;
  FlipMode flipMode = FlipMode::None;
  std::vector<uint8_t> scratch;  // flipped forms, for cells of no common shape
  // Chosen for the shape by BuildCellIndex: the flip-blind hash, and the
  // first form in which a cell shows a key (-1 none).
  uint32_t (*hashForms)(CellIndex& index, const uint8_t* cell) = nullptr;
  int32_t (*formShown)(CellIndex& index, const uint8_t* cell, const uint8_t* key) = nullptr;
};

// Indexes cells 0 .. cellCount - 1 of `table`; of cells that are flips of one
// another the first is kept. Room is made at once for `expectedCells`, up to
// a cap that keeps the index in the L2 cache. May throw std::bad_alloc.
void BuildCellIndex(CellIndex& index, const uint8_t* table, const CellShape& shape,
                    FlipMode flipMode, int32_t cellCount, int64_t expectedCells);

// The flip-blind hash of `cell`.
uint32_t HashCellForms(CellIndex& index, const uint8_t* cell);

// Asks for the slot `hash` starts at to be brought into the cache.
void PrefetchCellSlot(const CellIndex& index, uint32_t hash);

// Asks for the table cell in the slot `hash` starts at, once that slot is in
// the cache, so that the comparison after it does not wait.
void PrefetchCellKey(const CellIndex& index, uint32_t hash);

struct CellMatch {
  bool found = false;
  int32_t cellIndex = 0;
  int32_t flip = 0;  // 0, FlipBitVertical, FlipBitHorizontal or both
};

// The table cell that `cell` shows, in the forms the index's flip mode
// allows; `hash` is HashCellForms of `cell`.
CellMatch FindCell(CellIndex& index, const uint8_t* cell, uint32_t hash);

// Adds table cell `cell`, whose hash is `hash`, which FindCell has just
// failed to find. May throw std::bad_alloc.
void AddToCellIndex(CellIndex& index, int32_t cell, uint32_t hash);
