// The result summary after the conversion, piece by piece through LogMessage.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "output/console.h"

void PrintSummary(Console& console, const Settings& settings, const RunState& state,
                  int32_t layoutLength);
