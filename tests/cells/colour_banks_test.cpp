// Moving cells to their best bank: what the floors skip and what is kept from
// one assignment to the next never changes a choice against drawing every
// cell in every bank in full.
#include "cells/colour_banks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

uint32_t Next(uint32_t& state) {
  state = state * 1103515245U + 12345U;
  return state >> 16;
}

// Cells of 64 pixels around a colour of their own, some tight, some wide.
CellPixels RandomCells(int32_t cells, uint32_t seed) {
  CellPixels px;
  px.cells = cells;
  px.start.push_back(0);
  uint32_t state = seed;
  for (int32_t c = 0; c < cells; ++c) {
    const float centre[3] = {float(Next(state) & 255), float(Next(state) & 255),
                             float(Next(state) & 255)};
    const uint32_t spread = c % 3 == 0 ? 4 : 48;
    for (int32_t i = 0; i < 64; ++i) {
      std::vector<float>* channel[3] = {&px.red, &px.green, &px.blue};
      for (int k = 0; k < 3; ++k) {
        const float v = centre[k] + float(Next(state) % spread) - float(spread / 2);
        channel[k]->push_back(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      px.at.push_back(c * 64 + i);
    }
    px.start.push_back(static_cast<int32_t>(px.at.size()));
  }
  return px;
}

FitPalette RandomBank(uint32_t& state) {
  std::vector<uint16_t> colours;
  for (int k = 0; k < 15; ++k) colours.push_back(static_cast<uint16_t>(Next(state) & 0x7FFF));
  FitPalette bank = NewFitPalette(15, {});
  for (int k = 0; k < 15; ++k) SetPaletteColour(bank, k, colours[static_cast<size_t>(k)]);
  bank.count = 15;
  return bank;
}

// The error of every cell in every bank, drawn in full.
std::vector<std::vector<double>> FullErrors(const CellPixels& px,
                                            const std::vector<FitPalette>& banks,
                                            const ColourWeights& w) {
  std::vector<std::vector<double>> out(static_cast<size_t>(px.cells));
  for (int32_t c = 0; c < px.cells; ++c)
    for (const FitPalette& bank : banks) {
      double e = 0;
      for (int32_t i = px.start[static_cast<size_t>(c)]; i < px.start[static_cast<size_t>(c) + 1];
           ++i) {
        const auto k = static_cast<size_t>(i);
        e += NearestDistance(bank, w, px.red[k], px.green[k], px.blue[k]);
      }
      out[static_cast<size_t>(c)].push_back(e);
    }
  return out;
}

// Best and second best by error, the lower bank first on a tie.
void ExpectBestTwo(const std::vector<std::vector<double>>& full, const CellAssignment& a,
                   bool withSecond) {
  for (size_t c = 0; c < full.size(); ++c) {
    int32_t best = 0;
    for (int32_t b = 1; b < static_cast<int32_t>(full[c].size()); ++b)
      if (full[c][static_cast<size_t>(b)] < full[c][static_cast<size_t>(best)]) best = b;
    ASSERT_EQ(a.bank[c], best) << "cell " << c;
    EXPECT_EQ(a.error[c], full[c][static_cast<size_t>(best)]) << "cell " << c;
    if (!withSecond) continue;
    int32_t second = best == 0 ? 1 : 0;
    for (int32_t b = 0; b < static_cast<int32_t>(full[c].size()); ++b)
      if (b != best && full[c][static_cast<size_t>(b)] < full[c][static_cast<size_t>(second)])
        second = b;
    EXPECT_EQ(a.second[c], second) << "cell " << c;
    EXPECT_EQ(a.secondError[c], full[c][static_cast<size_t>(second)]) << "cell " << c;
  }
}

TEST(AssignCells, ChoosesAsDrawingEveryBankInFullWould) {
  const CellPixels px = RandomCells(200, 7);
  BankChoice choice;
  uint32_t state = 99;
  std::vector<FitPalette> banks;
  for (int b = 0; b < 12; ++b) banks.push_back(RandomBank(state));
  CellAssignment a;
  for (const int32_t threads : {1, 3}) {
    choice.threads = threads;
    // Fresh, then again with nothing changed (all known), then with the
    // second best asked for, then after two banks changed and one was added.
    AssignCells(px, banks, choice, a);
    ExpectBestTwo(FullErrors(px, banks, choice.weights), a, false);
    AssignCells(px, banks, choice, a);
    ExpectBestTwo(FullErrors(px, banks, choice.weights), a, false);
    AssignCells(px, banks, choice, a, true);
    ExpectBestTwo(FullErrors(px, banks, choice.weights), a, true);
    SetPaletteColour(banks[static_cast<size_t>(a.bank[0])], 3, 0x1234);
    banks[5] = RandomBank(state);
    banks.push_back(RandomBank(state));
    AssignCells(px, banks, choice, a, true);
    ExpectBestTwo(FullErrors(px, banks, choice.weights), a, true);
  }
}

}  // namespace
