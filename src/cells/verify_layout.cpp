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
  for (int32_t r = 0; r < shape.cellHeight; ++r) {
    const uint8_t* row = cell + int64_t{r} * shape.cellRowBytes;
    uint8_t* out = origin + r * stride;
    for (int32_t c = 0; c < shape.cellWidth; ++c) {
      if (shape.fourBit)
        out[c] = static_cast<uint8_t>(bankBase | ((row[c / 2] >> ((c & 1) * 4)) & 0x0F));
      else
        out[c] = row[c];
    }
  }
}

// The picture the layout should draw, cell by cell from the image.
std::vector<uint8_t> ExpectedPicture(const Settings& settings, const RunState& state,
                                     const RenderGeometry& g, const RenderResult& drawn) {
  CellShape shape;
  shape.cellWidth = g.cellWidth;
  shape.cellHeight = g.cellHeight;
  shape.cellRowBytes = state.cellRowBytes;
  shape.cellBytes = state.cellBytes;
  shape.fourBit = g.cellBits == 4;
  const PixelSource source = MakePixelSource(state.picture, settings.bankedCells);
  const auto runBank = static_cast<uint8_t>(shape.fourBit ? (settings.entryBank & 0x0F) << 4 : 0);
  std::vector<uint8_t> expected(drawn.pixels.size(), 0);
  std::vector<uint8_t> cell(static_cast<size_t>(state.cellBytes));
  const int64_t stride = drawn.width;
  for (int64_t cy = 0; cy < g.mapHeight; ++cy) {
    for (int64_t cx = 0; cx < g.mapWidth; ++cx) {
      const auto x = static_cast<int32_t>(settings.regionX + cx * g.cellWidth);
      const auto y = static_cast<int32_t>(settings.regionY + cy * g.cellHeight);
      ExtractCell(source, shape, x, y, cell.data());
      // Per-cell banks: the position's own bank, read as the conversion reads it.
      // --banks=group: the group's bank, which an empty cell takes too.
      const auto at = static_cast<size_t>(cy * g.mapWidth + cx);
      const uint8_t bankBase =
          at < state.positionBanks.size() ? static_cast<uint8_t>(state.positionBanks[at] << 4)
          : settings.bankOfEachCell
              ? static_cast<uint8_t>(ReadPositionBank(source, shape, x, y).bank << 4)
              : runBank;
      PutExpectedCell(cell.data(), shape, bankBase,
                      expected.data() + cy * g.cellHeight * stride + cx * g.cellWidth, stride);
    }
  }
  return expected;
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
  try {
    const RenderResult drawn = RenderLayout(std::span(state.cellTable).first(tableBytes),
                                            std::span(state.layout).first(layoutBytes), g);
    result.failure = drawn.failure;
    if (drawn.failure != RenderFailure::None) {
      result.matches = false;
      return result;
    }
    const std::vector<uint8_t> expected = ExpectedPicture(settings, state, g, drawn);
    const auto [at, drawnAt] =
        std::mismatch(expected.begin(), expected.end(), drawn.pixels.begin());
    if (at == expected.end()) return result;
    const int64_t offset = at - expected.begin();
    result.matches = false;
    result.x = static_cast<int32_t>(settings.regionX + offset % drawn.width);
    result.y = static_cast<int32_t>(settings.regionY + offset / drawn.width);
    result.expected = *at;
    result.drawn = *drawnAt;
  } catch (const std::bad_alloc&) {
    result.matches = false;
    result.failure = RenderFailure::OutOfMemory;
  }
  return result;
}
