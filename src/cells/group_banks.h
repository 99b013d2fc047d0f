// One palette bank for every group of cells (--group=WxH): what an object
// needs, since the hardware draws a whole object in one bank. Groups are cut
// from the region's cells as the layout walks them: rows of groups top to
// bottom, each row left to right, those at the right and bottom edges cut
// short. Cells and groups are counted in cells, row by row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cells/bank_packing.h"
#include "cells/cell_extract.h"

// The region's cells and the group size, in cells.
struct CellGroups {
  int32_t columns = 0;  // cells across the region
  int32_t rows = 0;     // cells down
  int32_t groupWidth = 1;
  int32_t groupHeight = 1;
};

// A group whose cells together have more colours than a bank holds.
struct OverfullGroup {
  int32_t group = 0;
  int32_t x = 0;  // its top-left cell
  int32_t y = 0;
  int32_t colours = 0;
};

struct GroupColourSets {
  std::vector<ColourSet> sets;          // one a group: the union of its cells' sets, sorted
  std::vector<int32_t> groupOfCell;     // one a cell, row by row
  std::vector<OverfullGroup> overfull;  // groups over `capacity`, in group order
};

// Every group's colours, for PackColourSets(sets, capacity, maxBanks), which
// refuses a set over its capacity: pack only when `overfull` is empty. A
// cell's bank is then bankOfSet[groupOfCell[cell]]. `cellSets` holds one set
// a cell, row by row. Throws std::invalid_argument on sizes that disagree.
GroupColourSets MakeGroupColourSets(std::span<const ColourSet> cellSets, const CellGroups& groups,
                                    int32_t capacity);

// The banks the pixels of one cell of an indexed picture name (the high 4
// bits of each colour whose low 4 bits are not 0): -1 for none. From
// ReadPositionBank: {bank, otherBank}, or {-1, -1} when the cell is empty.
struct NamedBanks {
  int32_t bank = -1;
  int32_t otherBank = -1;
};

struct GroupBankCheck {
  bool agree = true;
  int32_t group = -1;  // the first group whose cells name two banks
  int32_t x = 0;       // its top-left cell
  int32_t y = 0;
  int32_t bank = -1;  // the first two banks named in it, the lower first
  int32_t otherBank = -1;
  std::vector<int32_t> bankOfGroup;  // when they agree: each group's bank, 0 when none named
};

// Whether each group's cells of an indexed picture name one bank at most.
// Throws std::invalid_argument on sizes that disagree.
GroupBankCheck CheckGroupBanks(std::span<const NamedBanks> cells, const CellGroups& groups);

// The banks every cell of the region at (regionX, regionY) names, read from
// an 8-bit picture's pixels as the per-cell banks read them, row by row.
std::vector<NamedBanks> ReadNamedBanks(const PixelSource& source, const CellShape& shape,
                                       int32_t regionX, int32_t regionY, const CellGroups& groups);
