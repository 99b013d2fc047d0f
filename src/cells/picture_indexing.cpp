#include "cells/picture_indexing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <new>

#include "cells/bank_packing.h"
#include "cells/palette_seeding.h"
#include "core/bytes.h"
#include "core/numbers.h"
#include "output/format_text.h"
#include "output/palette_output.h"

namespace {

constexpr uint16_t kTransparent = 0xFFFF;  // no 15-bit colour has bit 15 set
constexpr int32_t kColours15 = 1 << 15;
constexpr int32_t kBankColours = 15;

// The region of the picture, read as 15-bit colours where they are asked
// for: the picture itself is the only copy of its pixels, so the indexing
// costs its one byte a pixel of output and the tables.
struct RegionColours {
  const uint8_t* top = nullptr;  // the picture's top row
  std::ptrdiff_t stride = 0;
  int bits = 32;  // 32, or a palette picture's 4 or 8
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 0;  // of the region, inside the picture
  int32_t height = 0;
  uint16_t transparent = kTransparent;  // the --transparent colour's 15 bits
  // Palette pictures: each index's 15-bit colour (index 0 transparent), and
  // its 24 bits.
  std::array<uint16_t, 256> indexColour{};
  std::array<uint32_t, 256> indexRgb{};
};

const uint8_t* RegionRow(const RegionColours& c, int64_t y) {
  return c.top + (c.y0 + y) * c.stride;
}

uint8_t IndexIn(const uint8_t* row, int64_t x, int bits) {
  if (bits == 8) return row[x];
  const uint8_t byte = row[x / 2];
  return x % 2 == 0 ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
}

// Pixel (x, y) of the region, y from the top: its 15-bit colour, or
// kTransparent for alpha below 128 or the --transparent colour.
uint16_t ColourAt(const RegionColours& c, int64_t x, int64_t y) {
  const uint8_t* row = RegionRow(c, y);
  if (c.bits != 32) return c.indexColour[IndexIn(row, c.x0 + x, c.bits)];
  const uint8_t* p = row + 4 * (c.x0 + x);
  if (p[3] < 128) return kTransparent;
  const uint16_t colour = Color15Of(p[0], p[1], p[2]);
  return colour == c.transparent ? kTransparent : colour;
}

// The same pixel's 24 bits, red high.
uint32_t RgbAt(const RegionColours& c, int64_t x, int64_t y) {
  const uint8_t* row = RegionRow(c, y);
  if (c.bits != 32) return c.indexRgb[IndexIn(row, c.x0 + x, c.bits)];
  const uint8_t* p = row + 4 * (c.x0 + x);
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

RegionColours ReadRegionColours(const Picture& picture, const IndexingRequest& r) {
  const int32_t width = picture.width;
  const int32_t height = picture.height;
  const int32_t bits = picture.bits;
  RegionColours c;
  c.top = picture.top;
  c.stride = picture.stride;
  c.bits = bits;
  c.x0 = r.regionX;
  c.y0 = r.regionY;
  c.width = std::max(0, std::min(r.regionWidth, width - r.regionX));
  c.height = std::max(0, std::min(r.regionHeight, height - r.regionY));
  if (r.transparentGiven)
    c.transparent = Color15Of(static_cast<uint8_t>(r.transparentColour >> 16),
                              static_cast<uint8_t>(r.transparentColour >> 8),
                              static_cast<uint8_t>(r.transparentColour));
  for (int i = 0; bits != 32 && i < 256; ++i) {
    const Rgba e = i < static_cast<int>(picture.palette.size())
                       ? picture.palette[static_cast<std::size_t>(i)]
                       : Rgba{};
    const uint16_t colour = Color15Of(e.red, e.green, e.blue);
    c.indexColour[static_cast<std::size_t>(i)] =
        i == 0 || colour == c.transparent ? kTransparent : colour;
    c.indexRgb[static_cast<std::size_t>(i)] =
        uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
  }
  return c;
}

// How many of the region's source colours share their 15-bit colour with
// another.
int32_t CountMergedColours(const RegionColours& c) {
  std::vector<bool> seen24(std::size_t{1} << 24, false);
  std::vector<bool> seen15(kColours15, false);
  int32_t distinct24 = 0;
  int32_t distinct15 = 0;
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) {
      const uint16_t colour = ColourAt(c, x, y);
      if (colour == kTransparent) continue;
      const uint32_t rgb = RgbAt(c, x, y);
      if (!seen24[rgb]) {
        seen24[rgb] = true;
        ++distinct24;
      }
      if (!seen15[colour]) {
        seen15[colour] = true;
        ++distinct15;
      }
    }
  }
  return distinct24 - distinct15;
}

