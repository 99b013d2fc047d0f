// Drawing a layout back into a picture: every entry's cell from the cell
// table, with its flips and bank, placed in the scan order the conversion
// writes. Pure: bytes in, colour indices out; nothing is read past a buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/records.h"

// How to read a cell table and a layout. Neither file records the cell or
// group size, so the caller supplies them; the map size may come from the
// layout's header (ApplyLayoutHeaderHints).
struct RenderGeometry {
  int32_t cellWidth = 8;  // pixels; even for 4-bit cells
  int32_t cellHeight = 8;
  int32_t groupWidth = 8;  // pixels, a whole multiple of cellWidth
  int32_t groupHeight = 8;
  int32_t mapWidth = 0;  // cells; 0 = not known yet
  int32_t mapHeight = 0;
  int32_t entryBits = 16;     // 8 or 16
  bool layoutHeader = false;  // the entries start behind the 16-byte header
  int32_t cellBits = 8;       // 4 or 8
  int64_t layoutOffset = 0;   // subtracted from every entry's index
};

// The geometry a conversion run leaves: what a drawing of its own layout needs.
RenderGeometry MakeRenderGeometry(const Settings& settings, const RunState& state);

// What a layout's header says. The width and height fields keep only the low
// 8 bits, so 0 there may mean 256, 512, ... cells.
struct LayoutHeaderHints {
  bool present = false;  // 16 bytes or more, starting with "quarvel" NUL
  int32_t widthInCells = 0;
  int32_t heightInCells = 0;
};

LayoutHeaderHints ReadLayoutHeaderHints(std::span<const uint8_t> layout);

// Sets `layoutHeader` to whether the tag is there (a caller who knows better
// sets it afterwards) and takes the header's width and height where the
// caller gave none (0): a size the caller gave wins, since the header holds
// only its low 8 bits. False when a size is still 0.
bool ApplyLayoutHeaderHints(RenderGeometry& geometry, const LayoutHeaderHints& hints);

// Whether a size the caller gave fits the header's low 8 bits; a mismatch
// suggests the wrong layout or the wrong cell size.
bool HeaderSizeAgrees(const LayoutHeaderHints& hints, int32_t mapWidth, int32_t mapHeight);

// One entry read back. A 16-bit entry is bits 0-9 index, bit 10 mirrored
// left-right, bit 11 upside down, bits 12-15 bank; an 8-bit entry is only an
// index. An index plus offset of 1024 or more was written into the flip and
// bank bits and reads back as those: the fields say what the bytes say.
struct LayoutEntryFields {
  int32_t index = 0;  // before the offset is subtracted
  bool horizontalFlip = false;
  bool verticalFlip = false;
  int32_t bank = 0;
};

LayoutEntryFields DecodeLayoutEntry(uint32_t value, int32_t entryBits);

// Which cells a render reads when --depth does not say: what the three files
// tell. A palette of whole banks short of 16 is a 4-bit run's (one bank: a
// 16-colour picture; more: banks packed for the cells); a table that is no
// whole number of 8-bit cells, or entries naming cells past its 8-bit count
// but inside its 4-bit count, is 4-bit; so are entries with bank bits, which
// 8-bit cells do not use. Anything else is 8-bit.
enum class CellDepthCause {
  PaletteBanks,  // `banks` banks of 16 colours
  TableSize,     // `tableBytes` only make sense as 4-bit cells
  EntryBanks,    // an entry carries a bank
  NoneOfThem,    // 8-bit
};

struct CellDepthChoice {
  int32_t cellBits = 8;
  CellDepthCause cause = CellDepthCause::NoneOfThem;
  int32_t banks = 0;
  int64_t tableBytes = 0;
};

// `geometry` with its map size and header known (ApplyLayoutHeaderHints);
// its cellBits is not read.
CellDepthChoice ChooseCellBits(std::span<const uint8_t> cells, std::span<const uint8_t> layout,
                               std::span<const uint8_t> palette, const RenderGeometry& geometry);

// An entry naming no cell of the table (index minus offset below 0 or at
// least the table's cell count) is drawn as a checkerboard of these two
// indices, ink at the cell's top-left pixel, in no bank.
constexpr uint8_t MissingCellInk = 1;
constexpr uint8_t MissingCellPaper = 0;

// The largest picture drawn, in bytes (one a pixel).
constexpr int64_t MaxRenderBytes = 0x7FFFFFFF;

enum class RenderFailure {
  None,
  BadGeometry,      // a size below 1, a group not a multiple of the cell, odd 4-bit width...
  PictureTooLarge,  // more than MaxRenderBytes pixels
  LayoutTooShort,   // fewer entries than the map has cells
  OutOfMemory,
};

struct RenderResult {
  RenderFailure failure = RenderFailure::None;
  int32_t width = 0;  // pixels: mapWidth x cellWidth
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // colour indices, width x height, top row first
  int64_t entriesFound = 0;     // whole entries behind the header
  int64_t entriesNeeded = 0;    // mapWidth x mapHeight
  int64_t missingCells = 0;     // entries drawn as the missing-cell mark
  int32_t firstMissingX = -1;   // cells, the first missing entry in scan order
  int32_t firstMissingY = -1;
};

// Draws the layout. 4-bit cells give bank x 16 + pixel for every pixel
// (pixel 0 included: whoever wants transparency tests the low nibble); 8-bit
// cells give the pixel as stored, whatever the entry's bank. The scan order
// is the conversion's: groups of groupWidth x groupHeight pixels row by row,
// each left to right; within a group its cells row by row; groups at the
// right and bottom edges hold only the cells inside the map. The cell table
// is `cells.size() / cellBytes` whole cells; entries past the map's are
// ignored.
RenderResult RenderLayout(std::span<const uint8_t> cells, std::span<const uint8_t> layout,
                          const RenderGeometry& geometry);

// The same in two steps, for a caller that owns the picture's memory (a
// file's pixel rows, drawn in place): first the checks RenderLayout makes
// before it allocates, which set the failure, sizes and entry counts...
RenderFailure CheckRenderSizes(std::span<const uint8_t> layout, const RenderGeometry& geometry,
                               RenderResult& result);

// ...then, after they pass, the drawing into rows the caller laid out: row 0
// at `topRow`, each next row `rowStep` bytes on (negative for rows stored
// bottom-up). Every pixel of width x height is written and nothing else;
// `result.pixels` stays empty, the missing-cell counts are set.
struct RenderTarget {
  uint8_t* topRow = nullptr;
  int64_t rowStep = 0;
};

void DrawLayoutInto(std::span<const uint8_t> cells, std::span<const uint8_t> layout,
                    const RenderGeometry& geometry, const RenderTarget& target,
                    RenderResult& result);

// Only the cell rows [firstRow, endRow) of the map, drawn as DrawLayoutInto
// draws them, row 0 of the target being the first pixel row of `firstRow`:
// for a caller that reads a drawing a band at a time. The checks of
// CheckRenderSizes have passed; nothing is counted.
void DrawLayoutRows(std::span<const uint8_t> cells, std::span<const uint8_t> layout,
                    const RenderGeometry& geometry, int32_t firstRow, int32_t endRow,
                    const RenderTarget& target);
