/*
 * Checks a sprite run by building two pictures of the region and comparing them pixel by pixel.
 * VerifySpriteRun has DrawSpriteFrames paint the object lists into a sheet of frames, while
 * ExpectedSheet reads the source picture's cells straight into a buffer of the region's size. Both
 * sides use one pixel value, 0 for transparent and otherwise the colour with its bank in the high
 * four bits for 4-bit cells, and both unpack cells through CellPixel. The comparison goes by plain
 * buffer index, so the sheet's rows must be as wide as the region's. Drawing stops at the first
 * object or list it cannot resolve, and that is reported apart from a differing pixel.
 */
#include "cells/verify_sprites.h"

#include "cells/cell_banks.h"
#include "cells/cell_extract.h"
#include "cells/cell_format.h"
#include "cells/sprite_objects.h"

namespace {

// CellPixel has this size built into its factors as well: 8 x 8 pixels make 64 bytes at 8 bits and
// 32 bytes at 4 bits. Changing the constant alone would make the cell arithmetic and the byte
// arithmetic disagree.
constexpr int32_t kCellPixels = 8;

// The shape and size codes mean something only as a pair, so both must match one row of
// kObjectShapes. The result points into that table and is not to be freed; it is null when the
// pair is not listed, which DrawObject turns into a failed drawing.
const ObjectShape* FindShape(const SpriteObject& object) {
  for (const ObjectShape& shape : kObjectShapes)
    if (shape.shape == object.shape && shape.size == object.size) return &shape;
  // No row matched, so the object has no known width or height and cannot be drawn.
  return nullptr;
}

// The colour of pixel (x, y) of cell `cell`, 0 to 15 or 0 to 255.
uint8_t CellPixel(const std::vector<uint8_t>& cells, bool fourBit, int64_t cell, int32_t x,
                  int32_t y) {
  // One byte a pixel, 8 bytes a row: pixel (3, 1) of cell 2 is byte 2 * 64 + 1 * 8 + 3 = 139.
  // There is no bounds check here, so callers must pass a cell the table holds and x and y from 0
  // to 7.
  if (!fourBit) return cells[static_cast<size_t>(cell * 64 + y * 8 + x)];
  // Two pixels share a byte, so a row takes 4 bytes: pixel (3, 1) of cell 2 lies in byte 2 * 32 +
  // 1 * 4 + 3 / 2 = 69.
  const uint8_t pair = cells[static_cast<size_t>(cell * 32 + y * 4 + x / 2)];
  // An even x takes bits 0-3 and an odd x bits 4-7, so the left pixel of a pair is the low half. A
  // byte of 0x52 gives 2 at x = 0 and 5 at x = 1.
  return static_cast<uint8_t>((pair >> ((x & 1) * 4)) & 0x0F);
}

// One object drawn at (left, top) of the sheet, clipped to the frame at
// (frameX, frameY); false when it names cells the table does not hold.
bool DrawObject(const SpriteObject& object, const std::vector<uint8_t>& cells, bool fourBit,
                int32_t tileOffset, int32_t left, int32_t top, int32_t frameX, int32_t frameY,
                int32_t frameWidth, int32_t frameHeight, SpriteDrawing& out) {
  // The checks down to the cell count come before the first pixel is written, so an object that is
  // refused leaves the sheet as it was.
  const ObjectShape* shape = FindShape(object);
  if (shape == nullptr) return false;
  // Tile indices count in steps of 32 bytes, the size of a 4-bit cell. An 8-bit cell takes 64
  // bytes and so spans two indices.
  const int32_t unit = fourBit ? 1 : 2;
  // Turns the stored tile index back into a cell number. With 8-bit cells, tile 20 and an offset
  // of 4 give (20 - 4) / 2 = cell 8; with 4-bit cells the same tile gives cell 16. The subtraction
  // is done in 64 bits so that it cannot overflow.
  const int64_t first = (int64_t{object.tile} - tileOffset) / unit;
  // Integer division drops an incomplete cell at the end of the table, so a cell counted here has
  // its full bytes.
  const int64_t cellCount = static_cast<int64_t>(cells.size()) / (fourBit ? 32 : 64);
  // An object uses width x height consecutive cells, and the whole run must be in the table, even
  // cells that clipping would hide. A 2x2 object starting at cell 6 needs cells 6 to 9: a table of
  // 10 cells holds them, one of 9 does not. This check is what lets CellPixel index without one of
  // its own.
  if (first < 0 || first + int64_t{shape->width} * shape->height > cellCount) return false;
  // The shape table measures in cells; from here on the object is measured in pixels.
  const int32_t width = shape->width * kCellPixels;
  const int32_t height = shape->height * kCellPixels;
  // Walks the object's pixels as they stand on the sheet. The flips are applied when the source
  // pixel is looked up, so position and clipping do not depend on them.
  for (int32_t py = 0; py < height; ++py) {
    for (int32_t px = 0; px < width; ++px) {
      // The object may start left of or above its frame, so x and y can be negative until the clip
      // test has passed.
      const int32_t x = left + px;
      const int32_t y = top + py;
      // The right and bottom edges are exclusive: a frame at 16 that is 16 wide takes x from 16 to
      // 31. Without this test a pixel could land in a neighbouring frame, or outside the sheet's
      // buffer.
      if (x < frameX || y < frameY || x >= frameX + frameWidth || y >= frameY + frameHeight)
        continue;
      // The hardware turns the whole object, its cells with it.
      const int32_t sx = object.hflip ? width - 1 - px : px;
      // Mirroring happens over the full object size, so the order of the cells reverses along with
      // the pixels inside them. In an object 16 pixels high with vflip set, py = 0 reads sy = 15,
      // which is row 7 of the lower cell.
      const int32_t sy = object.vflip ? height - 1 - py : py;
      // The object's cells lie row by row, each row as long as the object is wide. In a 4x2 object
      // starting at cell 10, the source pixel (17, 9) is in cell 10 + 1 * 4 + 2 = 16.
      const int64_t cell = first + int64_t{sy / kCellPixels} * shape->width + sx / kCellPixels;
      // The remainders give the position inside that cell: source pixel (17, 9) is pixel (1, 1) of
      // its cell.
      const uint8_t colour = CellPixel(cells, fourBit, cell, sx % kCellPixels, sy % kCellPixels);
      // Colour 0 is transparent: skipping it keeps what an earlier object of the list drew there,
      // or the 0 the sheet began with. Writing bank x 16 + 0 instead would differ from the
      // expected sheet, which holds a plain 0 for such pixels.
      if (colour == 0) continue;
      // The shift binds tighter than the OR, so bank 3 with colour 5 is stored as 3 * 16 + 5 = 53.
      // An 8-bit colour is stored as it is, since the object's bank plays no part in it.
      out.pixels[static_cast<size_t>(int64_t{y} * out.width + x)] =
          fourBit ? static_cast<uint8_t>(object.bank << 4 | colour) : colour;
    }
  }
  // True also when each pixel was clipped or transparent: the result says that the object could be
  // resolved, not that something became visible.
  return true;
}

// The picture's value at each region pixel as a drawing shows it: 0 where
// transparent, else (4-bit cells) bank x 16 + colour.
std::vector<uint8_t> ExpectedSheet(const Settings& settings, const RunState& state) {
  // The depth comes from the picture and the settings here, while DrawSpriteFrames takes it from
  // the sprite table. The two must agree, or the same colours would be encoded differently on the
  // two sides.
  CellShape shape{kCellPixels, kCellPixels, state.cellRowBytes, state.cellBytes,
                  UsesFourBitCells(state.picture.bits, settings.bankedCells)};
  // The source is set up with the same bankedCells setting that decides the cell depth above, so
  // ExtractCell and the shape follow one choice.
  const PixelSource source = MakePixelSource(state.picture, settings.bankedCells);
  // The loops below do not clip a cell to the region, so the result is right only for a region
  // that measures whole cells in both directions.
  const int64_t columns = CellsAcross(settings.regionWidth, kCellPixels);
  const int64_t rows = CellsAcross(settings.regionHeight, kCellPixels);
  // Starts as all 0, the value of a transparent pixel, so the loops below need to write visible
  // pixels only.
  std::vector<uint8_t> expected(
      static_cast<size_t>(int64_t{settings.regionWidth} * settings.regionHeight), 0);
  // One cell's bytes, filled again by ExtractCell for each position and decoded before the next
  // one is read.
  std::vector<uint8_t> cell(static_cast<size_t>(state.cellBytes));
  for (int64_t cy = 0; cy < rows; ++cy) {
    for (int64_t cx = 0; cx < columns; ++cx) {
      // ExtractCell wants picture coordinates, so the region's corner is added here. The index
      // into the expected sheet further down leaves it out, because that buffer begins at the
      // region's corner.
      const auto x = static_cast<int32_t>(settings.regionX + cx * kCellPixels);
      const auto y = static_cast<int32_t>(settings.regionY + cy * kCellPixels);
      ExtractCell(source, shape, x, y, cell.data());
      // Positions are numbered row by row over the region: with 10 cells across, the cell at
      // column 3 of row 2 is position 23. positionBanks is looked up by the same number.
      const size_t at = static_cast<size_t>(cy * columns + cx);
      // The bank is picked in order of precedence: a bank recorded for this position, then, with a
      // bank for each cell, the one read from the cell's own pixels, and otherwise the run's
      // single bank. Trying the settings first would ignore the recorded choice. With 8-bit cells
      // the value goes unused.
      int32_t bank = settings.entryBank;
      if (at < state.positionBanks.size())
        bank = state.positionBanks[at];
      else if (settings.bankOfEachCell)
        bank = ReadPositionBank(source, shape, x, y).bank;
      // Unpacks the cell into the sheet pixel by pixel, since the sheet keeps one byte a pixel
      // even for 4-bit cells.
      for (int32_t r = 0; r < kCellPixels; ++r)
        for (int32_t c = 0; c < kCellPixels; ++c) {
          // The buffer holds a single cell, hence cell number 0.
          const uint8_t colour = CellPixel(cell, shape.fourBit, 0, c, r);
          // The bank is added to visible pixels only. A transparent pixel therefore compares equal
          // whatever bank its cell has, which matters because an empty cell may have no object at
          // all.
          if (colour != 0)
            expected[static_cast<size_t>((cy * kCellPixels + r) * settings.regionWidth +
                                         cx * kCellPixels + c)] =
                shape.fourBit ? static_cast<uint8_t>(bank << 4 | colour) : colour;
        }
    }
  }
  // Holds regionWidth x regionHeight values, row by row with no fill between rows, which is the
  // order VerifySpriteRun turns an index back into coordinates by.
  return expected;
}

}  // namespace

