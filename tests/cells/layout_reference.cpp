/*
 * Sets up the state of a run from an image and converts it by the plainest route, as a yardstick
 * for the real conversion. PrepareRun has to come first: it completes the settings and sizes the
 * layout and the cell table, which BuildLayoutLinear then fills by index without growing them. For
 * each position the conversion reads a grid of pixels, packs it plain and flipped, looks the forms
 * up in the table, adds the cell or refuses, and writes one layout entry. Settings and RunState
 * carry everything between the two steps.
 */
#include "layout_reference.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "bitmap/picture_file.h"

namespace {

// Division rounded up, so a partly covered cell counts: 20 pixels in 8-pixel cells give 27 / 8 =
// 3. The 64-bit type keeps the sum from overflowing for 32-bit sizes; `cell` must be above 0.
int64_t Across(int64_t size, int64_t cell) { return (size + cell - 1) / cell; }

bool FourBit(const Settings& settings, const RunState& state) {
  return state.picture.bits == 4 || settings.bankedCells;
}

// Pixel (x, y) of the picture, 0 outside it; `low` keeps the low 4 bits.
uint8_t PixelOf(const Picture& picture, int32_t x, int32_t y, bool low) {
  // Cells at the right and bottom edges may overhang the picture, so the bounds are tested before
  // IndexAt is called.
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return 0;
  const uint8_t index = IndexAt(picture, x, y);
  return low ? static_cast<uint8_t>(index & 0x0F) : index;
}

// The cell at (x, y) as a grid of pixels, top row first.
std::vector<uint8_t> ReadPixels(const Settings& s, const RunState& state, int32_t x, int32_t y) {
  // In bank mode the high nibble is dropped here, so cells of the same shape in different banks
  // compare equal: 0x35 and 0x75 both become 5.
  std::vector<uint8_t> pixels(static_cast<size_t>(s.cellWidth) * s.cellHeight);
  for (int32_t r = 0; r < s.cellHeight; ++r)
    for (int32_t c = 0; c < s.cellWidth; ++c)
      pixels[static_cast<size_t>(r) * s.cellWidth + c] =
          PixelOf(state.picture, x + c, y + r, s.bankedCells);
  return pixels;
}

// Pixels to cell bytes: 4-bit cells pair them, the left one low.
void PackPixels(const Settings& s, const RunState& state, const std::vector<uint8_t>& pixels,
                uint8_t* cell) {
  for (int32_t r = 0; r < s.cellHeight; ++r) {
    const uint8_t* row = pixels.data() + static_cast<size_t>(r) * s.cellWidth;
    uint8_t* out = cell + static_cast<size_t>(r) * state.cellRowBytes;
    // In a 4-bit cell cellRowBytes is half of cellWidth, which keeps 2 * j + 1 inside the row.
    // Pixels must be below 16, as the left one is not masked.
    for (int32_t j = 0; j < state.cellRowBytes; ++j)
      out[j] =
          FourBit(s, state) ? static_cast<uint8_t>(row[2 * j] | (row[2 * j + 1] << 4)) : row[j];
  }
}

// Mirrors the grid of pixels, then packs it: flips decided on pixels, not bytes.
void PackFlipped(const Settings& s, const RunState& state, const std::vector<uint8_t>& pixels,
                 bool upsideDown, bool mirrored, uint8_t* cell) {
  std::vector<uint8_t> flipped(pixels.size());
  for (int32_t r = 0; r < s.cellHeight; ++r)
    for (int32_t c = 0; c < s.cellWidth; ++c) {
      // Each target pixel picks its source: in a mirrored row of 4, column 0 takes column 3.
      // Writing to a second grid leaves the source intact for the next form.
      const int32_t fromR = upsideDown ? s.cellHeight - 1 - r : r;
      const int32_t fromC = mirrored ? s.cellWidth - 1 - c : c;
      flipped[static_cast<size_t>(r) * s.cellWidth + c] =
          pixels[static_cast<size_t>(fromR) * s.cellWidth + fromC];
    }
  PackPixels(s, state, flipped, cell);
}

// Per-cell banks: the banks the cell's pixels name (low 4 bits not 0), in
// reading order, each once.
std::vector<int32_t> BanksNamed(const Settings& s, const RunState& state, int32_t x, int32_t y) {
  std::vector<int32_t> banks;
  for (int32_t r = 0; r < s.cellHeight; ++r)
    for (int32_t c = 0; c < s.cellWidth; ++c) {
      // Read with the high nibble kept, since that is the bank: 0x35 names bank 3, while 0x30 is
      // colour 0 and names none. Pixels outside the picture are 0 and name none either.
      const uint8_t pixel = PixelOf(state.picture, x + c, y + r, false);
      const int32_t bank = pixel >> 4;
      if ((pixel & 0x0F) != 0 && std::find(banks.begin(), banks.end(), bank) == banks.end())
        banks.push_back(bank);
    }
  return banks;
}

}  // namespace

