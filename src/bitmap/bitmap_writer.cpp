#include "bitmap/bitmap_writer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "core/bitmap_format.h"
#include "core/bytes.h"
#include "output/platform.h"

namespace {

constexpr int64_t kSheetMinWidth = 256;

// Where the cells go: bands of `perBand` cells side by side, the first band
// at the top of the sheet.
struct SheetPlan {
  int bits = 0;
  int64_t cellWidth = 0;
  int64_t cellHeight = 0;
  int64_t cellRowBytes = 0;    // one cell row in the table
  int64_t cellBytes = 0;       // one cell in the table
  bool packedCells = false;    // the table holds 4-bit cells
  bool unpackToBytes = false;  // and the sheet one byte a pixel (bank mode)
  int64_t copyBytes = 0;       // table bytes drawn of each cell row
  int64_t columnBytes = 0;     // sheet bytes from one cell of a band to the next
  int64_t perBand = 0;
  int64_t width = 0;
  int64_t height = 0;
  int64_t rowBytes = 0;  // one stored sheet row
  // Per-cell banks: the bank to draw each cell in.
  const std::vector<int8_t>* cellBanks = nullptr;
};

// The cells as the table stores them, or false when they cannot be drawn
// without reading past a cell or past the table.
bool PlanCells(int32_t cellCount, const Settings& settings, const RunState& state,
               SheetPlan& plan) {
  plan.bits = state.picture.bits;
  plan.cellWidth = settings.cellWidth;
  plan.cellHeight = settings.cellHeight;
  if (plan.bits != 4 && plan.bits != 8) return false;
  if (plan.cellWidth < 1 || plan.cellHeight < 1 || cellCount < 0) return false;
  if (state.cellRowBytes < 0 || state.cellBytes < 0) return false;

  // 4-bit cells hold the left pixel of a pair in bits 0-3; a 4-bit bitmap holds
  // it in bits 4-7. Bank mode draws its 4-bit cells into the 8-bit sheet, one
  // byte a pixel, so they show in the colours of bank 0.
  plan.packedCells = plan.bits == 4 || settings.bankedCells;
  plan.unpackToBytes = plan.packedCells && plan.bits == 8;
  // Per-cell banks draw each cell in the bank of the first position that
  // showed it, so the sheet shows the picture's own colours.
  if (plan.unpackToBytes && settings.bankOfEachCell) plan.cellBanks = &state.cellBanks;
  if (plan.packedCells && plan.cellWidth % 2 != 0) return false;  // setup refuses these
  plan.cellRowBytes = state.cellRowBytes;
  plan.cellBytes = state.cellBytes;
  // Bytes of one cell row in the table, never more than the cell's span holds.
  plan.copyBytes =
      std::min(plan.cellRowBytes, plan.packedCells ? plan.cellWidth / 2 : plan.cellWidth);
  if (cellCount > 0 && (plan.cellHeight - 1) * plan.cellRowBytes + plan.copyBytes > plan.cellBytes)
    return false;
  return static_cast<int64_t>(cellCount) * plan.cellBytes <=
         static_cast<int64_t>(state.cellTable.size());
}

// The sheet's size, or false when its width, height or file size would not
// fit the format's 32-bit fields.
bool PlanSheet(int32_t cellCount, SheetPlan& plan) {
  // Every band holds N whole cells; a sheet narrower than its cells grows to fit
  // them, so no cell byte crosses into the next row.
  plan.perBand = std::max<int64_t>(1, kSheetMinWidth / plan.cellWidth);
  plan.width = std::max(kSheetMinWidth, plan.perBand * plan.cellWidth);
  plan.height = CeilDiv(cellCount, plan.perBand) * plan.cellHeight;
  plan.rowBytes = BitmapRowStride(plan.width, plan.bits);
  plan.columnBytes = plan.bits == 8 ? plan.cellWidth : plan.cellWidth / 2;
  return plan.width <= kInt32Max && plan.height <= kInt32Max &&
         BitmapFileSize(plan.width, plan.height, plan.bits) <= kInt32Max;
}

// The headers, and the input's colours; entries past its table are black.
void PutSheetHeader(uint8_t* sheet, const SheetPlan& plan, const std::vector<Rgba>& palette) {
  BuildBitmapHeader(sheet, static_cast<int32_t>(plan.width), static_cast<int32_t>(plan.height),
                    plan.bits, nullptr);
  const auto entries =
      std::min<int64_t>(FullPaletteEntries(plan.bits), static_cast<int64_t>(palette.size()));
  for (int64_t i = 0; i < entries; ++i) {
    const Rgba& c = palette[static_cast<size_t>(i)];
    PutPaletteEntry(sheet, kBmpHeaderBytes, i, PaletteEntry{c.blue, c.green, c.red});
  }
}

// The bank cell j is drawn in: 0 unless per-cell banks say otherwise (a
// cell no position showed, from an Append or Reference file, stays in 0).
uint8_t BankBaseOf(const SheetPlan& plan, int64_t j) {
  if (plan.cellBanks == nullptr || j >= static_cast<int64_t>(plan.cellBanks->size())) return 0;
  const int8_t bank = (*plan.cellBanks)[static_cast<size_t>(j)];
  return bank < 0 ? 0 : static_cast<uint8_t>((bank & 0x0F) << 4);
}

// One cell row from the table, in the sheet's pixel order; a 4-bit cell
// drawn into an 8-bit sheet shows in the bank `bankBase` starts.
void DrawCellRow(uint8_t* to, const uint8_t* from, const SheetPlan& plan, uint8_t bankBase) {
  if (plan.unpackToBytes) {
    for (int64_t b = 0; b < plan.copyBytes; ++b) {
      to[2 * b] = static_cast<uint8_t>(bankBase | (from[b] & 0x0F));
      to[2 * b + 1] = static_cast<uint8_t>(bankBase | (from[b] >> 4));
    }
  } else if (plan.packedCells) {
    for (int64_t b = 0; b < plan.copyBytes; ++b) to[b] = SwapNibbles(from[b]);
  } else {
    std::memcpy(to, from, static_cast<size_t>(plan.copyBytes));
  }
}

// The cells band by band into the pixel rows, which are stored bottom-up.
void DrawCells(uint8_t* pixels, const SheetPlan& plan, const uint8_t* table, int64_t cellCount) {
  for (int64_t j = 0; j < cellCount; ++j) {
    const int64_t top = (j / plan.perBand) * plan.cellHeight;
    const int64_t column = (j % plan.perBand) * plan.columnBytes;
    const uint8_t bankBase = BankBaseOf(plan, j);
    for (int64_t k = 0; k < plan.cellHeight; ++k) {
      const uint8_t* from = table + (j * plan.cellBytes + k * plan.cellRowBytes);
      uint8_t* to = pixels + ((plan.height - 1 - top - k) * plan.rowBytes + column);
      DrawCellRow(to, from, plan, bankBase);
    }
  }
}

}  // namespace

