// Choosing the banks of a colour reduction and the bank of every cell: banks
// grown by splitting the one that draws worst, and (with no given banks) a
// second start from cells grouped by k-means on their mean colours, the one of
// less error kept; then rounds of moving cells to the bank of least error,
// retraining banks, and replacing the weakest bank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cells/colour_fitting.h"

// The opaque pixels of a picture, cell by cell (cells row by row).
struct CellPixels {
  std::vector<float> red, green, blue;  // 8-bit components
  std::vector<int32_t> at;              // each one's place in the picture, top row first
  std::vector<int32_t> start;           // cell c: pixels [start[c], start[c + 1])
  int32_t cells = 0;
};

// Each cell's best bank by the error that draws it, and when asked the
// second best (else the second fields are stale). What is known of each
// cell's error in each bank is kept for the next assignment, for the banks
// whose colours have not changed since: `known` (cells x `stride`) holds the
// error where `exact` says so, else a floor under it.
struct CellAssignment {
  std::vector<int32_t> bank, second;
  std::vector<double> error, secondError;
  std::size_t stride = 0;
  std::vector<double> known;
  std::vector<uint8_t> exact;
  std::vector<std::vector<uint16_t>> seen;  // each bank's colours when `known` was filled
};

struct BankChoice {
  int32_t maxBanks = 16;
  int32_t capacity = 15;    // colours a bank
  int32_t givenBanks = 0;   // the first banks came with the request
  bool trainGiven = false;  // given banks may fill their free places
  bool growBanks = true;    // new banks may be added
  int32_t threads = 1;
  ColourWeights weights;
};

// Chooses the banks from `banks` (the given ones, or none) and assigns cells.
void ChooseBanks(const CellPixels& pixels, const BankChoice& choice, std::vector<FitPalette>& banks,
                 CellAssignment& assignment);

// Moves every cell to its best bank, with `withSecond` also finding the
// second best; the same for any thread count.
void AssignCells(const CellPixels& pixels, const std::vector<FitPalette>& banks,
                 const BankChoice& choice, CellAssignment& assignment, bool withSecond = false);