// Entry `index` of the palette as the 15-bit colour `c`, each component made
// back to 8 bits so the palette output gives `c` again.
void PutColour15(Picture& image, int64_t index, uint16_t c) {
  image.palette[static_cast<std::size_t>(index)] =
      Rgba{static_cast<uint8_t>((c & 31) << 3), static_cast<uint8_t>(((c >> 5) & 31) << 3),
           static_cast<uint8_t>(((c >> 10) & 31) << 3), 255};
}

void PutTransparentEntry(Picture& image, int64_t index, const IndexingRequest& r) {
  if (!r.transparentGiven) return;
  image.palette[static_cast<std::size_t>(index)] =
      Rgba{static_cast<uint8_t>(r.transparentColour >> 16),
           static_cast<uint8_t>(r.transparentColour >> 8),
           static_cast<uint8_t>(r.transparentColour), 255};
}

// Pixel (x, y) of the region, y from the top, of the indexed picture.
uint8_t& IndexedPixel(Picture& image, const IndexingRequest& r, int32_t x, int32_t y) {
  return MutableRow(image, r.regionY + y)[r.regionX + x];
}

bool IndexOnePalette(const RegionColours& colours, const IndexingRequest& r, Language language,
                     IndexingResult& out, std::string& message) {
  std::vector<uint16_t> used;
  std::vector<bool> seen(kColours15, false);
  for (int32_t y = 0; y < colours.height; ++y) {
    for (int32_t x = 0; x < colours.width; ++x) {
      const uint16_t c = ColourAt(colours, x, y);
      if (c == kTransparent || seen[c]) continue;
      seen[c] = true;
      used.push_back(c);
    }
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
      const uint16_t c = ColourAt(colours, x, y);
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
      const uint16_t c = ColourAt(colours, x, y);
      if (c != kTransparent) set.push_back(c);
    }
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

// The colour sets of the region's cells: each distinct set once, in the order
// the cells first show it, and every cell's set, row by row. A picture of
// millions of cells has few distinct sets, and the packer needs no more.
struct CellSets {
  std::vector<ColourSet> distinct;
  std::vector<int32_t> setOfCell;
};

// False with the refusal when a cell has more colours than a bank holds. One
// palette (depth 8) has no limit per cell: the palette's own is the caller's.
bool CollectCellSets(const RegionColours& colours, const IndexingRequest& r, Language language,
                     CellSets& sets, std::string& message) {
  const int64_t columns = CeilDiv(colours.width, r.cellWidth);
  const int64_t rows = CeilDiv(colours.height, r.cellHeight);
  std::map<ColourSet, int32_t> known;
  sets = CellSets{};
  sets.setOfCell.reserve(static_cast<std::size_t>(columns * rows));
  for (int64_t cy = 0; cy < rows; ++cy) {
    for (int64_t cx = 0; cx < columns; ++cx) {
      const int64_t x0 = cx * r.cellWidth;
      const int64_t y0 = cy * r.cellHeight;
      ColourSet set =
          CellColours(colours, x0, y0, std::min<int64_t>(colours.width, x0 + r.cellWidth),
                      std::min<int64_t>(colours.height, y0 + r.cellHeight));
      if (r.depth == 4 && set.size() > static_cast<std::size_t>(kBankColours)) {
        message = FormatText(MessageText(language, MessageId::AnyCellColours),
                             static_cast<int>(r.regionX + x0), static_cast<int>(r.regionY + y0),
                             static_cast<int>(set.size()));
        return false;
      }
      const auto [at, added] = known.emplace(set, static_cast<int32_t>(sets.distinct.size()));
      if (added) sets.distinct.push_back(std::move(set));
      sets.setOfCell.push_back(at->second);
    }
  }
  return true;
}

// Each cell's bank, from the bank of each distinct set.
std::vector<int32_t> BankOfCells(const CellSets& sets, const std::vector<int32_t>& bankOfSet) {
  std::vector<int32_t> bankOfCell(sets.setOfCell.size());
  for (std::size_t i = 0; i < bankOfCell.size(); ++i)
    bankOfCell[i] = bankOfSet[static_cast<std::size_t>(sets.setOfCell[i])];
  return bankOfCell;
}

// Each cell's pixels as bank x `bankEntries` + 1 + the colour's place in its
// bank, and the table's entries from the banks.
void DrawInBanks(const RegionColours& colours, const IndexingRequest& r,
                 const std::vector<ColourSet>& banks, const std::vector<int32_t>& bankOfCell,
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
      const auto bank = static_cast<std::size_t>(bankOfCell[cell]);
      const uint16_t c = ColourAt(colours, x, y);
      const uint8_t colour = c == kTransparent ? 0 : place[bank * kColours15 + c];
      IndexedPixel(out.image, r, x, y) = static_cast<uint8_t>(bankEntries * bank + colour);
    }
  }
}

