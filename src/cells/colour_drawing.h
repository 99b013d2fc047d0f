// Drawing a picture in the banks a colour reduction chose (plain, by a Bayer
// matrix, or by error diffusion kept within each cell's bank), and measuring
// how close the drawing comes to the picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cells/colour_reduction.h"

struct ReducedDrawing {
  const ReductionRequest& request;
  std::span<const uint32_t> pixels;        // 0xAARRGGBB, top row first
  const std::vector<uint16_t>& ownColour;  // each pixel's 15-bit colour, 0xFFFF transparent
  const std::vector<std::vector<uint16_t>>& banks;  // colours after entry 0
  const std::vector<int32_t>& bankOfCell;
};

// Each pixel's index (bank x 16 + entry; depth 8 the entry).
void DrawReduced(const ReducedDrawing& drawing, std::vector<uint8_t>& indices);

// The quality figures of `out` from its palette and indices.
void MeasureReduction(const ReductionRequest& r, std::span<const uint32_t> pixels,
                      const std::vector<uint16_t>& ownColour, ReductionResult& out);
