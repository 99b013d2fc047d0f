/*
 * Turns the chosen banks and the bank of each cell into one index per pixel, and compares a
 * finished result with the picture. DrawReduced builds a Drawer, which holds the banks in the form
 * the nearest-colour search takes, and passes it to one of two loops that write the indices. Entry
 * 0 of a bank is left to transparent pixels, so a colour's place in its bank is shifted up by one.
 * MeasureReduction reads the palette and indices of the result, so both must be filled before it
 * runs.
 */
#include "cells/colour_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "cells/colour_fitting.h"
#include "core/numbers.h"

namespace {

// No real colour can equal this mark, since 15-bit colours end at 0x7FFF.
constexpr uint16_t kTransparent = 0xFFFF;

// The 8 x 8 Bayer threshold, 0 ... 63: each level of the recursion is the
// 2 x 2 matrix (0 2 / 3 1), the finest level weighing most.
int32_t Bayer8(int32_t x, int32_t y) {
  // The lowest bit of x and y is shifted up by 4, the highest by 0. For x = 1, y = 2: bit 0 gives
  // 2 << 4 = 32, bit 1 gives 3 << 2 = 12, bit 2 gives 0, so the threshold is 44.
  int32_t v = 0;
  for (int32_t bit = 0; bit < 3; ++bit)
    v += (2 * ((x ^ y) >> bit & 1) + (y >> bit & 1)) << (2 * (2 - bit));
  return v;
}

// How far apart a bank's colours typically are, per component: the median
// distance of a colour to its nearest other, over the square root of 3.
float Spread(const FitPalette& p) {
  std::vector<float> nearest;
  for (int32_t i = 0; i < p.count; ++i) {
    float best = std::numeric_limits<float>::max();
    for (int32_t j = 0; j < p.count; ++j) {
      if (j == i) continue;
      const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
      const float dr = p.red[a] - p.red[b], dg = p.green[a] - p.green[b],
                  db = p.blue[a] - p.blue[b];
      best = std::min(best, std::sqrt(dr * dr + dg * dg + db * db));
    }
    // A lone colour has no neighbour, and its `best` would still be the largest float.
    if (p.count > 1) nearest.push_back(best);
  }
  if (nearest.empty()) return 0;
  // With an even number of distances this takes the upper of the two middle ones.
  std::nth_element(nearest.begin(), nearest.begin() + nearest.size() / 2, nearest.end());
  return nearest[nearest.size() / 2] / std::sqrt(3.0F);
}

// `banks` and `spread` run in parallel, one spread for each bank; `entries` is the step in index
// from one bank to the next, entry 0 included.
struct Drawer {
  std::vector<FitPalette> banks;
  std::vector<float> spread;
  ColourWeights weights;
  int32_t entries = 16;
  int32_t columns = 0;
};

Drawer MakeDrawer(const ReducedDrawing& d) {
  Drawer out;
  const ReductionRequest& r = d.request;
  const int32_t capacity = r.depth == 8 ? 255 : 15;
  for (const std::vector<uint16_t>& colours : d.banks) {
    out.banks.push_back(NewFitPalette(capacity, colours));
    out.spread.push_back(Spread(out.banks.back()));
  }
  // A request may end with no banks at all; one empty bank keeps `banks` from being empty, and the
  // resize below gives it a spread of 0.
  if (out.banks.empty()) out.banks.push_back(NewFitPalette(capacity, {}));
  out.spread.resize(out.banks.size(), 0);
  out.weights.red = static_cast<float>(r.weightRed);
  out.weights.green = static_cast<float>(r.weightGreen);
  out.weights.blue = static_cast<float>(r.weightBlue);
  out.entries = r.depth == 8 ? 256 : 16;
  out.columns = static_cast<int32_t>(CeilDiv(r.width, r.cellWidth));
  return out;
}

int32_t BankAt(const ReducedDrawing& d, const Drawer& w, int32_t x, int32_t y) {
  // Whole divisions taken left to right: with 8 x 8 cells and 4 columns, pixel (17, 9) lies in
  // cell 9 / 8 * 4 + 17 / 8 = 6.
  const int32_t cell = y / d.request.cellHeight * w.columns + x / d.request.cellWidth;
  return d.bankOfCell[static_cast<std::size_t>(cell)];
}

void DrawPlainOrOrdered(const ReducedDrawing& d, const Drawer& w, std::vector<uint8_t>& indices) {
  const ReductionRequest& r = d.request;
  const bool ordered = r.dither == DitherMode::Ordered;
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x) {
      // The product is taken in 64 bits, so a large picture does not overflow int32_t.
      const auto at = static_cast<std::size_t>(int64_t{y} * r.width + x);
      const int32_t bank = BankAt(d, w, x, y);
      int32_t entry = 0;
      if (d.ownColour[at] != kTransparent) {
        // The offset runs from -0.492 to +0.492 of the bank's spread and is the same for all three
        // components, so it shifts brightness and not hue. The half added to the threshold centres
        // the range on 0.
        const float o = ordered
                            ? ((static_cast<float>(Bayer8(x & 7, y & 7)) + 0.5F) / 64.0F - 0.5F) *
                                  w.spread[static_cast<std::size_t>(bank)]
                            : 0.0F;
        const uint32_t p = d.pixels[at];
        float distance = 0;
        entry = 1 + NearestPlace(w.banks[static_cast<std::size_t>(bank)], w.weights,
                                 static_cast<float>(p >> 16 & 255) + o,
                                 static_cast<float>(p >> 8 & 255) + o,
                                 static_cast<float>(p & 255) + o, distance);
      }
      // At depth 4, bank 2 and entry 5 give 37. At depth 8 the step is 256, which the cast to 8
      // bits drops, leaving the entry.
      indices[at] = static_cast<uint8_t>(bank * w.entries + entry);
    }
}

