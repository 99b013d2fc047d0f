/*
 * Draws a map of cells as 8-bit pixels: each layout entry names a cell of the table, its flips and
 * its colour bank. RenderLayout checks the sizes, makes the buffer and draws the whole map by
 * walking the entries in order, while DrawLayoutRows draws a band of cell rows by computing where
 * each entry lies. Neither drawing routine checks the layout's length, so CheckRenderSizes must
 * have passed first. The remaining functions work out the geometry beforehand, from the settings,
 * the layout's header, or the evidence for 4-bit cells in the data.
 */
#include "cells/render_layout.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cells/cell_format.h"
#include "core/bytes.h"
#include "output/platform.h"

namespace {

// Two pixels share a byte at 4 bits, so the width must be even there, which GeometryHolds demands.
int64_t CellRowBytesOf(const RenderGeometry& g) {
  return g.cellBits == 4 ? g.cellWidth / 2 : g.cellWidth;
}

// The order matters: the sides are known to be at least 1 before they divide, so no remainder is
// taken by zero. Groups must be whole cells, which lets the drawing count them in cells.
bool GeometryHolds(const RenderGeometry& g) {
  return g.cellWidth >= 1 && g.cellHeight >= 1 && g.mapWidth >= 1 && g.mapHeight >= 1 &&
         g.groupWidth >= g.cellWidth && g.groupHeight >= g.cellHeight &&
         g.groupWidth % g.cellWidth == 0 && g.groupHeight % g.cellHeight == 0 &&
         (g.entryBits == 8 || g.entryBits == 16) && (g.cellBits == 8 || g.cellBits == 4) &&
         (g.cellBits == 8 || g.cellWidth % 2 == 0);
}

// The eight bytes in reverse order, whatever the machine's byte order;
// compilers make this one byte-swap instruction.
uint64_t ReverseEightBytes(uint64_t v) {
  // Neighbouring bytes swap first, then pairs, then halves: 0x0102030405060708 becomes
  // 0x0201040306050807, then 0x0403020108070605, then 0x0807060504030201.
  v = ((v & 0x00FF00FF00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFu);
  v = ((v & 0x0000FFFF0000FFFFu) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFu);
  return (v << 32) | (v >> 32);
}

// Eight pixels in their row's order, mirrored as one 8-byte move.
void PutEightPixels(const uint8_t* pixels, bool mirrored, uint8_t* out) {
  uint64_t v = 0;
  // Copied through memcpy because neither pointer need be aligned to 8 bytes.
  std::memcpy(&v, pixels, 8);
  if (mirrored) v = ReverseEightBytes(v);
  std::memcpy(out, &v, 8);
}

// A 4-bit row holds the left pixel of each pair in bits 0-3.
void DrawFourBitRow(const uint8_t* row, int32_t width, uint8_t bankBase, bool mirrored,
                    uint8_t* out) {
  if (width == 8) {  // the usual cell: no per-pixel mirroring
    uint8_t pixels[8];
    for (int32_t i = 0; i < 4; ++i) {
      // With bankBase 0x30 the byte 0xA5 gives 0x35, then 0x3A. Pixel 0 becomes 0x30, so it stays
      // entry 0 of its own bank.
      pixels[2 * i] = static_cast<uint8_t>(bankBase | (row[i] & 0x0F));
      pixels[2 * i + 1] = static_cast<uint8_t>(bankBase | (row[i] >> 4));
    }
    PutEightPixels(pixels, mirrored, out);
    return;
  }
  for (int32_t c = 0; c < width; ++c) {
    // An even column takes the low half of its byte, an odd one the high half.
    const auto pixel = static_cast<uint8_t>((row[c / 2] >> ((c & 1) * 4)) & 0x0F);
    out[mirrored ? width - 1 - c : c] = static_cast<uint8_t>(bankBase | pixel);
  }
}

// Takes no bank: an 8-bit pixel is already the full palette index, so a bank in the entry has no
// effect here.
void DrawEightBitRow(const uint8_t* row, int32_t width, bool mirrored, uint8_t* out) {
  // The usual 8-pixel cell as one fixed-size move, mirrored or not, rather
  // than a library call or a byte loop per row.
  if (width == 8) {
    PutEightPixels(row, mirrored, out);
    return;
  }
  if (!mirrored) {
    std::memcpy(out, row, static_cast<size_t>(width));
    return;
  }
  for (int32_t c = 0; c < width; ++c) out[width - 1 - c] = row[c];
}

void DrawCell(const uint8_t* cell, const RenderGeometry& g, const LayoutEntryFields& entry,
              uint8_t* origin, int64_t stride) {
  const int64_t rowBytes = CellRowBytesOf(g);
  // The bank fills the high four bits, leaving the low four for the pixel: bank 3 gives 0x30.
  const auto bankBase = static_cast<uint8_t>((entry.bank & 0x0F) << 4);
  for (int32_t r = 0; r < g.cellHeight; ++r) {
    // A vertical flip only changes which source row is read: in a cell 8 high, output row 0 takes
    // row 7. The horizontal flip is left to the row routines, so the two combine freely.
    const int32_t from = entry.verticalFlip ? g.cellHeight - 1 - r : r;
    const uint8_t* row = cell + from * rowBytes;
    uint8_t* out = origin + r * stride;
    if (g.cellBits == 4)
      DrawFourBitRow(row, g.cellWidth, bankBase, entry.horizontalFlip, out);
    else
      DrawEightBitRow(row, g.cellWidth, entry.horizontalFlip, out);
  }
}

// The chequer is counted from the cell's own corner, so its top left pixel is ink wherever the
// cell lies.
void DrawMissingCell(const RenderGeometry& g, uint8_t* origin, int64_t stride) {
  for (int32_t r = 0; r < g.cellHeight; ++r)
    for (int32_t c = 0; c < g.cellWidth; ++c)
      origin[r * stride + c] = ((r + c) & 1) == 0 ? MissingCellInk : MissingCellPaper;
}

// Draws entry `value` at cell (cx, cy); false when it names no cell.
bool DrawEntry(std::span<const uint8_t> cells, int64_t cellCount, const RenderGeometry& g,
               uint32_t value, int64_t cx, int64_t cy, const RenderTarget& target) {
  const int64_t stride = target.rowStep;
  // The place is counted from target.topRow, so cy must be relative to the target, not always to
  // the map.
  uint8_t* origin = target.topRow + cy * g.cellHeight * stride + cx * g.cellWidth;
  const LayoutEntryFields entry = DecodeLayoutEntry(value, g.entryBits);
  // The offset is the entry value that means cell 0: with offset 16, entry 20 is cell 4, and entry
  // 10 gives -6, which is drawn as missing.
  const int64_t cell = int64_t{entry.index} - g.layoutOffset;
  if (cell < 0 || cell >= cellCount) {
    DrawMissingCell(g, origin, stride);
    return false;
  }
  const int64_t cellBytes = CellRowBytesOf(g) * g.cellHeight;
  DrawCell(cells.data() + cell * cellBytes, g, entry, origin, stride);
  return true;
}

}  // namespace

// Fills `result` as far as it gets, so after LayoutTooShort the picture's size and both entry
// counts are there to report. A layout longer than the map needs is accepted.
RenderFailure CheckRenderSizes(std::span<const uint8_t> layout, const RenderGeometry& g,
                               RenderResult& result) {
  if (!GeometryHolds(g)) return RenderFailure::BadGeometry;
  const int64_t width = int64_t{g.mapWidth} * g.cellWidth;
  const int64_t height = int64_t{g.mapHeight} * g.cellHeight;
  // Both sides at most 2^31 - 1 by then, so their product fits in 64 bits.
  if (width > MaxRenderBytes || height > MaxRenderBytes || width * height > MaxRenderBytes)
    return RenderFailure::PictureTooLarge;
  result.width = static_cast<int32_t>(width);
  result.height = static_cast<int32_t>(height);
  result.entriesNeeded = int64_t{g.mapWidth} * g.mapHeight;
  const int64_t start = g.layoutHeader ? LayoutHeaderBytes : 0;
  const auto size = static_cast<int64_t>(layout.size());
  // The division drops an incomplete last entry: 7 bytes behind the header hold three 16-bit
  // entries. A layout shorter than its header counts as 0, not as a negative number.
  result.entriesFound = size > start ? (size - start) / (g.entryBits / 8) : 0;
  if (result.entriesFound < result.entriesNeeded) return RenderFailure::LayoutTooShort;
  return RenderFailure::None;
}

// Every entry in scan order: groups row by row, each left to right; inside a
// group its cell rows top to bottom, each left to right, cut at the map's edge.
void DrawLayoutInto(std::span<const uint8_t> cells, std::span<const uint8_t> layout,
                    const RenderGeometry& g, const RenderTarget& target, RenderResult& result) {
  // A partial cell at the table's end is not counted, so an entry naming it is drawn as missing.
  const int64_t cellCount = static_cast<int64_t>(cells.size()) / (CellRowBytesOf(g) * g.cellHeight);
  const uint8_t* entries = layout.data() + (g.layoutHeader ? LayoutHeaderBytes : 0);
  const bool wide = g.entryBits == 16;
  const int32_t groupCellsX = g.groupWidth / g.cellWidth;
  const int32_t groupCellsY = g.groupHeight / g.cellHeight;
  // Follows the scan order, not the cell's position. In a map 5 wide with groups of 2 by 2 cells,
  // entries 0 to 3 fill the first group and entry 4 is cell (2, 0); it must advance for missing
  // cells too.
  int64_t i = 0;
  for (int64_t groupY = 0; groupY < g.mapHeight; groupY += groupCellsY) {
    const int64_t groupBottom = std::min<int64_t>(g.mapHeight, groupY + groupCellsY);
    for (int64_t groupX = 0; groupX < g.mapWidth; groupX += groupCellsX) {
      const int64_t groupRight = std::min<int64_t>(g.mapWidth, groupX + groupCellsX);
      for (int64_t cy = groupY; cy < groupBottom; ++cy) {
        for (int64_t cx = groupX; cx < groupRight; ++cx, ++i) {
          const uint32_t value = wide ? GetU16LE(entries + 2 * i) : entries[i];
          if (DrawEntry(cells, cellCount, g, value, cx, cy, target)) continue;
          // The old count is tested, so the place kept is the first in scan order. The count adds
          // to what `result` holds, so it must start at 0.
          if (result.missingCells++ == 0) {
            result.firstMissingX = static_cast<int32_t>(cx);
            result.firstMissingY = static_cast<int32_t>(cy);
          }
        }
      }
    }
  }
}

namespace {

// The place in scan order of the entry for cell (cx, cy): the group rows
// above are whole, as are the groups to the left in its group row; only the
// last of each is cut at the map's edge.
int64_t EntryIndexAt(const RenderGeometry& g, int64_t cx, int64_t cy) {
  const int64_t groupCellsX = g.groupWidth / g.cellWidth;
  const int64_t groupCellsY = g.groupHeight / g.cellHeight;
  const int64_t groupY = cy / groupCellsY * groupCellsY;
  const int64_t groupX = cx / groupCellsX * groupCellsX;
  const int64_t bandHeight = std::min<int64_t>(groupCellsY, g.mapHeight - groupY);
  const int64_t groupWidth = std::min<int64_t>(groupCellsX, g.mapWidth - groupX);
  return groupY * g.mapWidth + groupX * bandHeight + (cy - groupY) * groupWidth + (cx - groupX);
}

}  // namespace

// Draws cell rows firstRow up to but not including endRow, which must lie within the map. Missing
// cells get their chequer but are not counted, as there is no result to hold them.
void DrawLayoutRows(std::span<const uint8_t> cells, std::span<const uint8_t> layout,
                    const RenderGeometry& g, int32_t firstRow, int32_t endRow,
                    const RenderTarget& target) {
  const int64_t cellCount = static_cast<int64_t>(cells.size()) / (CellRowBytesOf(g) * g.cellHeight);
  const uint8_t* entries = layout.data() + (g.layoutHeader ? LayoutHeaderBytes : 0);
  const bool wide = g.entryBits == 16;
  for (int64_t cy = firstRow; cy < endRow; ++cy) {
    for (int64_t cx = 0; cx < g.mapWidth; ++cx) {
      const int64_t i = EntryIndexAt(g, cx, cy);
      const uint32_t value = wide ? GetU16LE(entries + 2 * i) : entries[i];
      // The target's top row is the top of firstRow, hence the subtraction.
      DrawEntry(cells, cellCount, g, value, cx, cy - firstRow, target);
    }
  }
}

namespace {

// The entries behind the header that the map reads.
std::span<const uint8_t> MapEntries(std::span<const uint8_t> layout, const RenderGeometry& g) {
  // The span returned holds whole entries only, so those who read it in pairs of bytes never run
  // past its end. Entries beyond the map are left out, lest stray data there sway the choice of
  // depth; a map of no size gives none.
  const size_t start = g.layoutHeader ? LayoutHeaderBytes : 0;
  if (layout.size() <= start) return {};
  const size_t width = g.entryBits == 16 ? 2 : 1;
  const auto needed = static_cast<size_t>(std::max<int64_t>(0, int64_t{g.mapWidth} * g.mapHeight));
  return layout.subspan(start, std::min((layout.size() - start) / width, needed) * width);
}

// Whether the table and the entries fit 4-bit cells only: its size is no
// whole number of 8-bit cells, or an entry names a cell past them.
bool OnlyFourBitCellsFit(size_t tableBytes, std::span<const uint8_t> entries,
                         const RenderGeometry& g) {
  // Also the bytes of one 8-bit cell. The caller has made sure of an even width and a height of at
  // least 1, so half of it is never 0.
  const auto pixels = static_cast<size_t>(g.cellWidth) * static_cast<size_t>(g.cellHeight);
  if (tableBytes == 0 || tableBytes % (pixels / 2) != 0) return false;
  // With 8 by 8 cells, 96 bytes are three 4-bit cells but one and a half 8-bit ones.
  if (tableBytes % pixels != 0) return true;
  const auto eightBitCells = static_cast<int64_t>(tableBytes / pixels);
  const bool wide = g.entryBits == 16;
  for (size_t i = 0; i < entries.size(); i += wide ? 2 : 1) {
    const uint32_t value = wide ? GetU16LE(&entries[i]) : entries[i];
    const int64_t cell = int64_t{DecodeLayoutEntry(value, g.entryBits).index} - g.layoutOffset;
    // With 8 by 8 cells, 128 bytes are two 8-bit cells or four 4-bit ones, so an entry naming cell
    // 2 or 3 settles it. Cell 4 would fit neither reading and proves nothing.
    if (cell >= eightBitCells && cell < 2 * eightBitCells) return true;
  }
  return false;
}

bool AnyEntryCarriesABank(std::span<const uint8_t> entries, const RenderGeometry& g) {
  if (g.entryBits != 16) return false;
  // Entries are little-endian, so the odd bytes are the high ones, and their top four bits are the
  // bank.
  for (size_t i = 1; i < entries.size(); i += 2)
    if ((entries[i] & 0xF0) != 0) return true;
  return false;
}

}  // namespace

// Tries the evidence in a fixed order, palette, then table size, then entry banks, and reports the
// first that speaks for 4-bit cells as the cause. With none, the choice keeps its defaults.
CellDepthChoice ChooseCellBits(std::span<const uint8_t> cells, std::span<const uint8_t> layout,
                               std::span<const uint8_t> palette, const RenderGeometry& g) {
  CellDepthChoice choice;
  // 4-bit cells need an even width: anything else can only be 8-bit.
  if (g.cellWidth < 2 || g.cellWidth % 2 != 0 || g.cellHeight < 1) return choice;
  const size_t banks = palette.size() / 32;
  const std::span<const uint8_t> entries = MapEntries(layout, g);
  // A bank is 16 colours of 2 bytes, so 96 bytes are 3 banks. Sixteen banks are 256 colours, which
  // suit 8-bit cells as well and so decide nothing.
  if (palette.size() % 32 == 0 && banks >= 1 && banks < 16) {
    choice.cause = CellDepthCause::PaletteBanks;
    choice.banks = static_cast<int32_t>(banks);
  } else if (OnlyFourBitCellsFit(cells.size(), entries, g)) {
    choice.cause = CellDepthCause::TableSize;
    choice.tableBytes = static_cast<int64_t>(cells.size());
  } else if (AnyEntryCarriesABank(entries, g)) {
    choice.cause = CellDepthCause::EntryBanks;
  } else {
    return choice;
  }
  choice.cellBits = 4;
  return choice;
}

// Only gathers the values; whether they fit together is left to CheckRenderSizes.
RenderGeometry MakeRenderGeometry(const Settings& settings, const RunState& state) {
  RenderGeometry g;
  g.cellWidth = settings.cellWidth;
  g.cellHeight = settings.cellHeight;
  g.groupWidth = settings.groupWidth;
  g.groupHeight = settings.groupHeight;
  g.mapWidth = static_cast<int32_t>(CellsAcross(settings.regionWidth, settings.cellWidth));
  g.mapHeight = static_cast<int32_t>(CellsAcross(settings.regionHeight, settings.cellHeight));
  g.entryBits = settings.layoutWide ? 16 : 8;
  g.layoutHeader = settings.layoutHeader;
  g.cellBits = UsesFourBitCells(state.picture.bits, settings.bankedCells) ? 4 : 8;
  g.layoutOffset = settings.layoutOffset;
  return g;
}

LayoutHeaderHints ReadLayoutHeaderHints(std::span<const uint8_t> layout) {
  static constexpr uint8_t kTag[8] = {'q', 'u', 'a', 'r', 'v', 'e', 'l', 0};
  LayoutHeaderHints hints;
  // The length is tested first, so the comparison stays inside the layout. The reads of bytes 8
  // and 9 below rely on LayoutHeaderBytes being at least 10.
  if (layout.size() < static_cast<size_t>(LayoutHeaderBytes) ||
      std::memcmp(layout.data(), kTag, sizeof kTag) != 0)
    return hints;
  hints.present = true;
  // One byte holds each side, so only the low eight bits of a larger map survive: 300 cells read
  // as 44.
  hints.widthInCells = layout[8];
  hints.heightInCells = layout[9];
  return hints;
}

// A map side of 0 means not yet known; a side already set wins over the header. False when a side
// is still 0, as with no header or a header byte of 0.
bool ApplyLayoutHeaderHints(RenderGeometry& geometry, const LayoutHeaderHints& hints) {
  geometry.layoutHeader = hints.present;
  if (hints.present && geometry.mapWidth == 0) geometry.mapWidth = hints.widthInCells;
  if (hints.present && geometry.mapHeight == 0) geometry.mapHeight = hints.heightInCells;
  return geometry.mapWidth != 0 && geometry.mapHeight != 0;
}

// Compares low bytes only, as the header holds no more: a map 300 wide agrees with 44. Without a
// header there is nothing to contradict.
bool HeaderSizeAgrees(const LayoutHeaderHints& hints, int32_t mapWidth, int32_t mapHeight) {
  return !hints.present ||
         ((mapWidth & 0xFF) == hints.widthInCells && (mapHeight & 0xFF) == hints.heightInCells);
}

LayoutEntryFields DecodeLayoutEntry(uint32_t value, int32_t entryBits) {
  LayoutEntryFields fields;
  // An 8-bit entry is all index, so flips and bank keep their defaults.
  if (entryBits == 8) {
    fields.index = static_cast<int32_t>(value & 0xFF);
    return fields;
  }
  // Bits 0-9 are the index and bits 12-15 the bank: 0x3005 is cell 5 in bank 3.
  fields.index = static_cast<int32_t>(value & 0x03FF);
  fields.horizontalFlip = (value & FlipBitHorizontal) != 0;
  fields.verticalFlip = (value & FlipBitVertical) != 0;
  fields.bank = static_cast<int32_t>((value >> 12) & 0x0F);
  return fields;
}

// Failures come back in the result, running out of memory for the pixels included. Missing cells
// are no failure: they are drawn and counted.
RenderResult RenderLayout(std::span<const uint8_t> cells, std::span<const uint8_t> layout,
                          const RenderGeometry& geometry) {
  RenderResult result;
  result.failure = CheckRenderSizes(layout, geometry, result);
  if (result.failure != RenderFailure::None) return result;
  try {
    const auto size = static_cast<size_t>(int64_t{result.width} * result.height);
    // Reserving gives the buffer its address without writing to it, so the advice comes before
    // assign first touches the pages. The assign then fits the capacity and does not move the
    // buffer.
    result.pixels.reserve(size);
    AdviseLargeBuffer(result.pixels.data(), size);  // a big map: fewer page faults
    result.pixels.assign(size, 0);
  } catch (const std::bad_alloc&) {
    result.failure = RenderFailure::OutOfMemory;
    return result;
  }
  DrawLayoutInto(cells, layout, geometry, RenderTarget{result.pixels.data(), result.width}, result);
  return result;
}
