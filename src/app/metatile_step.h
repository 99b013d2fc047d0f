// --metatiles after the conversion: the layout cut into blocks of cells.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "output/console.h"

// Fills state.blockTable, blockMap and their counts from the first
// `layoutLength` bytes of the layout, and logs the count. False with the
// refusal reported: a map not of whole blocks, too many blocks, no memory.
bool MakeMetatiles(Console& console, const Settings& settings, RunState& state,
                   int32_t layoutLength);