bool IndexInBanks(const RegionColours& colours, const IndexingRequest& r, Language language,
                  IndexingResult& out, std::string& message) {
  CellSets sets;
  if (!CollectCellSets(colours, r, language, sets, message)) return false;
  const BankPacking packing = PackColourSets(sets.distinct, kBankColours, r.maxBanks);
  if (!packing.fits) {
    message = FormatText(MessageText(language, MessageId::AnyBanksNeeded), packing.banksNeeded,
                         packing.lowerBound, r.maxBanks);
    return false;
  }
  DrawInBanks(colours, r, packing.banks, BankOfCells(sets, packing.bankOfSet), 16, out);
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
  CellSets cellSets;
  if (!CollectCellSets(colours, r, language, cellSets, message)) return false;
  // Placing in given banks goes cell by cell: a bank grown for one cell may
  // take a later one.
  std::vector<ColourSet> sets;
  sets.reserve(cellSets.setOfCell.size());
  for (const int32_t set : cellSets.setOfCell)
    sets.push_back(cellSets.distinct[static_cast<std::size_t>(set)]);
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

// RGBA or a 4- or 8-bit palette picture, with rows to read.
bool IsReadablePicture(const Picture& picture) {
  return picture.width > 0 && picture.height > 0 && picture.top != nullptr &&
         (picture.bits == 4 || picture.bits == 8 || picture.bits == 32);
}

}  // namespace

bool IndexPicture(const Picture& picture, const IndexingRequest& request, Language language,
                  IndexingResult& out, std::string& message) {
  if (!IsReadablePicture(picture)) {
    message = FormatText(
        MessageText(language, MessageId::AnyNotPlainPicture), static_cast<int>(picture.bits),
        static_cast<long long>(PictureRowBytes(picture.width, picture.bits) * picture.height));
    return false;
  }
  const RegionColours colours = ReadRegionColours(picture, request);
  out = IndexingResult{};
  out.image = NewPicture(picture.width, picture.height, 8);
  if (out.image.width == 0) throw std::bad_alloc();
  out.mergedColours = CountMergedColours(colours);
  if (request.paletteGiven) return IndexInGivenBanks(colours, request, language, out, message);
  if (request.depth == 8) return IndexOnePalette(colours, request, language, out, message);
  return IndexInBanks(colours, request, language, out, message);
}

bool CollectPictureColours(const Picture& picture, const IndexingRequest& request,
                           Language language, PictureColourSets& out, std::string& message) {
  if (!IsReadablePicture(picture)) {
    IndexingResult unused;
    return IndexPicture(picture, request, language, unused, message);
  }
  const RegionColours colours = ReadRegionColours(picture, request);
  CellSets sets;
  // One palette has no limit per cell: its own is checked over all pictures.
  if (!CollectCellSets(colours, request, language, sets, message)) return false;
  out.distinct = std::move(sets.distinct);
  out.setOfCell = std::move(sets.setOfCell);
  out.columns = static_cast<int32_t>(CeilDiv(colours.width, request.cellWidth));
  out.mergedColours = CountMergedColours(colours);
  return true;
}