std::string CellSheetPath(const std::string& cellPath) {
  std::string path = cellPath;
  // The last "." anywhere in the path, folders included; one at index 0 stays.
  for (size_t i = path.size(); i-- > 1;) {
    if (path[i] == '.') {
      path[i] = '_';
      break;
    }
  }
  return path + ".bmp";
}

int32_t WriteCellSheetBitmap(FileStaging& staging, const std::string& cellPath, int32_t cellCount,
                             const Settings& settings, const RunState& state, std::string* reason) {
  SheetPlan plan;
  if (!PlanCells(cellCount, settings, state, plan) || !PlanSheet(cellCount, plan)) return -1;
  std::vector<uint8_t> sheet;
  try {
    sheet.assign(static_cast<size_t>(BitmapFileSize(plan.width, plan.height, plan.bits)), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  PutSheetHeader(sheet.data(), plan, state.picture.palette);
  DrawCells(sheet.data() + BitmapHeaderBytes(plan.bits), plan, state.cellTable.data(), cellCount);
  // Never asks: the sheet is a view of the cell file and is redrawn every run.
  return StageFile(staging, CellSheetPath(cellPath), sheet.data(), sheet.size(), reason) == 0 ? 0
                                                                                              : -1;
}

int32_t WriteCellSheetBitmap(const std::string& cellPath, int32_t cellCount,
                             const Settings& settings, const RunState& state, std::string* reason) {
  FileStaging staging;
  if (WriteCellSheetBitmap(staging, cellPath, cellCount, settings, state, reason) != 0) return -1;
  return CommitStaging(staging, reason) < 0 ? 0 : -1;
}
