#include "cells/build_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "cells/cell_extract.h"
#include "cells/cell_format.h"
#include "cells/cell_index.h"

namespace {

// The cell geometry setup derived, or false when it does not hold together
// (nothing may then be extracted or compared).
bool CellShapeOf(const Settings& settings, const RunState& state, CellShape& shape) {
  shape.cellWidth = settings.cellWidth;
  shape.cellHeight = settings.cellHeight;
  shape.cellRowBytes = state.cellRowBytes;
  shape.cellBytes = state.cellBytes;
  shape.fourBit = UsesFourBitCells(state.imageBits, settings.bankMode);
  if (shape.cellWidth < 1 || shape.cellHeight < 1 || shape.cellBytes < 1) return false;
  const int32_t rowBytes = shape.fourBit ? shape.cellWidth / 2 : shape.cellWidth;
  return shape.cellRowBytes == rowBytes &&
         static_cast<int64_t>(rowBytes) * shape.cellHeight == shape.cellBytes;
}

bool GeometryHolds(const Settings& s) {
  return s.regionX >= 0 && s.regionY >= 0 && s.regionWidth > 0 && s.regionHeight > 0 &&
         s.groupWidth >= s.cellWidth && s.groupHeight >= s.cellHeight &&
         s.groupWidth % s.cellWidth == 0 && s.groupHeight % s.cellHeight == 0 &&
         int64_t{s.regionX} + s.regionWidth <= std::numeric_limits<int32_t>::max() &&
         int64_t{s.regionY} + s.regionHeight <= std::numeric_limits<int32_t>::max();
}

int32_t Convert(const Settings& settings, RunState& state) {
  CellShape shape;
  if (!CellShapeOf(settings, state, shape) || !GeometryHolds(settings)) return -1;
  const int64_t cellBytes = shape.cellBytes;
  // Setup reserves room for every cell the run may add; the table's size
  // covers the cells it holds and grows within that room, never moving.
  const auto tableCells = static_cast<int64_t>(state.cellTable.capacity()) / cellBytes;
  if (state.cellCount < 0 ||
      state.cellCount * cellBytes > static_cast<int64_t>(state.cellTable.size()))
    return -1;

  std::vector<uint8_t> cellVariants(static_cast<size_t>(kVariantSlots * cellBytes));
  const bool search = !settings.noCompress;
  CellIndex index;
  AnswerMemo memo;
  if (search) BuildCellIndex(index, state.cellTable.data(), shape.cellBytes, state.cellCount);
  const PixelSource source = MakePixelSource(state.image, settings.bankMode);

  const int32_t entryBytes = LayoutEntryBytes(settings.layoutWide);
  const auto layoutSize = static_cast<int64_t>(state.layout.size());
  int64_t writePos = settings.layoutHeader ? LayoutHeaderBytes : 0;
  if (writePos > layoutSize) return -1;

  // 64-bit so that no edge or step can overflow.
  const int64_t right = int64_t{settings.regionX} + settings.regionWidth;
  const int64_t bottom = int64_t{settings.regionY} + settings.regionHeight;
  int64_t maxCellIndex = 0;

  // Groups row by row, each left to right; inside a group its cell rows top
  // to bottom, each left to right; cells starting past the region are skipped.
  for (int64_t groupY = settings.regionY; groupY < bottom; groupY += settings.groupHeight) {
    const int64_t groupBottom = std::min(bottom, groupY + settings.groupHeight);
    for (int64_t groupX = settings.regionX; groupX < right; groupX += settings.groupWidth) {
      const int64_t groupRight = std::min(right, groupX + settings.groupWidth);
      for (int64_t y = groupY; y < groupBottom; y += settings.cellHeight) {
        for (int64_t x = groupX; x < groupRight; x += settings.cellWidth) {
          const auto cx = static_cast<int32_t>(x);
          const auto cy = static_cast<int32_t>(y);
          // No clearing per position: ExtractCell writes every byte of slot 0,
          // each built flip its whole slot, and unbuilt slots are never read.
          ExtractCell(source, shape, cx, cy, cellVariants.data());
          CellMatch match;
          uint32_t hash = 0;
          const CellMatch* known =
              search ? LookUpAnswer(memo, index, cellVariants.data(), hash) : nullptr;
          if (known != nullptr) {
            match = *known;
          } else if (search) {
            MakeFlippedCopies(cellVariants.data(), shape, settings.flipMode);
            match = FindCell(index, cellVariants.data(), settings.flipMode);
          }
          if (!match.found) {
            if (settings.cellMode == CellMode::Reference) {
              char message[128];
              std::snprintf(message, sizeof message, "一致セルが存在しません。(%d,%d)\n", cx, cy);
              state.pendingMessage = message;
              return -2;
            }
            if (state.cellCount >= tableCells) return -1;  // setup sized the table too small
            const auto end = static_cast<size_t>((state.cellCount + 1) * cellBytes);
            if (state.cellTable.size() < end) state.cellTable.resize(end);  // within capacity
            std::memcpy(state.cellTable.data() + state.cellCount * cellBytes, cellVariants.data(),
                        static_cast<size_t>(cellBytes));
            match.cellIndex = state.cellCount++;
            match.flip = 0;
            match.found = true;
            if (search) AddToCellIndex(index, match.cellIndex);
          }
          if (search && known == nullptr)
            RememberAnswer(memo, index, cellVariants.data(), hash, match);

          const int64_t shown = int64_t{match.cellIndex} + settings.layoutOffset;
          if (shown > maxCellIndex) maxCellIndex = shown;
          if (writePos + entryBytes > layoutSize) return -1;  // setup sized the layout too small
          const int32_t value = LayoutEntryValue(settings.paletteBank, settings.layoutOffset,
                                                 match.flip, match.cellIndex);
          writePos += PutLayoutEntry(state.layout.data() + writePos, value, settings.layoutWide);
          // Held at the int32 top so that a huge offset still fails the 8-bit limits.
          state.maxCellIndex = static_cast<int32_t>(
              std::min<int64_t>(maxCellIndex, std::numeric_limits<int32_t>::max()));
        }
      }
    }
  }

  if (settings.layoutHeader)
    PutLayoutHeader(state.layout.data(), CellsAcross(settings.regionWidth, settings.cellWidth),
                    CellsAcross(settings.regionHeight, settings.cellHeight), settings.layoutHeader);
  if (writePos > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(writePos);
}

}  // namespace

int32_t BuildLayout(const Settings& settings, RunState& state) {
  state.pendingMessage.clear();
  state.maxCellIndex = 0;
  try {
    return Convert(settings, state);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
