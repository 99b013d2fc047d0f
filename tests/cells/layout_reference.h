// Test-side companions of the conversion: a run state sized the way setup
// sizes it, and a plain reference conversion (pixel by pixel reads, a linear
// scan of the cell table, the scan written as the step-by-step walk) that
// the real one must agree with byte for byte. Free of the test framework,
// so the benchmarks can use them too.
#pragma once

#include <cstdint>
#include <vector>

#include "cells/build_layout.h"
#include "cells/cell_index.h"
#include "core/records.h"

// Completes `settings` as setup does (region from the image when unset,
// groups raised to the cell size, per-cell banks on 4-bit cells) and fills `state`: geometry, a
// zeroed layout for the image's cells, and the cell table for the mode, with `cellFile` at its
// start in Reference and Append mode.
void PrepareRun(Settings& settings, RunState& state, std::vector<uint8_t> image,
                const std::vector<uint8_t>& cellFile = {});

// The match a scan of table cells 0 .. cellCount - 1 finds, trying at each
// index the plain, vertical, horizontal and half-turn forms in that order.
CellMatch FindCellLinear(const uint8_t* table, int32_t cellBytes, int32_t cellCount,
                         const uint8_t* cellVariants, FlipMode flipMode);

// The conversion with the linear scan; same results as BuildLayout, per-cell
// banks (and their refusal) included.
LayoutResult BuildLayoutLinear(const Settings& settings, RunState& state);
