#include "cells/picture_indexing.h"

#include <algorithm>
#include <cstddef>

#include "cells/bank_packing.h"
#include "cells/palette_seeding.h"
#include "core/bitmap_format.h"
#include "core/bytes.h"
#include "core/numbers.h"
#include "output/format_text.h"
#include "output/palette_output.h"

namespace {

constexpr uint16_t kTransparent = 0xFFFF;  // no 15-bit colour has bit 15 set
constexpr int32_t kColours15 = 1 << 15;
constexpr int32_t kBankColours = 15;

// The region's pixels as 15-bit colours, top row first, and how many source
// colours share their 15-bit colour with another.
struct RegionColours {
  std::vector<uint16_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t merged = 0;
};

RegionColours ReadRegionColours(std::span<const uint8_t> picture, const IndexingRequest& r) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(picture, width, height, bits);
  RegionColours out;
  out.width = std::max(0, std::min(r.regionWidth, width - r.regionX));
  out.height = std::max(0, std::min(r.regionHeight, height - r.regionY));
  out.pixels.assign(static_cast<std::size_t>(int64_t{out.width} * out.height), kTransparent);
  const uint16_t transparent = r.transparentGiven
                                   ? Color15Of(static_cast<uint8_t>(r.transparentColour >> 16),
                                               static_cast<uint8_t>(r.transparentColour >> 8),
                                               static_cast<uint8_t>(r.transparentColour))
                                   : kTransparent;
  std::vector<bool> seen24(std::size_t{1} << 24, false);
  std::vector<bool> seen15(kColours15, false);
  int32_t distinct24 = 0;
  int32_t distinct15 = 0;
  const int64_t stride = 4 * int64_t{width};
  for (int32_t y = 0; y < out.height; ++y) {
    const uint8_t* row = picture.data() + kBmpHeaderBytes + (height - 1 - (r.regionY + y)) * stride;
    for (int32_t x = 0; x < out.width; ++x) {
      const uint8_t* p = row + 4 * int64_t{r.regionX + x};
      if (p[3] < 128) continue;
      const uint16_t c = Color15Of(p[2], p[1], p[0]);
      if (c == transparent) continue;
      out.pixels[static_cast<std::size_t>(int64_t{y} * out.width + x)] = c;
      const std::size_t c24 = std::size_t{p[2]} << 16 | std::size_t{p[1]} << 8 | p[0];
      if (!seen24[c24]) {
        seen24[c24] = true;
        ++distinct24;
      }
      if (!seen15[c]) {
        seen15[c] = true;
        ++distinct15;
      }
    }
  }
  out.merged = distinct24 - distinct15;
  return out;
}

// An 8-bit plain picture of the source's size, its table entries 0 ... 255
// black and every pixel 0.
std::vector<uint8_t> NewIndexedImage(std::span<const uint8_t> picture) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(picture, width, height, bits);
  std::vector<uint8_t> image(static_cast<std::size_t>(BitmapFileSize(width, height, 8)), 0);
  PutBitmapHeader(image.data(), PlainBitmapFields(width, height, 8));
  return image;
}

// Entry `index` of the table as the 15-bit colour `c`, each component made
// back to 8 bits so the palette output gives `c` again.
void PutColour15(std::vector<uint8_t>& image, int64_t index, uint16_t c) {
  const PaletteEntry entry{static_cast<uint8_t>(((c >> 10) & 31) << 3),
                           static_cast<uint8_t>(((c >> 5) & 31) << 3),
                           static_cast<uint8_t>((c & 31) << 3)};
  PutPaletteEntry(image.data(), kBmpHeaderBytes, index, entry);
}

void PutTransparentEntry(std::vector<uint8_t>& image, int64_t index, const IndexingRequest& r) {
  if (!r.transparentGiven) return;
  const PaletteEntry entry{static_cast<uint8_t>(r.transparentColour),
                           static_cast<uint8_t>(r.transparentColour >> 8),
                           static_cast<uint8_t>(r.transparentColour >> 16)};
  PutPaletteEntry(image.data(), kBmpHeaderBytes, index, entry);
}

// Pixel (x, y) of the region, y from the top, of the indexed picture.
uint8_t& IndexedPixel(std::vector<uint8_t>& image, const IndexingRequest& r, int32_t x, int32_t y) {
  const int32_t height = GetI32LE(&image[kBmpHeightField]);
  const int32_t width = GetI32LE(&image[kBmpWidthField]);
  const int64_t stride = BitmapRowStride(width, 8);
  const int64_t at = BitmapHeaderBytes(8) + (height - 1 - (r.regionY + y)) * stride + r.regionX + x;
  return image[static_cast<std::size_t>(at)];
}