// Floyd-Steinberg in reading order: each pixel, with the error carried to it,
// drawn by the nearest colour of its own cell's bank.
void DrawDiffused(const ReducedDrawing& d, const Drawer& w, std::vector<uint8_t>& indices) {
  const ReductionRequest& r = d.request;
  // One spare pixel at each end takes the error pushed past the left and right edges, so the loop
  // needs no edge tests.
  const auto span = static_cast<std::size_t>(r.width) + 2;
  std::vector<float> now(3 * span, 0.0F), next(3 * span, 0.0F);
  for (int32_t y = 0; y < r.height; ++y) {
    // What the row above left in `next` becomes this row's `now`; the old row is then cleared to
    // collect errors for the row below.
    std::swap(now, next);
    std::fill(next.begin(), next.end(), 0.0F);
    for (int32_t x = 0; x < r.width; ++x) {
      const auto at = static_cast<std::size_t>(int64_t{y} * r.width + x);
      const int32_t bank = BankAt(d, w, x, y);
      if (d.ownColour[at] == kTransparent) {
        indices[at] = static_cast<uint8_t>(bank * w.entries);
        // The error carried to a transparent pixel is dropped here, not passed on.
        continue;
      }
      const FitPalette& p = w.banks[static_cast<std::size_t>(bank)];
      const auto e = 3 * (static_cast<std::size_t>(x) + 1);
      float v[3];
      // Clamping before the search also limits the error taken from `v` below, so error cannot
      // pile up where the bank has no colour near enough.
      for (int32_t ch = 0; ch < 3; ++ch)
        v[ch] = std::clamp(static_cast<float>(d.pixels[at] >> (16 - 8 * ch) & 255) +
                               now[e + static_cast<std::size_t>(ch)],
                           0.0F, 255.0F);
      float distance = 0;
      const int32_t place = NearestPlace(p, w.weights, v[0], v[1], v[2], distance);
      indices[at] = static_cast<uint8_t>(bank * w.entries + 1 + place);
      const auto k = static_cast<std::size_t>(place);
      const float err[3] = {v[0] - p.red[k], v[1] - p.green[k], v[2] - p.blue[k]};
      for (std::size_t ch = 0; ch < 3; ++ch) {
        // The four shares add up to 1: an error of 16 sends 7 right, 3 below left, 5 below and 1
        // below right. They may cross into a cell with another bank, which then draws them with
        // its own colours.
        now[e + 3 + ch] += err[ch] * 7.0F / 16.0F;
        next[e - 3 + ch] += err[ch] * 3.0F / 16.0F;
        next[e + ch] += err[ch] * 5.0F / 16.0F;
        next[e + 3 + ch] += err[ch] * 1.0F / 16.0F;
      }
    }
  }
}

}  // namespace