void PrepareRun(Settings& settings, RunState& state, std::vector<uint8_t> image,
                const std::vector<uint8_t>& cellFile) {
  // As a run reads it; the benchmarks link this file without the test helpers.
  const auto file = std::make_shared<const std::vector<uint8_t>>(std::move(image));
  std::string refusal;
  if (DecodePictureFile(*file, file, "picture", Language::English, PictureReading::Any,
                        state.picture, refusal) != PictureDecode::Decoded)
    state.picture = Picture{};
  if (settings.bankOfEachCell) settings.bankedCells = true;  // as setup does
  if (settings.regionWidth == 0) settings.regionWidth = state.picture.width;
  if (settings.regionHeight == 0) settings.regionHeight = state.picture.height;
  // A group narrower or lower than a cell is raised to one cell. With a size of 0 the walk in
  // BuildLayoutLinear would add nothing to groupX or groupY and never end.
  settings.groupWidth = std::max(settings.groupWidth, settings.cellWidth);
  settings.groupHeight = std::max(settings.groupHeight, settings.cellHeight);

  // Needs the decoded picture and the final bankedCells, both set above. A 4-bit cell of 8 x 8
  // takes 4 bytes a row and 32 in all.
  const bool fourBit = FourBit(settings, state);
  state.cellRowBytes = fourBit ? settings.cellWidth / 2 : settings.cellWidth;
  state.cellBytes = state.cellRowBytes * settings.cellHeight;

  // The layout is sized from the whole picture, the table from the region. Both are large enough
  // only if the region lies inside the picture and groups are whole multiples of the cell size;
  // otherwise the walk could visit more positions than were counted.
  const int64_t entries = Across(state.picture.width, settings.cellWidth) *
                          Across(state.picture.height, settings.cellHeight);
  const int64_t positions = Across(settings.regionWidth, settings.cellWidth) *
                            Across(settings.regionHeight, settings.cellHeight);
  state.layout.assign(static_cast<size_t>(entries * (settings.layoutWide ? 2 : 1) +
                                          (settings.layoutHeader ? 16 : 0)),
                      0);
  state.initialCellCount = 0;
  switch (settings.cellMode) {
    case CellMode::New:
      // The blank cell is the zero-filled cell 0, counted from the start, so a merging run matches
      // empty cells to it and the first added cell gets index 1.
      state.cellCount = settings.blankFirstCell ? 1 : 0;
      state.cellTable.assign(static_cast<size_t>((positions + state.cellCount) * state.cellBytes),
                             0);
      break;
    case CellMode::Reference:
      // The file is the whole table, as this mode adds no cells. The division leaves a partial
      // cell at the end uncounted: 70 bytes of 32-byte cells make 2.
      state.cellTable = cellFile;
      state.cellCount =
          static_cast<int32_t>(cellFile.size() / static_cast<size_t>(state.cellBytes));
      break;
    case CellMode::Append:
      // Room is reserved at one byte per pixel, which for 4-bit cells is twice what they take. New
      // cells start at cellCount * cellBytes, so they overwrite a partial cell at the end of the
      // file.
      state.cellTable.assign(cellFile.size() + static_cast<size_t>(positions) * settings.cellWidth *
                                                   settings.cellHeight,
                             0);
      std::copy(cellFile.begin(), cellFile.end(), state.cellTable.begin());
      state.cellCount =
          static_cast<int32_t>(cellFile.size() / static_cast<size_t>(state.cellBytes));
      state.initialCellCount = state.cellCount;
      break;
  }
}

