// Fitting a truecolour picture to the hardware's colours: at depth 4 at most
// `maxBanks` banks of 15 colours (entry 0 of each transparent), every cell
// drawn in one bank; at depth 8 one palette of 255 colours. A picture that
// already fits (every cell within 15 colours whose sets pack into the banks,
// or within 255 colours) is taken as it is, each colour its 15-bit colour, in
// the banks and order the exact indexing gives it.
//
// Otherwise the colours are chosen to draw the picture best: the error is
// wR.dR^2 + wG.dG^2 + wB.dB^2 between the source's 8-bit components and the
// 15-bit colour as shown (each 5-bit value v widened to (v << 3) | (v >> 2)),
// with weights 3 : 4 : 2 by default: green counts most and blue least, as the
// eye sees them, without starving blue as 2 : 4 : 1 does. Colours are chosen on
// the 15-bit lattice itself. Banks grow by splitting the bank that draws worst,
// or start from cells grouped by mean colour when that draws better; then
// rounds move every cell to the bank that draws it with least error,
// retrain each bank on the pixels of its cells, replace weak colours and weak
// banks. The result depends on the picture and the request only: the thread
// count changes the time, never a byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/colour_reduction_report.h"

// What given banks do: Fixed (--palette-in) draws with them only, each cell in
// its best bank; Seeded (--palette-add) keeps their colours in their places,
// fills their free places and adds new banks up to `maxBanks`.
enum class GivenBanks { None, Fixed, Seeded };

struct ReductionRequest {
  int32_t width = 0;   // pixels: width x height values 0xAARRGGBB, top row first
  int32_t height = 0;  // (alpha below 128 is transparent)
  int32_t cellWidth = 8;
  int32_t cellHeight = 8;
  int32_t depth = 4;  // 4: banks of 15 colours; 8: one palette of 255
  int32_t maxBanks = 16;
  bool transparentGiven = false;   // pixels of this colour (as 15-bit) are transparent
  uint32_t transparentColour = 0;  // 0xRRGGBB
  DitherMode dither = DitherMode::None;
  GivenBanks givenUse = GivenBanks::None;
  // Each bank its 15-bit colours in their places after entry 0 (at most 15, or
  // 255 at depth 8, where only the first bank counts).
  std::vector<std::vector<uint16_t>> givenBanks;
  int32_t weightRed = 3;
  int32_t weightGreen = 4;
  int32_t weightBlue = 2;
  int32_t threads = 1;
};

struct ReductionResult {
  // The banks, 16 entries each (depth 8: one of 256), 15-bit colours (red in
  // bits 0-4, green 5-9, blue 10-14); entry 0 of every bank is the
  // transparent colour when one is given, else black; unused entries black.
  std::vector<uint16_t> palette;
  int32_t banks = 0;
  std::vector<int32_t> bankOfCell;  // cells row by row; a cell of no opaque pixel: 0
  // Each pixel's index, top row first: bank x 16 + entry (depth 8: the entry);
  // a transparent pixel is entry 0 of its cell's bank.
  std::vector<uint8_t> indices;
  bool reduced = false;         // false: the picture fitted and no colour changed
  int64_t changedPixels = 0;    // pixels drawn in another colour than their own 15-bit one
  double psnr = 0;              // dB over R, G, B on 8-bit values; infinite when exact
  double meanSquaredError = 0;  // per component, over the opaque pixels
  int32_t worstCell = -1;       // the cell of the largest squared error, -1 if none
  double worstCellError = 0;    // its mean squared error per component
  bool failed = false;          // a request this cannot serve (sizes, depth, no bank given)
};

// `pixels` holds request.width x request.height values.
ReductionResult ReduceColours(std::span<const uint32_t> pixels, const ReductionRequest& request);
