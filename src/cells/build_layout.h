// The conversion: the region walked group by group, each cell position cut
// into a cell, matched against the cell table, and given one layout entry.
#pragma once

#include <cstdint>

#include "core/records.h"

// Per-cell banks: a position whose pixels name two banks, refused with
// state.pendingMessage naming it.
constexpr int32_t kLayoutCellInTwoBanks = -3;

// The layout length in bytes (header included) on success; -1 the scratch
// block could not be allocated; -2 Reference mode found a position without a
// match (state.pendingMessage then names it); kLayoutCellInTwoBanks.
// Per-cell banks also fill state.cellBanks.
int32_t BuildLayout(const Settings& settings, RunState& state);