bool IndexOnePalette(const RegionColours& colours, const IndexingRequest& r, Language language,
                     IndexingResult& out, std::string& message) {
  std::vector<uint16_t> used;
  std::vector<bool> seen(kColours15, false);
  for (const uint16_t c : colours.pixels) {
    if (c == kTransparent || seen[c]) continue;
    seen[c] = true;
    used.push_back(c);
  }
  if (used.size() > 255) {
    message = FormatText(MessageText(language, MessageId::AnyTooManyColours),
                         static_cast<int>(used.size()));
    return false;
  }
  std::sort(used.begin(), used.end(), ComesBeforeInBank);
  std::vector<uint8_t> place(kColours15, 0);
  for (std::size_t i = 0; i < used.size(); ++i) {
    place[used[i]] = static_cast<uint8_t>(i + 1);
    PutColour15(out.image, static_cast<int64_t>(i + 1), used[i]);
  }
  PutTransparentEntry(out.image, 0, r);
  for (int32_t y = 0; y < colours.height; ++y) {
    for (int32_t x = 0; x < colours.width; ++x) {
      const uint16_t c = colours.pixels[static_cast<std::size_t>(int64_t{y} * colours.width + x)];
      IndexedPixel(out.image, r, x, y) = c == kTransparent ? 0 : place[c];
    }
  }
  return true;
}

// The colours of the pixels in [x0, x1) x [y0, y1) of the region, sorted,
// each once, transparent left out.
ColourSet CellColours(const RegionColours& colours, int64_t x0, int64_t y0, int64_t x1,
                      int64_t y1) {
  ColourSet set;
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      const uint16_t c = colours.pixels[static_cast<std::size_t>(y * colours.width + x)];
      if (c != kTransparent) set.push_back(c);
    }
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

// The colour set of every cell of the region, row by row; false with the
// refusal when a cell has more than a bank holds. One palette (depth 8) has
// no limit per cell: the palette's own is the caller's.
bool CollectCellSets(const RegionColours& colours, const IndexingRequest& r, Language language,
                     std::vector<ColourSet>& sets, std::string& message) {
  const int64_t columns = CeilDiv(colours.width, r.cellWidth);
  const int64_t rows = CeilDiv(colours.height, r.cellHeight);
  sets.clear();
  for (int64_t cy = 0; cy < rows; ++cy) {
    for (int64_t cx = 0; cx < columns; ++cx) {
      const int64_t x0 = cx * r.cellWidth;
      const int64_t y0 = cy * r.cellHeight;
      sets.push_back(CellColours(colours, x0, y0,
                                 std::min<int64_t>(colours.width, x0 + r.cellWidth),
                                 std::min<int64_t>(colours.height, y0 + r.cellHeight)));
      if (r.depth == 4 && sets.back().size() > static_cast<std::size_t>(kBankColours)) {
        message = FormatText(MessageText(language, MessageId::AnyCellColours),
                             static_cast<int>(r.regionX + x0), static_cast<int>(r.regionY + y0),
                             static_cast<int>(sets.back().size()));
        return false;
      }
    }
  }
  return true;
}

// Each cell's pixels as bank x `bankEntries` + 1 + the colour's place in its
// bank, and the table's entries from the banks.
void DrawInBanks(const RegionColours& colours, const IndexingRequest& r,
                 const std::vector<ColourSet>& banks, const std::vector<int32_t>& bankOfSet,
                 int32_t bankEntries, IndexingResult& out) {
  std::vector<uint8_t> place(banks.size() * kColours15, 0);
  for (std::size_t b = 0; b < banks.size(); ++b) {
    const ColourSet& bank = banks[b];
    const std::size_t first = b * static_cast<std::size_t>(bankEntries);
    for (std::size_t i = 0; i < bank.size(); ++i) {
      uint8_t& at = place[b * kColours15 + bank[i]];
      if (at == 0) at = static_cast<uint8_t>(i + 1);  // a colour twice: its first place
      PutColour15(out.image, static_cast<int64_t>(first + i + 1), bank[i]);
    }
    PutTransparentEntry(out.image, static_cast<int64_t>(first), r);
  }
  const int32_t columns = static_cast<int32_t>(CeilDiv(colours.width, r.cellWidth));
  for (int32_t y = 0; y < colours.height; ++y) {
    for (int32_t x = 0; x < colours.width; ++x) {
      const std::size_t cell =
          static_cast<std::size_t>(int64_t{y / r.cellHeight} * columns + x / r.cellWidth);
      const auto bank = static_cast<std::size_t>(bankOfSet[cell]);
      const uint16_t c = colours.pixels[static_cast<std::size_t>(int64_t{y} * colours.width + x)];
      const uint8_t colour = c == kTransparent ? 0 : place[bank * kColours15 + c];
      IndexedPixel(out.image, r, x, y) = static_cast<uint8_t>(bankEntries * bank + colour);
    }
  }
}