// Each entry of frameList picks one of the object lists, so several frames can share a list. The
// result has `drawn` false until the last object has been placed; on an early return after the
// sheet was allocated, it still carries its size and what was painted up to then, so callers must
// test `drawn` before they trust the pixels.
SpriteDrawing DrawSpriteFrames(const SpriteTable& table, const std::vector<uint8_t>& cells,
                               int32_t framesAcross, int32_t frameWidth, int32_t frameHeight,
                               int32_t pivotX, int32_t pivotY, int32_t tileOffset) {
  SpriteDrawing out;
  // Keeps the divisions by framesAcross below away from zero and the sheet's sides from going
  // negative. The result is then an empty drawing with `drawn` false.
  if (framesAcross < 1 || frameWidth < 1 || frameHeight < 1) return out;
  // A table with no frames is not refused: it gives a sheet of height 0 with no pixels, and
  // `drawn` ends up true.
  const auto frames = static_cast<int32_t>(table.frameList.size());
  out.width = framesAcross * frameWidth;
  // Rounds up to whole rows of frames: 10 frames at 4 a row make (10 + 3) / 4 = 3 rows, or 48
  // pixels when a frame is 16 high. Frame places left over in the last row stay 0.
  out.height = (frames + framesAcross - 1) / framesAcross * frameHeight;
  // The sheet is cleared to the transparent value before drawing, because DrawObject writes
  // visible pixels only. The product is taken in 64 bits so that it cannot overflow an int32_t.
  out.pixels.assign(static_cast<size_t>(int64_t{out.width} * out.height), 0);
  for (int32_t f = 0; f < frames; ++f) {
    // Frames fill the sheet left to right, then downwards. With 4 frames a row of 16 x 16 pixels,
    // frame 6 has its corner at (6 % 4 * 16, 6 / 4 * 16) = (32, 16).
    const int32_t frameX = f % framesAcross * frameWidth;
    const int32_t frameY = f / framesAcross * frameHeight;
    // As an unsigned number a negative list index would become a huge one, so the single
    // comparison below covers both ends of the range.
    const auto list = static_cast<size_t>(table.frameList[static_cast<size_t>(f)]);
    // A frame naming a list that is not there cannot be drawn, and going on would read past the
    // lists.
    if (list >= table.lists.size()) return out;
    // Object positions are relative to the pivot, so the frame's corner and the pivot are added:
    // with the pivot at 8, an object at x = -8 starts on the frame's left edge. Objects are
    // painted in list order, so where two overlap, the visible pixels of the later one stay.
    for (const SpriteObject& object : table.lists[list])
      if (!DrawObject(object, cells, !table.eightBitCells, tileOffset, frameX + pivotX + object.x,
                      frameY + pivotY + object.y, frameX, frameY, frameWidth, frameHeight, out))
        return out;
  }
  // Reached only after each object of each frame was resolved, which is what sets a finished sheet
  // apart from one given up halfway.
  out.drawn = true;
  return out;
}