void DrawReduced(const ReducedDrawing& d, std::vector<uint8_t>& indices) {
  indices.assign(d.pixels.size(), 0);
  const Drawer w = MakeDrawer(d);
  if (d.request.dither == DitherMode::Diffusion) {
    DrawDiffused(d, w, indices);
  } else {
    DrawPlainOrOrdered(d, w, indices);
  }
}

void MeasureReduction(const ReductionRequest& r, std::span<const uint32_t> pixels,
                      const std::vector<uint16_t>& ownColour, ReductionResult& out) {
  const int32_t columns = static_cast<int32_t>(CeilDiv(r.width, r.cellWidth));
  const std::size_t cells =
      static_cast<std::size_t>(columns) * static_cast<std::size_t>(CeilDiv(r.height, r.cellHeight));
  std::vector<double> cellError(cells, 0.0);
  std::vector<int64_t> cellPixels(cells, 0);
  double total = 0;
  int64_t opaque = 0;
  out.changedPixels = 0;
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x) {
      const auto at = static_cast<std::size_t>(int64_t{y} * r.width + x);
      if (ownColour[at] == kTransparent) continue;
      // The comparison uses the colour the index really selects in the finished palette, not the
      // one the drawing loop aimed at.
      const uint16_t c = out.palette[out.indices[at]];
      const uint32_t p = pixels[at];
      double e = 0;
      for (int32_t ch = 0; ch < 3; ++ch) {
        // Channel 0 is blue: the low byte of the pixel but the top five bits of the 15-bit colour,
        // hence the opposite shifts. The request's colour weights play no part here.
        const double d = static_cast<double>(p >> (8 * ch) & 255) - Widen5(c >> (10 - 5 * ch) & 31);
        e += d * d;
      }
      const auto cell = static_cast<std::size_t>(y / r.cellHeight * columns + x / r.cellWidth);
      cellError[cell] += e;
      ++cellPixels[cell];
      total += e;
      ++opaque;
      // Counted against the pixel's own 15-bit colour, so the loss of going from 8 to 5 bits alone
      // is no change.
      if (c != ownColour[at]) ++out.changedPixels;
    }
  out.meanSquaredError = opaque > 0 ? total / (3.0 * static_cast<double>(opaque)) : 0;
  // A mean squared error of 65.025 gives 10 * log10(1000) = 30 dB; an error of 0, also that of a
  // picture with no opaque pixel, gives infinity.
  out.psnr = out.meanSquaredError > 0 ? 10.0 * std::log10(255.0 * 255.0 / out.meanSquaredError)
                                      : std::numeric_limits<double>::infinity();
  out.worstCell = -1;
  out.worstCellError = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    if (cellPixels[c] == 0) continue;
    const double mse = cellError[c] / (3.0 * static_cast<double>(cellPixels[c]));
    // The test for -1 lets the first cell with opaque pixels in even at error 0; on a tie the
    // earlier cell stays. The result is -1 only when no cell has an opaque pixel.
    if (out.worstCell < 0 || mse > out.worstCellError) {
      out.worstCell = static_cast<int32_t>(c);
      out.worstCellError = mse;
    }
  }
}
