#include "cells/verify_layout.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "cells/cell_banks.h"
#include "cells/cell_extract.h"
#include "cells/cell_format.h"

namespace {

// One cell as the conversion read it, written as the pixels a drawing of
// that cell in the run's bank gives.
void PutExpectedCell(const uint8_t* cell, const CellShape& shape, uint8_t bankBase, uint8_t* origin,
                     int64_t stride) {
  // `stride` is the picture's row length and `cellRowBytes` the cell's, so the two pointers
  // advance by different steps: an 8-pixel row of a 4-bit cell takes 4 bytes in the cell and 8 in
  // the picture.
  for (int32_t r = 0; r < shape.cellHeight; ++r) {
    const uint8_t* row = cell + int64_t{r} * shape.cellRowBytes;
    uint8_t* out = origin + r * stride;
    for (int32_t c = 0; c < shape.cellWidth; ++c) {
      // Two pixels share a byte, the left one in the low nibble. A byte 0x52 gives 2 at even c
      // (shift 0) and 5 at odd c (shift 4); with a bankBase of 0x30 they are written as 0x32 and
      // 0x35. The 8-bit branch ignores bankBase, as the drawing ignores the entry's bank for such
      // cells.
      if (shape.fourBit)
        out[c] = static_cast<uint8_t>(bankBase | ((row[c / 2] >> ((c & 1) * 4)) & 0x0F));
      else
        out[c] = row[c];
    }
  }
}

// What the check carries from one band of cell rows to the next: the
// layout's drawing of the band and the picture's cells in it, each one pixel
// row after another as the whole drawing would hold them, so that the first
// difference is the one a whole drawing shows, for a band's memory.
struct BandCheck {
  RenderGeometry g;
  CellShape shape;
  PixelSource source;
  uint8_t runBank = 0;
  // --banks=group: each position's bank, which an empty cell takes too.
  const std::vector<int8_t>* positionBanks = nullptr;
  int64_t width = 0;  // pixels of a band row
  std::vector<uint8_t> drawn;
  std::vector<uint8_t> expected;
  std::vector<uint8_t> cell;
};

BandCheck StartBands(const Settings& settings, const RunState& state, const RenderGeometry& g,
                     int32_t width) {
  BandCheck b;
  b.g = g;
  b.shape.cellWidth = g.cellWidth;
  b.shape.cellHeight = g.cellHeight;
  b.shape.cellRowBytes = state.cellRowBytes;
  b.shape.cellBytes = state.cellBytes;
  b.shape.fourBit = g.cellBits == 4;
  b.source = MakePixelSource(state.picture, settings.bankedCells);
  b.runBank = static_cast<uint8_t>(b.shape.fourBit ? (settings.entryBank & 0x0F) << 4 : 0);
  b.positionBanks = &state.positionBanks;
  b.width = width;
  const auto bandBytes = static_cast<size_t>(b.width * g.cellHeight);
  b.drawn.assign(bandBytes, 0);
  b.expected.assign(bandBytes, 0);
  b.cell.assign(static_cast<size_t>(state.cellBytes), 0);
  return b;
}

// The cells of map row `cy` as the picture holds them.
void PutExpectedBand(const Settings& settings, BandCheck& b, int64_t cy) {
  for (int64_t cx = 0; cx < b.g.mapWidth; ++cx) {
    const auto x = static_cast<int32_t>(settings.regionX + cx * b.g.cellWidth);
    const auto y = static_cast<int32_t>(settings.regionY + cy * b.g.cellHeight);
    ExtractCell(b.source, b.shape, x, y, b.cell.data());
    // Per-cell banks: the position's own bank, read as the conversion reads it.
    // --banks=group: the group's bank, which an empty cell takes too.
    const auto at = static_cast<size_t>(cy * b.g.mapWidth + cx);
    const uint8_t bankBase =
        at < b.positionBanks->size() ? static_cast<uint8_t>((*b.positionBanks)[at] << 4)
        : settings.bankOfEachCell
            ? static_cast<uint8_t>(ReadPositionBank(b.source, b.shape, x, y).bank << 4)
            : b.runBank;
    PutExpectedCell(b.cell.data(), b.shape, bankBase, b.expected.data() + cx * b.g.cellWidth,
                    b.width);
  }
}

// Band by band, top to bottom; the first differing pixel row by row.
void CompareBands(const Settings& settings, std::span<const uint8_t> cells,
                  std::span<const uint8_t> layout, BandCheck& b, VerifyResult& result) {
  for (int32_t cy = 0; cy < b.g.mapHeight; ++cy) {
    DrawLayoutRows(cells, layout, b.g, cy, cy + 1, RenderTarget{b.drawn.data(), b.width});
    PutExpectedBand(settings, b, cy);
    const auto [at, drawnAt] = std::mismatch(b.expected.begin(), b.expected.end(), b.drawn.begin());
    if (at == b.expected.end()) continue;
    const int64_t offset = at - b.expected.begin();
    result.matches = false;
    result.x = static_cast<int32_t>(settings.regionX + offset % b.width);
    result.y =
        static_cast<int32_t>(settings.regionY + int64_t{cy} * b.g.cellHeight + offset / b.width);
    result.expected = *at;
    result.drawn = *drawnAt;
    return;
  }
}

}  // namespace

VerifyResult VerifyConversion(const Settings& settings, const RunState& state,
                              int32_t layoutLength) {
  VerifyResult result;
  // Past the index bits the cell number runs into the flip and bank bits
  // (16-bit) or is cut (8-bit): every pixel drawn from there on is suspect.
  const int64_t indexLimit = settings.layoutWide ? 1024 : 256;
  if (state.cellCount > 0 && state.maxCellIndex >= indexLimit) {
    result.matches = false;
    result.cellPastEntries =
        static_cast<int32_t>(state.maxCellIndex - int64_t{settings.layoutOffset});
    result.cellsHeld = std::max<int64_t>(0, indexLimit - settings.layoutOffset);
    return result;
  }
  const RenderGeometry g = MakeRenderGeometry(settings, state);
  const auto tableBytes = static_cast<size_t>(int64_t{state.cellCount} * state.cellBytes);
  const auto layoutBytes = static_cast<size_t>(std::max(layoutLength, 0));
  if (state.cellBytes < 1 || tableBytes > state.cellTable.size() ||
      layoutBytes > state.layout.size()) {
    result.matches = false;
    result.failure = RenderFailure::BadGeometry;
    return result;
  }
  const std::span<const uint8_t> cells = std::span(state.cellTable).first(tableBytes);
  const std::span<const uint8_t> layout = std::span(state.layout).first(layoutBytes);
  RenderResult sizes;
  result.failure = CheckRenderSizes(layout, g, sizes);
  if (result.failure != RenderFailure::None) {
    result.matches = false;
    return result;
  }
  try {
    BandCheck bands = StartBands(settings, state, g, sizes.width);
    CompareBands(settings, cells, layout, bands, result);
  } catch (const std::bad_alloc&) {
    result.matches = false;
    result.failure = RenderFailure::OutOfMemory;
  }
  return result;
}