CellMatch FindCellLinear(const uint8_t* table, int32_t cellBytes, int32_t cellCount,
                         const uint8_t* cellVariants, FlipMode flipMode) {
  const bool vertical = flipMode == FlipMode::Vertical || flipMode == FlipMode::Both;
  const bool horizontal = flipMode == FlipMode::Horizontal || flipMode == FlipMode::Both;
  const auto equal = [&](int slot, int32_t j) {
    return std::memcmp(cellVariants + static_cast<size_t>(slot) * cellBytes,
                       table + static_cast<size_t>(j) * cellBytes,
                       static_cast<size_t>(cellBytes)) == 0;
  };
  // The lowest index wins over the kind of match: a flipped match at cell 2 is taken before a
  // plain one at cell 5. The slot numbers must agree with the order in which BuildLayoutLinear
  // packs the forms.
  for (int32_t j = 0; j < cellCount; ++j) {
    if (equal(0, j)) return {true, j, 0};
    if (vertical && equal(1, j)) return {true, j, 0x0800};
    if (horizontal && equal(2, j)) return {true, j, 0x0400};
    if (flipMode == FlipMode::Both && equal(3, j)) return {true, j, 0x0C00};
  }
  return {};
}

LayoutResult BuildLayoutLinear(const Settings& s, RunState& state) {
  // cellCount is not reset, because it holds the starting count from PrepareRun; a second run
  // therefore needs a freshly prepared state.
  state.maxCellIndex = 0;
  state.cellBanks.clear();
  const int32_t b = state.cellBytes;
  std::vector<uint8_t> variants(4 * static_cast<size_t>(b));
  int32_t writePos = s.layoutHeader ? 16 : 0;
  int32_t x = s.regionX, y = s.regionY, groupX = s.regionX, groupY = s.regionY;
  int32_t remainingWidth = s.groupWidth, remainingHeight = s.groupHeight;
  for (;;) {
    int32_t bank = s.entryBank;
    if (s.bankOfEachCell) {
      const std::vector<int32_t> banks = BanksNamed(s, state, x, y);
      // Tested before the lookup, so a refused cell adds nothing to the table or the layout. The
      // message names the lower bank first, whichever was read first.
      if (banks.size() > 1) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "セル(%d,%d)に２つのパレットバンクの色があります。(bank=%d,%d)", x, y,
                      std::min(banks[0], banks[1]), std::max(banks[0], banks[1]));
        Fail(state.diagnostics, MessageId::CellInTwoBanks, message);
        return {LayoutOutcome::CellInTwoBanks};
      }
      bank = banks.empty() ? 0 : banks[0];
    }
    std::fill(variants.begin(), variants.end(), 0);
    const std::vector<uint8_t> pixels = ReadPixels(s, state, x, y);
    PackPixels(s, state, pixels, variants.data());
    const bool vertical = s.flipMode == FlipMode::Vertical || s.flipMode == FlipMode::Both;
    const bool horizontal = s.flipMode == FlipMode::Horizontal || s.flipMode == FlipMode::Both;
    if (vertical) PackFlipped(s, state, pixels, true, false, variants.data() + b);
    if (horizontal) PackFlipped(s, state, pixels, false, true, variants.data() + 2 * b);
    if (s.flipMode == FlipMode::Both)
      PackFlipped(s, state, pixels, true, true, variants.data() + 3 * b);

    CellMatch match;
    // With noMerge the match stays unfound, so every position adds a cell of its own, or is
    // refused in Reference mode.
    if (!s.noMerge)
      match =
          FindCellLinear(state.cellTable.data(), b, state.cellCount, variants.data(), s.flipMode);
    if (!match.found && s.cellMode == CellMode::Reference) {
      char message[128];
      std::snprintf(message, sizeof message, "一致セルが存在しません。(%d,%d)\n", x, y);
      Fail(state.diagnostics, MessageId::NoMatchingCell, message);
      return {LayoutOutcome::NoMatch};
    }
    if (!match.found) {
      std::copy(variants.begin(), variants.begin() + b,
                state.cellTable.begin() + static_cast<std::ptrdiff_t>(state.cellCount) * b);
      match = {true, state.cellCount++, 0};
    }
    if (s.bankOfEachCell) {
      if (state.cellBanks.size() <= static_cast<size_t>(match.cellIndex))
        state.cellBanks.resize(static_cast<size_t>(match.cellIndex) + 1, -1);
      // -1 marks a cell without a bank yet. The first use sets it and later uses from other banks
      // leave it alone.
      int8_t& first = state.cellBanks[static_cast<size_t>(match.cellIndex)];
      if (first < 0) first = static_cast<int8_t>(bank);
    }
    // Bank 2, offset 16, horizontal flip and cell 3 give 0x2000 + 0x10 + 0x0400 + 3 = 0x2413,
    // stored as 0x13, 0x24. The parts are added, so an index plus offset above 1023 carries into
    // the flip bits.
    const int32_t value = bank * 4096 + s.layoutOffset + match.flip + match.cellIndex;
    state.maxCellIndex = std::max(state.maxCellIndex, match.cellIndex + s.layoutOffset);
    state.layout[static_cast<size_t>(writePos++)] = static_cast<uint8_t>(value);
    if (s.layoutWide)
      state.layout[static_cast<size_t>(writePos++)] = static_cast<uint8_t>(value >> 8);

    // The next position, step by step as the walk is described.
    remainingWidth -= s.cellWidth;
    // Cells go row by row inside a group, and groups row by row inside the region. With 8 x 8
    // cells and 16 x 16 groups the order is (0,0), (8,0), (0,8), (8,8), then (16,0). The second
    // test cuts a group short at the region's edge.
    if (remainingWidth > 0 && x + s.cellWidth < s.regionX + s.regionWidth) {
      x += s.cellWidth;
      continue;
    }
    remainingWidth = s.groupWidth;
    remainingHeight -= s.cellHeight;
    if (remainingHeight > 0 && y + s.cellHeight < s.regionY + s.regionHeight) {
      x = groupX;
      y += s.cellHeight;
      continue;
    }
    remainingHeight = s.groupHeight;
    if (groupX + s.groupWidth < s.regionX + s.regionWidth) {
      groupX += s.groupWidth;
      x = groupX;
      y = groupY;
      continue;
    }
    groupX = s.regionX;
    groupY += s.groupHeight;
    if (groupY >= s.regionY + s.regionHeight) break;
    x = groupX;
    y = groupY;
  }
  if (s.layoutHeader) {
    std::fill(state.layout.begin(), state.layout.begin() + 16, 0);
    // Seven letters and the closing zero make the 8 bytes.
    std::memcpy(state.layout.data(), "quarvel", 8);
    state.layout[8] = static_cast<uint8_t>(Across(s.regionWidth, s.cellWidth));
    state.layout[9] = static_cast<uint8_t>(Across(s.regionHeight, s.cellHeight));
    state.layout[10] = 1;
    state.layout[12] = 16;
  }
  return {LayoutOutcome::Built, writePos};
}
