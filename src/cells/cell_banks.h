// Per-cell palette banks. A 256-colour picture drawn as 16 banks of 16
// colours holds colour index = bank x 16 + colour; the cells keep the colour
// (the low 4 bits) and each layout entry names the bank its pixels are in.
#pragma once

#include <cstdint>

#include "cells/cell_extract.h"

// The bank of one cell position as its pixels give it.
struct PositionBank {
  int32_t bank = 0;        // 0 when no pixel names a bank
  int32_t otherBank = -1;  // a second bank some pixel names; -1 when there is none
  bool named = false;      // some pixel names a bank
};

// Reads the pixels the cell at (x, y) covers (as ExtractCell does, pixels
// outside the image or past the file reading as 0). A pixel whose low 4 bits
// are 0 is its bank's transparent colour, which looks the same in every bank,
// so it names no bank. When pixels name two banks, `bank` and `otherBank`
// are the first two found, the lower one in `bank`. Only an 8-bit source
// names banks; any other reads as bank 0.
PositionBank ReadPositionBank(const PixelSource& source, const CellShape& shape, int32_t x,
                              int32_t y);