bool IndexInBanks(const RegionColours& colours, const IndexingRequest& r, Language language,
                  IndexingResult& out, std::string& message) {
  std::vector<ColourSet> sets;
  if (!CollectCellSets(colours, r, language, sets, message)) return false;
  const BankPacking packing = PackColourSets(sets, kBankColours, r.maxBanks);
  if (!packing.fits) {
    message = FormatText(MessageText(language, MessageId::AnyBanksNeeded), packing.banksNeeded,
                         packing.lowerBound, r.maxBanks);
    return false;
  }
  DrawInBanks(colours, r, packing.banks, packing.bankOfSet, 16, out);
  out.banks = std::max<int32_t>(1, static_cast<int32_t>(packing.banks.size()));
  if (packing.banks.empty()) PutTransparentEntry(out.image, 0, r);
  return true;
}

// One palette's refusal: the colours of the given palette and of every cell.
std::string TooManyColoursRefusal(const std::vector<ColourSet>& sets, const IndexingRequest& r,
                                  Language language) {
  ColourSet all = r.givenBanks.empty() ? ColourSet{} : r.givenBanks[0];
  for (const ColourSet& set : sets) all.insert(all.end(), set.begin(), set.end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return FormatText(MessageText(language, MessageId::AnyTooManyColours),
                    static_cast<int>(all.size()));
}

// The refusal of a placing in given banks that failed.
std::string GivenBanksRefusal(const std::vector<ColourSet>& sets, const GivenBankPlacing& placing,
                              const RegionColours& colours, const IndexingRequest& r,
                              Language language) {
  if (placing.failedSet >= 0) {
    const int32_t columns = static_cast<int32_t>(CeilDiv(colours.width, r.cellWidth));
    return FormatText(MessageText(language, MessageId::AnyPaletteMissingColour),
                      r.regionX + placing.failedSet % columns * r.cellWidth,
                      r.regionY + placing.failedSet / columns * r.cellHeight,
                      static_cast<unsigned>(placing.missingColour));
  }
  if (r.depth == 4)
    return FormatText(MessageText(language, MessageId::AnyBanksNeeded), placing.banksNeeded,
                      placing.lowerBound, r.maxBanks);
  return TooManyColoursRefusal(sets, r, language);
}

// Cells placed in the banks of the palette given, which keep their places.
bool IndexInGivenBanks(const RegionColours& colours, const IndexingRequest& r, Language language,
                       IndexingResult& out, std::string& message) {
  const bool onePalette = r.depth == 8;
  // A palette that starts empty is the picture's own, in the canonical order;
  // made directly, as packing thousands of cells into one bank is slow.
  if (onePalette && r.givenBanks.empty())
    return IndexOnePalette(colours, r, language, out, message);
  std::vector<ColourSet> sets;
  if (!CollectCellSets(colours, r, language, sets, message)) return false;
  // A cell past what one palette holds could be placed nowhere.
  for (const ColourSet& set : sets) {
    if (!onePalette || set.size() <= 255) continue;
    message = TooManyColoursRefusal(sets, r, language);
    return false;
  }
  const GivenBankPlacing placing = PlaceInGivenBanks(
      sets, r.givenBanks, r.strict, onePalette ? 255 : kBankColours, onePalette ? 1 : r.maxBanks);
  if (!placing.placed) {
    message = GivenBanksRefusal(sets, placing, colours, r, language);
    return false;
  }
  DrawInBanks(colours, r, placing.banks, placing.bankOfSet, onePalette ? 256 : 16, out);
  out.banks = onePalette ? 0 : static_cast<int32_t>(placing.banks.size());
  return true;
}

}  // namespace

bool IndexPicture(std::span<const uint8_t> picture, const IndexingRequest& request,
                  Language language, IndexingResult& out, std::string& message) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(picture, width, height, bits);
  // Only the plain 32-bit form is read: anything else would be read past.
  if (bits != 32 || width <= 0 || height <= 0 ||
      GetBitmapU32(picture, kBmpPixelOffsetField) != kBmpHeaderBytes ||
      static_cast<int64_t>(picture.size()) < BitmapFileSize(width, height, 32)) {
    message = FormatText(MessageText(language, MessageId::AnyNotPlainPicture), int{bits},
                         static_cast<long long>(picture.size()));
    return false;
  }
  const RegionColours colours = ReadRegionColours(picture, request);
  out = IndexingResult{};
  out.image = NewIndexedImage(picture);
  out.mergedColours = colours.merged;
  if (request.paletteGiven) return IndexInGivenBanks(colours, request, language, out, message);
  if (request.depth == 8) return IndexOnePalette(colours, request, language, out, message);
  return IndexInBanks(colours, request, language, out, message);
}
