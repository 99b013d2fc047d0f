// The limits on the cells a conversion made, checked before anything is
// written: the budget of --max-cells, and the cell numbers a layout entry
// can hold.
#pragma once

#include "core/records.h"

// False with the refusal reported when the table holds more cells than
// --max-cells allows, or (the POSIX grammar, without --max-cells) when an
// entry names a cell its index field cannot hold: 1024 for 16-bit entries,
// 256 for 8-bit, less the offset. The slash grammar only warns of the latter.
bool CheckCellLimits(const Settings& settings, RunState& state);
