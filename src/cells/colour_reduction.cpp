/*
 * Turns a picture of 32-bit pixels into banks of 15-bit colours, a bank for each cell and an index
 * for each pixel. A request is checked first, then the pixels are read once into a Source that
 * both ways of working share. If the cells' own colours fit the banks, those banks are written and
 * every pixel is looked up by its exact colour. Otherwise the opaque pixels are grouped by cell,
 * banks are chosen for them, put in written order and drawn with. On both ways the palette and the
 * bank of each cell must be in the result before pixels are drawn, and measuring comes last.
 */
#include "cells/colour_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "cells/bank_packing.h"
#include "cells/colour_banks.h"
#include "cells/colour_drawing.h"
#include "cells/palette_seeding.h"
#include "core/numbers.h"
#include "output/palette_output.h"

namespace {

// Also stands for "no transparent colour given", so that comparing a pixel's colour with it then
// never matches.
constexpr uint16_t kTransparent = 0xFFFF;  // no 15-bit colour has bit 15 set

// The picture as the request reads it: each pixel's own 15-bit colour or
// kTransparent, and the grid of cells.
struct Source {
  // A view of the caller's pixels, not a copy: they must outlive the Source.
  std::span<const uint32_t> pixels;
  // One entry per pixel, at the same position as in pixels.
  std::vector<uint16_t> colour;
  int32_t columns = 0;
  int32_t rows = 0;
};

bool Serves(std::span<const uint32_t> pixels, const ReductionRequest& r) {
  if (r.width <= 0 || r.height <= 0 || r.cellWidth <= 0 || r.cellHeight <= 0) return false;
  // The product is taken in 64 bits: 65536 x 65536 would overflow an int32_t.
  if (static_cast<int64_t>(pixels.size()) != int64_t{r.width} * r.height) return false;
  if (r.depth != 4 && r.depth != 8) return false;
  // Sixteen banks are the most an 8-bit index can reach: bank 15, entry 15 is 15 * 16 + 15 = 255.
  if (r.depth == 4 && (r.maxBanks < 1 || r.maxBanks > 16)) return false;
  if (r.givenUse == GivenBanks::Fixed && r.givenBanks.empty()) return false;
  const std::size_t places = r.depth == 8 ? 255 : 15;
  // At depth 8 surplus given banks are accepted here, and ChoiceFor cuts them down to the first.
  if (r.givenUse != GivenBanks::None && r.depth == 4 &&
      r.givenBanks.size() > static_cast<std::size_t>(r.maxBanks))
    return false;
  // Refusing values above 0x7FFF also keeps kTransparent from ever being a bank's colour.
  for (const std::vector<uint16_t>& bank : r.givenBanks)
    if (bank.size() > places ||
        std::any_of(bank.begin(), bank.end(), [](uint16_t c) { return c > 0x7FFF; }))
      return false;
  return true;
}

uint16_t TransparentColour15(const ReductionRequest& r) {
  if (!r.transparentGiven) return kTransparent;
  return Color15Of(static_cast<uint8_t>(r.transparentColour >> 16),
                   static_cast<uint8_t>(r.transparentColour >> 8),
                   static_cast<uint8_t>(r.transparentColour));
}

Source ReadSource(std::span<const uint32_t> pixels, const ReductionRequest& r) {
  Source s;
  s.pixels = pixels;
  s.columns = static_cast<int32_t>(CeilDiv(r.width, r.cellWidth));
  s.rows = static_cast<int32_t>(CeilDiv(r.height, r.cellHeight));
  const uint16_t transparent = TransparentColour15(r);
  s.colour.reserve(pixels.size());
  for (const uint32_t p : pixels) {
    const uint16_t c = Color15Of(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                 static_cast<uint8_t>(p));
    // The given colour is compared after reduction to 15 bits, so every 24-bit colour that reduces
    // to the same value is transparent too.
    s.colour.push_back((p >> 24) < 128 || c == transparent ? kTransparent : c);
  }
  return s;
}

// Calls f(x, y) for the pixels of cell c, row by row.
template <typename F>
void ForCellPixels(const Source& s, const ReductionRequest& r, int32_t c, F f) {
  // With 4 columns of 8 x 8 cells, cell 6 starts at x = 6 % 4 * 8 = 16 and y = 6 / 4 * 8 = 8.
  const int32_t x0 = c % s.columns * r.cellWidth;
  const int32_t y0 = c / s.columns * r.cellHeight;
  // The grid is rounded up, so cells at the right and bottom edges may be cut short by the
  // picture's size.
  for (int32_t y = y0; y < std::min(r.height, y0 + r.cellHeight); ++y)
    for (int32_t x = x0; x < std::min(r.width, x0 + r.cellWidth); ++x) f(x, y);
}

// The banks as the palette holds them, and each pixel's entry.
void PutBanks(const std::vector<std::vector<uint16_t>>& banks, const ReductionRequest& r,
              ReductionResult& out) {
  const std::size_t entries = r.depth == 8 ? 256 : 16;
  // A picture with no opaque pixel may need no bank, yet its indices still point at entry 0 of
  // bank 0, so one bank is always written.
  const std::size_t count = std::max<std::size_t>(1, banks.size());
  out.palette.assign(count * entries, 0);
  const uint16_t transparent = TransparentColour15(r);
  for (std::size_t b = 0; b < count; ++b) {
    if (transparent != kTransparent) out.palette[b * entries] = transparent;
    if (b >= banks.size()) continue;
    for (std::size_t i = 0; i < banks[b].size(); ++i)
      out.palette[b * entries + 1 + i] = banks[b][i];
  }
  out.banks = static_cast<int32_t>(count);
}

// The pixels of each cell as the entry of their own colour in the cell's bank.
void DrawExactly(const Source& s, const ReductionRequest& r, ReductionResult& out) {
  const int32_t entries = r.depth == 8 ? 256 : 16;
  out.indices.assign(s.colour.size(), 0);
  for (int32_t c = 0; c < s.columns * s.rows; ++c) {
    const int32_t bank = out.bankOfCell[static_cast<std::size_t>(c)];
    const uint16_t* first = &out.palette[static_cast<std::size_t>(bank * entries)];
    ForCellPixels(s, r, c, [&](int32_t x, int32_t y) {
      const auto at = static_cast<std::size_t>(int64_t{y} * r.width + x);
      if (s.colour[at] == kTransparent) {
        out.indices[at] = static_cast<uint8_t>(bank * entries);
        return;
      }
      // The search starts at entry 1, since entry 0 may hold the same value, such as black, and
      // would make an opaque pixel transparent. It relies on the cell's bank holding the colour.
      // Place 5 in bank 2 at depth 4 gives 2 * 16 + 5 = 37.
      const auto place = std::find(first + 1, first + entries, s.colour[at]) - first;
      out.indices[at] = static_cast<uint8_t>(bank * entries + place);
    });
  }
}

std::vector<ColourSet> CellSets(const Source& s, const ReductionRequest& r) {
  std::vector<ColourSet> sets(static_cast<std::size_t>(s.columns * s.rows));
  for (int32_t c = 0; c < s.columns * s.rows; ++c) {
    ColourSet& set = sets[static_cast<std::size_t>(c)];
    ForCellPixels(s, r, c, [&](int32_t x, int32_t y) {
      const uint16_t colour = s.colour[static_cast<std::size_t>(int64_t{y} * r.width + x)];
      if (colour != kTransparent) set.push_back(colour);
    });
    // Sorting first brings equal colours together, as unique drops only neighbours. A cell without
    // opaque pixels keeps an empty set.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
  }
  return sets;
}

// The banks of a picture that fits as it is, as the exact indexing packs or
// places them; false when it does not fit.
bool FitBanks(const Source& s, const ReductionRequest& r, std::vector<ColourSet>& banks,
              std::vector<int32_t>& bankOfCell) {
  std::vector<ColourSet> sets = CellSets(s, r);
  const bool one = r.depth == 8;
  // With a single palette the cells no longer matter, so their sets are merged into one and judged
  // against 255 places.
  if (one) {
    ColourSet all;
    for (const ColourSet& set : sets) all.insert(all.end(), set.begin(), set.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    sets.assign(1, all);
  }
  const std::size_t capacity = one ? 255 : 15;
  // One set too large for a bank settles it before any packing is tried. The outputs are written
  // only on success, so a false return leaves them as they were.
  for (const ColourSet& set : sets)
    if (set.size() > capacity) return false;
  const int32_t maxBanks = one ? 1 : r.maxBanks;
  if (r.givenUse != GivenBanks::None) {
    const GivenBankPlacing placing =
        PlaceInGivenBanks(sets, r.givenBanks, r.givenUse == GivenBanks::Fixed,
                          static_cast<int32_t>(capacity), maxBanks);
    if (!placing.placed) return false;
    banks = placing.banks;
    // The placing knows only the one merged set at depth 8, so the list with an entry per cell is
    // made here.
    bankOfCell = one ? std::vector<int32_t>(static_cast<std::size_t>(s.columns * s.rows), 0)
                     : placing.bankOfSet;
    return true;
  }
  if (one) {
    std::sort(sets[0].begin(), sets[0].end(), ComesBeforeInBank);
    banks = sets;
    bankOfCell.assign(static_cast<std::size_t>(s.columns * s.rows), 0);
    return true;
  }
  const BankPacking packing = PackColourSets(sets, 15, maxBanks);
  if (!packing.fits) return false;
  banks = packing.banks;
  bankOfCell = packing.bankOfSet;
  return true;
}

// Lays the opaque pixels out cell after cell: those of cell c lie from start[c] up to start[c +
// 1]. Cells with 64, 0 and 10 opaque pixels give start 0, 64, 64, 74. The components are the
// source's full 8 bits, so the error is measured against the picture itself and not its 15-bit
// rounding.
CellPixels GroupByCell(const Source& s, const ReductionRequest& r) {
  CellPixels px;
  px.cells = s.columns * s.rows;
  px.start.push_back(0);
  for (int32_t c = 0; c < px.cells; ++c) {
    ForCellPixels(s, r, c, [&](int32_t x, int32_t y) {
      const auto at = static_cast<std::size_t>(int64_t{y} * r.width + x);
      if (s.colour[at] == kTransparent) return;
      const uint32_t p = s.pixels[at];
      px.red.push_back(static_cast<float>(p >> 16 & 255));
      px.green.push_back(static_cast<float>(p >> 8 & 255));
      px.blue.push_back(static_cast<float>(p & 255));
      // Keeps the way back from the grouped order to the pixel's position in the picture.
      px.at.push_back(static_cast<int32_t>(at));
    });
    px.start.push_back(static_cast<int32_t>(px.at.size()));
  }
  return px;
}

// The colours of a chosen bank as written: the given places as they are,
// then the others once each in the canonical order.
std::vector<uint16_t> BankColours(const FitPalette& bank) {
  // Given places are copied with any duplicates, because removing one would shift the entries
  // after it.
  std::vector<uint16_t> given(bank.colour.begin(), bank.colour.begin() + bank.fixed);
  std::vector<uint16_t> rest;
  for (int32_t k = bank.fixed; k < bank.count; ++k) {
    const uint16_t c = bank.colour[static_cast<std::size_t>(k)];
    // A chosen colour equal to a given one would only take up a second entry.
    if (std::find(given.begin(), given.end(), c) == given.end()) rest.push_back(c);
  }
  std::sort(rest.begin(), rest.end(), ComesBeforeInBank);
  rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
  given.insert(given.end(), rest.begin(), rest.end());
  return given;
}

// The banks in their written order, given ones first, the others by first
// use; every cell's bank renumbered so.
std::vector<std::vector<uint16_t>> OrderBanks(const std::vector<FitPalette>& banks, int32_t given,
                                              const CellPixels& px, CellAssignment& a) {
  std::vector<int32_t> newIndex(banks.size(), -1);
  std::vector<std::vector<uint16_t>> out;
  // Gives a bank the next free number the first time it is asked for and does nothing after that.
  // With one given bank and cells using banks 2, 0, 3 in turn, bank 0 stays 0, 2 becomes 1, 3
  // becomes 2, and an unused bank 1 is left out.
  auto take = [&](int32_t b) {
    if (newIndex[static_cast<std::size_t>(b)] >= 0) return;
    newIndex[static_cast<std::size_t>(b)] = static_cast<int32_t>(out.size());
    out.push_back(BankColours(banks[static_cast<std::size_t>(b)]));
  };
  // Given banks are taken even when no cell uses them, so they keep their numbers.
  for (int32_t b = 0; b < given; ++b) take(b);
  for (int32_t c = 0; c < px.cells; ++c)
    if (px.start[static_cast<std::size_t>(c)] < px.start[static_cast<std::size_t>(c) + 1])
      take(a.bank[static_cast<std::size_t>(c)]);
  for (std::size_t c = 0; c < a.bank.size(); ++c) {
    const int32_t b = newIndex[static_cast<std::size_t>(a.bank[c])];
    // A bank still at -1 was held only by cells without opaque pixels; they go to bank 0, whose
    // entry 0 serves them as well.
    a.bank[c] = b < 0 ? 0 : b;
  }
  return out;
}

BankChoice ChoiceFor(const ReductionRequest& r) {
  BankChoice choice;
  const bool one = r.depth == 8;
  choice.capacity = one ? 255 : 15;
  choice.maxBanks = one ? 1 : r.maxBanks;
  choice.givenBanks =
      r.givenUse == GivenBanks::None
          ? 0
          : std::min<int32_t>(static_cast<int32_t>(r.givenBanks.size()), choice.maxBanks);
  // Fixed neither trains the given banks nor adds any, Seeded does both, and None has only new
  // banks to grow.
  choice.trainGiven = r.givenUse == GivenBanks::Seeded;
  choice.growBanks = r.givenUse != GivenBanks::Fixed;
  choice.threads = std::max(1, r.threads);
  choice.weights.red = static_cast<float>(r.weightRed);
  choice.weights.green = static_cast<float>(r.weightGreen);
  choice.weights.blue = static_cast<float>(r.weightBlue);
  return choice;
}

}  // namespace

ReductionResult ReduceColours(std::span<const uint32_t> pixels, const ReductionRequest& r) {
  ReductionResult out;
  if (!Serves(pixels, r)) {
    out.failed = true;
    return out;
  }
  const Source s = ReadSource(pixels, r);
  std::vector<ColourSet> exact;
  if (FitBanks(s, r, exact, out.bankOfCell)) {
    PutBanks(exact, r, out);
    DrawExactly(s, r, out);
    MeasureReduction(r, pixels, s.colour, out);
    return out;
  }
  const CellPixels px = GroupByCell(s, r);
  const BankChoice choice = ChoiceFor(r);
  std::vector<FitPalette> banks;
  // The given banks go in first, so their positions are 0 up to givenBanks - 1, which OrderBanks
  // counts on.
  for (int32_t b = 0; b < choice.givenBanks; ++b)
    banks.push_back(NewFitPalette(choice.capacity, r.givenBanks[static_cast<std::size_t>(b)]));
  CellAssignment a;
  ChooseBanks(px, choice, banks, a);
  // OrderBanks also renumbers a.bank, so the cells' banks may be copied to the result only after
  // it.
  const std::vector<std::vector<uint16_t>> chosen = OrderBanks(banks, choice.givenBanks, px, a);
  PutBanks(chosen, r, out);
  out.bankOfCell = a.bank;
  out.reduced = true;
  DrawReduced(ReducedDrawing{r, pixels, s.colour, chosen, out.bankOfCell}, out.indices);
  MeasureReduction(r, pixels, s.colour, out);
  return out;
}