namespace {

// One palette of 255 colours for every picture, in the canonical order.
bool PlanOnePalette(const std::vector<PictureColourSets>& pictures, const IndexingRequest& r,
                    Language language, SharedPalette& out, std::string& message) {
  ColourSet all;
  for (const PictureColourSets& p : pictures)
    for (const ColourSet& set : p.distinct) all.insert(all.end(), set.begin(), set.end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (all.size() > 255) {
    message = TooManyColoursRefusal({all}, r, language);
    return false;
  }
  std::sort(all.begin(), all.end(), ComesBeforeInBank);
  out.banks = {all};
  for (const PictureColourSets& p : pictures) out.bankOfCell.emplace_back(p.setOfCell.size(), 0);
  return true;
}

// Every distinct set of every picture packed at once, in the sets' own order.
bool PlanPackedBanks(const std::vector<PictureColourSets>& pictures, const IndexingRequest& r,
                     Language language, SharedPalette& out, std::string& message) {
  std::map<ColourSet, int32_t> unionOfSets;
  for (const PictureColourSets& p : pictures)
    for (const ColourSet& set : p.distinct) unionOfSets.emplace(set, 0);
  std::vector<ColourSet> sorted;
  for (auto& [set, place] : unionOfSets) {
    place = static_cast<int32_t>(sorted.size());
    sorted.push_back(set);
  }
  const BankPacking packing = PackColourSets(sorted, kBankColours, r.maxBanks);
  out.lowerBound = packing.lowerBound;
  if (!packing.fits) {
    message = FormatText(MessageText(language, MessageId::AnyBanksNeeded), packing.banksNeeded,
                         packing.lowerBound, r.maxBanks);
    return false;
  }
  out.banks = packing.banks;
  out.banksUsed = std::max<int32_t>(1, static_cast<int32_t>(packing.banks.size()));
  for (const PictureColourSets& p : pictures) {
    std::vector<int32_t> bankOfDistinct;
    for (const ColourSet& set : p.distinct)
      bankOfDistinct.push_back(packing.bankOfSet[static_cast<size_t>(unionOfSets.at(set))]);
    std::vector<int32_t>& banks = out.bankOfCell.emplace_back();
    banks.reserve(p.setOfCell.size());
    for (const int32_t set : p.setOfCell) banks.push_back(bankOfDistinct[static_cast<size_t>(set)]);
  }
  return true;
}

// The palette given: every cell of every picture placed in picture order.
bool PlanGivenBanks(const std::vector<PictureColourSets>& pictures, const IndexingRequest& r,
                    Language language, SharedPalette& out, std::string& message) {
  const bool onePalette = r.depth == 8;
  std::vector<ColourSet> sets;
  for (const PictureColourSets& p : pictures)
    for (const int32_t set : p.setOfCell) sets.push_back(p.distinct[static_cast<size_t>(set)]);
  for (const ColourSet& set : sets) {
    if (!onePalette || set.size() <= 255) continue;
    message = TooManyColoursRefusal(sets, r, language);
    return false;
  }
  const GivenBankPlacing placing = PlaceInGivenBanks(
      sets, r.givenBanks, r.strict, onePalette ? 255 : kBankColours, onePalette ? 1 : r.maxBanks);
  if (!placing.placed) {
    if (placing.failedSet >= 0) {
      int32_t cell = placing.failedSet;
      out.failedPicture = 0;
      while (cell >= static_cast<int32_t>(
                         pictures[static_cast<size_t>(out.failedPicture)].setOfCell.size()))
        cell -= static_cast<int32_t>(
            pictures[static_cast<size_t>(out.failedPicture++)].setOfCell.size());
      const int32_t columns = pictures[static_cast<size_t>(out.failedPicture)].columns;
      message = FormatText(MessageText(language, MessageId::AnyPaletteMissingColour),
                           r.regionX + cell % columns * r.cellWidth,
                           r.regionY + cell / columns * r.cellHeight,
                           static_cast<unsigned>(placing.missingColour));
    } else if (r.depth == 4) {
      message = FormatText(MessageText(language, MessageId::AnyBanksNeeded), placing.banksNeeded,
                           placing.lowerBound, r.maxBanks);
    } else {
      message = TooManyColoursRefusal(sets, r, language);
    }
    return false;
  }
  out.banks = placing.banks;
  out.banksUsed = onePalette ? 0 : static_cast<int32_t>(placing.banks.size());
  size_t next = 0;
  for (const PictureColourSets& p : pictures) {
    const auto first = placing.bankOfSet.begin() + static_cast<std::ptrdiff_t>(next);
    next += p.setOfCell.size();
    out.bankOfCell.emplace_back(first,
                                placing.bankOfSet.begin() + static_cast<std::ptrdiff_t>(next));
  }
  return true;
}

}  // namespace

bool PlanSharedPalette(const std::vector<PictureColourSets>& pictures,
                       const IndexingRequest& request, Language language, SharedPalette& out,
                       std::string& message) {
  out = SharedPalette{};
  if (request.paletteGiven) return PlanGivenBanks(pictures, request, language, out, message);
  if (request.depth == 8) return PlanOnePalette(pictures, request, language, out, message);
  return PlanPackedBanks(pictures, request, language, out, message);
}

void DrawInSharedPalette(const Picture& picture, const IndexingRequest& request,
                         const SharedPalette& palette, size_t which, IndexingResult& out) {
  const RegionColours colours = ReadRegionColours(picture, request);
  out = IndexingResult{};
  out.image = NewPicture(picture.width, picture.height, 8);
  if (out.image.width == 0) throw std::bad_alloc();
  const bool onePalette = request.depth == 8;
  DrawInBanks(colours, request, palette.banks, palette.bankOfCell[which], onePalette ? 256 : 16,
              out);
  if (palette.banks.empty() || (onePalette && palette.banks[0].empty()))
    PutTransparentEntry(out.image, 0, request);
  out.banks = palette.banksUsed;
}
