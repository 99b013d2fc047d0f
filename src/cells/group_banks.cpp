/*
 * Folds values given one a cell into one result a group: the merged colours of its cells, or the
 * single bank they name. Both MakeGroupColourSets and CheckGroupBanks start from the same
 * cell-to-group table, whose builder also checks the sizes, and both report a refused group by its
 * top-left cell. The bank check takes its input in the row-by-row order in which ReadNamedBanks
 * collects it.
 */
#include "cells/group_banks.h"

#include <algorithm>
#include <stdexcept>

#include "cells/cell_banks.h"
#include "core/numbers.h"

namespace {

int32_t GroupsAcross(const CellGroups& g) {
  return static_cast<int32_t>(CeilDiv(g.columns, g.groupWidth));
}

// The group of each cell, row by row, and how many groups there are.
std::vector<int32_t> GroupOfEachCell(const CellGroups& g, size_t cells, int32_t& groupCount) {
  // Checked before any division, since a group size of 0 would divide by zero below. An empty
  // region passes when no cells are given.
  if (g.columns < 0 || g.rows < 0 || g.groupWidth < 1 || g.groupHeight < 1 ||
      cells != static_cast<size_t>(g.columns) * static_cast<size_t>(g.rows))
    throw std::invalid_argument("one value a cell of the region");
  const int32_t across = GroupsAcross(g);
  groupCount = across * static_cast<int32_t>(CeilDiv(g.rows, g.groupHeight));
  std::vector<int32_t> group(cells);
  // With 5 columns in 2x2 groups, 3 groups go across, so cell (4, 3) falls in group 3 / 2 * 3 + 4
  // / 2 = 5.
  for (int32_t y = 0; y < g.rows; ++y)
    for (int32_t x = 0; x < g.columns; ++x)
      group[static_cast<size_t>(y * g.columns + x)] = y / g.groupHeight * across + x / g.groupWidth;
  return group;
}

// The inverse of the numbering above: with 3 groups of 2x2 across, group 5 starts at cell (4, 2).
// The group must exist, as an empty region would make `across` 0.
void TopLeftCell(const CellGroups& g, int32_t group, int32_t& x, int32_t& y) {
  const int32_t across = GroupsAcross(g);
  x = group % across * g.groupWidth;
  y = group / across * g.groupHeight;
}

}  // namespace

GroupColourSets MakeGroupColourSets(std::span<const ColourSet> cellSets, const CellGroups& groups,
                                    int32_t capacity) {
  GroupColourSets out;
  int32_t count = 0;
  out.groupOfCell = GroupOfEachCell(groups, cellSets.size(), count);
  out.sets.resize(static_cast<size_t>(count));
  for (size_t c = 0; c < cellSets.size(); ++c) {
    ColourSet& set = out.sets[static_cast<size_t>(out.groupOfCell[c])];
    set.insert(set.end(), cellSets[c].begin(), cellSets[c].end());
  }
  for (int32_t g = 0; g < count; ++g) {
    ColourSet& set = out.sets[static_cast<size_t>(g)];
    std::sort(set.begin(), set.end());
    // std::unique drops only neighbouring equals, so the sort has to come first.
    set.erase(std::unique(set.begin(), set.end()), set.end());
    // A negative capacity counts as 0; cast unclamped, it would become a huge limit that no group
    // exceeds.
    if (set.size() <= static_cast<size_t>(std::max(capacity, 0))) continue;
    OverfullGroup over{g, 0, 0, static_cast<int32_t>(set.size())};
    TopLeftCell(groups, g, over.x, over.y);
    out.overfull.push_back(over);
  }
  return out;
}

GroupBankCheck CheckGroupBanks(std::span<const NamedBanks> cells, const CellGroups& groups) {
  GroupBankCheck check;
  int32_t count = 0;
  const std::vector<int32_t> groupOf = GroupOfEachCell(groups, cells.size(), count);
  std::vector<int32_t> first(static_cast<size_t>(count), -1);
  for (size_t c = 0; c < cells.size(); ++c) {
    const auto g = static_cast<size_t>(groupOf[c]);
    // Both banks of a cell go through the same test, so one cell naming two banks is enough to
    // refuse its group.
    for (const int32_t bank : {cells[c].bank, cells[c].otherBank}) {
      if (bank < 0 || bank == first[g]) continue;
      if (first[g] < 0) {
        first[g] = bank;
        continue;
      }
      // Groups are checked in cell order; the first refusal in group order wins.
      if (check.agree || static_cast<int32_t>(g) < check.group) {
        // In groups two cells high, group 1 can clash on the first row before group 0 does on the
        // second; group 0 then replaces it. A later clash in the same group changes nothing.
        check.agree = false;
        check.group = static_cast<int32_t>(g);
        check.bank = std::min(first[g], bank);
        check.otherBank = std::max(first[g], bank);
      }
    }
  }
  if (!check.agree) {
    TopLeftCell(groups, check.group, check.x, check.y);
    return check;
  }
  for (const int32_t bank : first) check.bankOfGroup.push_back(std::max(bank, 0));
  return check;
}

std::vector<NamedBanks> ReadNamedBanks(const PixelSource& source, const CellShape& shape,
                                       int32_t regionX, int32_t regionY, const CellGroups& groups) {
  std::vector<NamedBanks> cells;
  cells.reserve(static_cast<size_t>(groups.columns) * static_cast<size_t>(groups.rows));
  for (int32_t cy = 0; cy < groups.rows; ++cy) {
    for (int32_t cx = 0; cx < groups.columns; ++cx) {
      const PositionBank found = ReadPositionBank(source, shape, regionX + cx * shape.cellWidth,
                                                  regionY + cy * shape.cellHeight);
      // The default of -1 twice makes CheckGroupBanks pass over the cell.
      cells.push_back(found.named ? NamedBanks{found.bank, found.otherBank} : NamedBanks{});
    }
  }
  return cells;
}
