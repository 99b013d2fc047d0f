// The conversion: the region walked group by group, each cell position cut
// into a cell, matched against the cell table, and given one layout entry.
#pragma once

#include <cstdint>

#include "cells/cell_index.h"
#include "core/records.h"

enum class LayoutOutcome {
  Built,
  Failed,          // out of memory, or setup's sizes do not hold together; nothing reported
  NoMatch,         // Reference mode: a position without a match, reported as the failure
  CellInTwoBanks,  // per-cell banks: a position whose pixels name two banks, reported likewise
};

struct LayoutResult {
  LayoutOutcome outcome = LayoutOutcome::Failed;
  int32_t length = 0;  // Built: the layout's bytes, header included

  bool operator==(const LayoutResult&) const = default;
};

// Per-cell banks also fill state.cellBanks. A refusal of a position goes to
// state.diagnostics, in the settings' language.
LayoutResult BuildLayout(const Settings& settings, RunState& state);

// How the walk finds each position's cell in the table: as it places it, or
// with the matches worked out on the -j threads before (a new table only).
// Both give the same bytes; Fastest picks the one that is quicker for the run.
enum class LayoutWalk { Fastest, AsPlaced, MatchedAhead };

LayoutResult BuildLayout(const Settings& settings, RunState& state, LayoutWalk walk);

// One of several pictures converted into one table: `carried` is the index of
// the table's cells from the picture before (empty before the first), and
// the table's per-cell banks are kept, so the table is never indexed twice.
LayoutResult BuildLayout(const Settings& settings, RunState& state, CellIndex& carried);
