// The settings echo and the result summary, piece by piece through LogMessage.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "output/console.h"

void PrintSettings(Console& console, const Settings& settings, const RunState& state);
void PrintSummary(Console& console, const Settings& settings, const RunState& state,
                  int32_t layoutLength);
