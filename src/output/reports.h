// The result summary after the conversion, piece by piece through LogMessage.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "output/console.h"

void PrintSummary(Console& console, const Settings& settings, const RunState& state,
                  int32_t layoutLength);

// One line for each data the run writes compressed: its format (and whether
// auto chose it), its size before and after. Nothing for plain data.
void PrintPackedSummary(Console& console, const Settings& settings, const RunState& state);
