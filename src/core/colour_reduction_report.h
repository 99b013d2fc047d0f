// What a run asks of colour reduction and what it reports back, shared by the
// settings, the indexing and the summary.
#pragma once

#include <cstdint>

enum class DitherMode { None, Ordered, Diffusion };

// A picture whose colours were reduced: how close the reduced picture is.
struct ReductionReport {
  bool reduced = false;  // false: the picture fitted and kept its colours
  double psnr = 0;       // dB over R, G, B on 8-bit values
  double meanSquaredError = 0;
  int32_t worstCellX = -1;  // the top-left pixel of the cell drawn worst
  int32_t worstCellY = -1;
  double worstCellError = 0;  // its mean squared error per component
};
