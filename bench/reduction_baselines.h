// Two simpler colour reductions to measure ours against: cells clustered once
// by a descriptor (k-means), then each cluster's 15 colours by k-means, and
// every cell drawn in the bank of least error among those.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cells/colour_reduction.h"

enum class CellDescriptor {
  Mean,      // the cell's mean colour (3 values)
  MeanAxis,  // the mean, the main axis scaled by its spread, the two other spreads (8)
};

// The baseline's reduction of `pixels` as `request` reads them.
ReductionResult BaselineReduction(std::span<const uint32_t> pixels, const ReductionRequest& request,
                                  CellDescriptor descriptor);

// The error a reduction minimises: the weighted squared distance of every
// opaque pixel from the colour it is drawn in, as the request weighs them.
double WeightedError(std::span<const uint32_t> pixels, const ReductionRequest& request,
                     const ReductionResult& result);