// Runs the two renderings and reports the first difference in row order, or that the objects could
// not be drawn. The returned result begins as a match, so the paths below need to record failures
// only.
SpriteVerifyResult VerifySpriteRun(const Settings& settings, const RunState& state) {
  SpriteVerifyResult result;
  // Without sprite tables or a usable frame size there is nothing to compare and the result stays
  // a match. The size test also protects the division by spriteWidth below.
  if (!state.sprites || settings.spriteWidth < 1 || settings.spriteHeight < 1) return result;
  // The pivot must be the one the object positions were made for, because a different one would
  // shift the drawn objects against the picture. When none was given it is the centre, rounded
  // down: a frame 24 pixels wide has it at 12.
  const int32_t pivotX = settings.pivotGiven ? settings.pivotX : settings.spriteWidth / 2;
  const int32_t pivotY = settings.pivotGiven ? settings.pivotY : settings.spriteHeight / 2;
  // A region 128 pixels wide with frames of 32 gives 4 frames a row, and the sheet comes out 128
  // wide again. If the frame width did not divide the region, the sheet would be narrower and the
  // index comparison below would line up the wrong pixels.
  const SpriteDrawing drawn = DrawSpriteFrames(
      *state.sprites, state.cellTable, settings.regionWidth / settings.spriteWidth,
      settings.spriteWidth, settings.spriteHeight, pivotX, pivotY, settings.layoutOffset);
  // Built from the picture and the recorded banks without looking at the object tables, so a
  // mistake in those tables cannot show up on both sides and cancel out.
  const std::vector<uint8_t> expected = ExpectedSheet(settings, state);
  // The size test keeps the loop below from reading past a sheet with fewer frames than the region
  // has room for. A larger sheet is accepted, and its pixels past the region's count are not
  // compared.
  if (!drawn.drawn || drawn.pixels.size() < expected.size()) {
    result.matches = false;
    // Tells the caller that x, y and the two values hold no pixel: they keep their initial 0.
    result.drawn = false;
    return result;
  }
  // Both buffers run row by row at the same width, so one index names the same pixel in each.
  for (size_t i = 0; i < expected.size(); ++i) {
    // The values include the bank for 4-bit cells, so the right colour drawn from the wrong bank
    // counts as a difference: 0x25 against 0x35.
    if (expected[i] == drawn.pixels[i]) continue;
    result.matches = false;
    // Remainder and quotient by the region's width give column and row, and the region's corner
    // makes them picture coordinates. With a region 64 wide whose corner is (8, 0), index 130 is
    // column 2 of row 2, reported as (10, 2).
    result.x =
        settings.regionX + static_cast<int32_t>(i % static_cast<size_t>(settings.regionWidth));
    // The division happens in size_t, the index's own type, and the result is narrowed only once
    // it is a row number.
    result.y =
        settings.regionY + static_cast<int32_t>(i / static_cast<size_t>(settings.regionWidth));
    // Both values are copied as encoded, so for a 4-bit cell a reader can split them: 53 is bank
    // 3, colour 5.
    result.expected = expected[i];
    result.found = drawn.pixels[i];
    // Stops at the first difference, since one wrong object often spoils many pixels and the first
    // is enough to locate it.
    return result;
  }
  // No pixel differed, so the result still holds its initial match.
  return result;
}
