// A conversion checked by drawing its layout back: the cell table and the
// layout the run built, drawn as render does, against the picture's cells as
// the conversion read them. Catches any fault in which the layout's bytes
// do not say what the conversion meant, such as an index spilling into the
// flip bits. It goes one row of cells at a time, so it needs two rows of
// cells' pixels beside the run, never a whole drawing.
#pragma once

#include <cstdint>

#include "cells/render_layout.h"
#include "core/records.h"

struct VerifyResult {
  bool matches = true;
  RenderFailure failure = RenderFailure::None;  // set: the layout could not be drawn at all
  int32_t x = 0;  // the first differing pixel, row by row, in the image's coordinates
  int32_t y = 0;
  int32_t expected = 0;  // the picture's value there (4-bit cells: bank x 16 + pixel)
  int32_t drawn = 0;     // what the layout draws there
  // Set (0 or more): the largest cell an entry names, which its index bits
  // (10 of a 16-bit entry, 8 of an 8-bit one) cannot hold with the offset;
  // then nothing is drawn and `cellsHeld` is how many cells they can name.
  int32_t cellPastEntries = -1;
  int64_t cellsHeld = 0;
};

// `layoutLength` is what BuildLayout returned. A layout whose indices do not
// fit their entries is not drawn: its cause is the answer, not a pixel. 4-bit cells compare the low
// 4 bits of each pixel in the run's bank, or with per-cell banks in the
// position's own bank; 8-bit cells the index itself.
VerifyResult VerifyConversion(const Settings& settings, const RunState& state,
                              int32_t layoutLength);
