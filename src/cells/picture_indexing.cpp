#include "cells/picture_indexing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <map>
#include <new>
#include <thread>

#include "cells/bank_packing.h"
#include "cells/group_banks.h"
#include "cells/palette_seeding.h"
#include "cells/picture_reduction.h"
#include "core/bytes.h"
#include "core/numbers.h"
#include "output/format_text.h"
#include "output/palette_output.h"
#include "output/platform.h"

namespace {

constexpr uint16_t kTransparent = 0xFFFF;  // no 15-bit colour has bit 15 set
constexpr int32_t kColours15 = 1 << 15;
constexpr int32_t kBankColours = 15;
// Work a worker thread must have at least: cells to read, pixels to draw.
constexpr int64_t kCellsABand = 2048;
constexpr int64_t kPixelsABand = 1 << 17;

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

// The 24-bit colours seen behind each 15-bit colour. A 15-bit colour drops
// the 3 low bits of each channel; the first low bits seen with a colour are
// kept in a table, and a colour seen with others too gets a mask of 512 bits
// (one a low-bit triple). So most pixels cost one compare, masks are made
// only for colours that merge, and a band's record merges into another's.
struct SourceColours {
  std::vector<uint16_t> firstLow;  // kColours15 entries once used; kNoLow: not seen
  std::vector<uint16_t> maskOf;    // kColours15 entries once a mask is: 0, or 1 + its number
  std::vector<uint16_t> colour;    // of each mask
  std::vector<std::array<uint64_t, 8>> masks;
};

constexpr uint16_t kNoLow = 0xFFFF;

// Colour `colour` seen with low bits `low` (red's high, blue's low), when
// they are not its first ones: rare, so kept out of the pixel loop.
[[gnu::noinline]] void NoteOtherLow(SourceColours& s, uint16_t colour, uint32_t low) {
  uint16_t& first = s.firstLow[colour];
  if (first == kNoLow) {
    first = static_cast<uint16_t>(low);
    return;
  }
  if (s.maskOf.empty()) s.maskOf.assign(kColours15, 0);
  uint16_t& at = s.maskOf[colour];
  if (at == 0) {
    s.colour.push_back(colour);
    s.masks.emplace_back()[first >> 6] |= uint64_t{1} << (first & 63);
    at = static_cast<uint16_t>(s.masks.size());
  }
  s.masks[at - 1u][low >> 6] |= uint64_t{1} << (low & 63);
}

uint32_t LowBits(uint8_t red, uint8_t green, uint8_t blue) {
  return (red & 7u) << 6 | (green & 7u) << 3 | (blue & 7u);
}

// Row y of the region, y from the top, as 15-bit colours (kTransparent where
// transparent) into `out`, width entries: one pass a row instead of one look
// at the picture's fields a pixel. A truecolour row's source colours go to
// `sources` when given.
void ConvertRow(const RegionColours& c, int64_t y, uint16_t* out,
                SourceColours* sources = nullptr) {
  const uint8_t* row = RegionRow(c, y);
  if (c.bits == 8) {
    for (int32_t x = 0; x < c.width; ++x) out[x] = c.indexColour[row[c.x0 + x]];
    return;
  }
  if (c.bits == 4) {
    for (int32_t x = 0; x < c.width; ++x) out[x] = c.indexColour[IndexIn(row, c.x0 + x, 4)];
    return;
  }
  const uint8_t* p = row + std::ptrdiff_t{4} * c.x0;
  if (sources != nullptr && sources->firstLow.empty()) sources->firstLow.assign(kColours15, kNoLow);
  for (int32_t x = 0; x < c.width; ++x, p += 4) {
    const uint16_t colour = Color15Of(p[0], p[1], p[2]);
    const bool clear = p[3] < 128 || colour == c.transparent;
    out[x] = clear ? kTransparent : colour;
    if (sources == nullptr || clear) continue;
    const uint32_t low = LowBits(p[0], p[1], p[2]);
    if (sources->firstLow[colour] != low) NoteOtherLow(*sources, colour, low);
  }
}

void MergeSourceColours(SourceColours& into, const SourceColours& from) {
  if (from.firstLow.empty()) return;
  if (into.firstLow.empty()) into.firstLow.assign(kColours15, kNoLow);
  for (int32_t colour = 0; colour < kColours15; ++colour) {
    const uint16_t low = from.firstLow[static_cast<std::size_t>(colour)];
    if (low != kNoLow && into.firstLow[static_cast<std::size_t>(colour)] != low)
      NoteOtherLow(into, static_cast<uint16_t>(colour), low);
  }
  for (std::size_t i = 0; i < from.masks.size(); ++i)
    for (uint32_t bit = 0; bit < 512; ++bit)
      if (from.masks[i][bit >> 6] >> (bit & 63) & 1) NoteOtherLow(into, from.colour[i], bit);
}

// How many source colours share their 15-bit colour with another.
int32_t MergedColoursOf(const SourceColours& s) {
  int32_t merged = 0;
  for (const std::array<uint64_t, 8>& mask : s.masks) {
    int32_t count = 0;
    for (const uint64_t word : mask) count += std::popcount(word);
    merged += count - 1;
  }
  return merged;
}

// The same count for a palette picture, whose source colours are its
// indices' colours.
int32_t PaletteMergedColours(const RegionColours& c) {
  std::array<bool, 256> seenIndex{};
  for (int32_t y = 0; y < c.height; ++y) {
    const uint8_t* row = RegionRow(c, y);
    for (int32_t x = 0; x < c.width; ++x) seenIndex[IndexIn(row, c.x0 + x, c.bits)] = true;
  }
  SourceColours s;
  s.firstLow.assign(kColours15, kNoLow);
  for (std::size_t i = 0; i < 256; ++i) {
    if (!seenIndex[i] || c.indexColour[i] == kTransparent) continue;
    const uint32_t rgb = c.indexRgb[i];
    const uint32_t low = LowBits(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    if (s.firstLow[c.indexColour[i]] != low) NoteOtherLow(s, c.indexColour[i], low);
  }
  return MergedColoursOf(s);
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

// The indexed picture, its rows not cleared: the drawing writes the region,
// the two below the rest, so each fresh page is touched once, mostly by the
// worker drawing it.
Picture NewIndexedPicture(const Picture& picture) {
  Picture image = NewPictureForOverwrite(picture.width, picture.height, 8);
  if (image.width == 0) throw std::bad_alloc();
  return image;
}

// Whether the indexed picture can take the RGBA rows' place: each row's
// indices at the start of its own row, written after that row was read, so
// the one buffer of a decoded picture serves both.
bool CanDrawOver(const Picture& picture, const IndexingRequest& r) {
  return r.drawOverPicture && !r.reduce && picture.bits == 32 && picture.ownRows &&
         picture.owner.use_count() == 1 && picture.stride == std::ptrdiff_t{4} * picture.width;
}

Picture IndexedOver(const Picture& picture) {
  Picture image;
  image.width = picture.width;
  image.height = picture.height;
  image.bits = 8;
  image.palette.assign(256, Rgba{0, 0, 0, 255});
  image.top = picture.top;
  image.stride = picture.stride;
  image.owner = picture.owner;
  image.ownRows = true;
  return image;
}

// The indices drawn over RGBA rows closed up into rows of their own width,
// in order (each moves down, never over one not yet moved), and the rest of
// the buffer given back.
void CloseUpRows(Picture& image) {
  uint8_t* base = MutableRow(image, 0);
  const auto width = static_cast<std::size_t>(image.width);
  for (int32_t y = 1; y < image.height; ++y)
    std::memmove(base + static_cast<std::size_t>(y) * width, MutableRow(image, y), width);
  const std::size_t used = width * static_cast<std::size_t>(image.height);
  ReleasePages(base + used, static_cast<std::size_t>(image.stride) * image.height - used);
  image.stride = static_cast<std::ptrdiff_t>(width);
}

// Zeros in the rows above and below the region, or everywhere when it is
// empty.
void ClearRowsOutsideRegion(const RegionColours& c, Picture& image) {
  const bool empty = c.width == 0 || c.height == 0;
  for (int32_t y = 0; y < image.height; ++y)
    if (empty || y < c.y0 || y >= c.y0 + c.height)
      std::fill_n(MutableRow(image, y), image.width, uint8_t{0});
}

// Zeros beside the region in row y of the region.
void ClearBesideRegion(const RegionColours& c, int32_t y, Picture& image) {
  uint8_t* row = MutableRow(image, c.y0 + y);
  std::fill(row, row + c.x0, uint8_t{0});
  std::fill(row + c.x0 + c.width, row + image.width, uint8_t{0});
}

bool IndexOnePalette(const RegionColours& colours, const IndexingRequest& r, Language language,
                     IndexingResult& out, std::string& message) {
  std::vector<uint16_t> used;
  std::vector<bool> seen(kColours15, false);
  std::vector<uint16_t> row(static_cast<std::size_t>(colours.width));
  SourceColours sources;
  for (int32_t y = 0; y < colours.height; ++y) {
    ConvertRow(colours, y, row.data(), &sources);
    for (const uint16_t c : row) {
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
  out.mergedColours = colours.bits == 32 ? MergedColoursOf(sources) : PaletteMergedColours(colours);
  ClearRowsOutsideRegion(colours, out.image);
  for (int32_t y = 0; colours.width > 0 && y < colours.height; ++y) {
    ConvertRow(colours, y, row.data());
    ClearBesideRegion(colours, y, out.image);
    uint8_t* indexed = &IndexedPixel(out.image, r, 0, y);
    for (int32_t x = 0; x < colours.width; ++x) {
      const uint16_t c = row[static_cast<std::size_t>(x)];
      indexed[x] = c == kTransparent ? 0 : place[c];
    }
  }
  return true;
}

// One cell's colours, sorted, each once, transparent left out. Up to a
// bank's worth they stay in the fixed array; a cell of more (a refusal at
// depth 4, a cell of one palette at depth 8) goes to `wide`, reused from
// cell to cell, so no cell allocates. `seen` marks the fixed array's colours
// while a cell is read: one bit test a pixel instead of a scan of the array.
struct CellColourSet {
  std::array<uint16_t, kBankColours> small{};
  int32_t count = 0;
  bool isWide = false;
  std::vector<uint16_t> wide;
  std::array<uint64_t, kColours15 / 64> seen{};
  const uint16_t* data() const { return isWide ? wide.data() : small.data(); }
  std::size_t size() const { return isWide ? wide.size() : static_cast<std::size_t>(count); }
};

// Every colour of columns [x0, x1) of `rows` rows, sorted, each once.
void WideCellColours(const uint16_t* band, int64_t width, int64_t rows, int64_t x0, int64_t x1,
                     CellColourSet& set) {
  set.isWide = true;
  set.wide.clear();
  for (int64_t wy = 0; wy < rows; ++wy) {
    for (int64_t wx = x0; wx < x1; ++wx) {
      const uint16_t w = band[wy * width + wx];
      if (w != kTransparent) set.wide.push_back(w);
    }
  }
  std::sort(set.wide.begin(), set.wide.end());
  set.wide.erase(std::unique(set.wide.begin(), set.wide.end()), set.wide.end());
}

// The colours of columns [x0, x1) of the `rows` rows of `band` (the region's
// 15-bit colours, `width` a row).
void CellColours(const uint16_t* band, int64_t width, int64_t rows, int64_t x0, int64_t x1,
                 CellColourSet& set) {
  set.count = 0;
  set.isWide = false;
  uint16_t last = kTransparent;
  bool full = false;
  for (int64_t y = 0; y < rows && !full; ++y) {
    const uint16_t* row = band + y * width;
    for (int64_t x = x0; x < x1; ++x) {
      const uint16_t c = row[x];
      if (c == kTransparent || c == last) continue;
      last = c;
      uint64_t& word = set.seen[c >> 6];
      const uint64_t bit = uint64_t{1} << (c & 63);
      if (word & bit) continue;
      if (set.count == kBankColours) {
        full = true;
        break;
      }
      word |= bit;
      set.small[static_cast<std::size_t>(set.count++)] = c;
    }
  }
  for (int32_t i = 0; i < set.count; ++i) {
    const uint16_t c = set.small[static_cast<std::size_t>(i)];
    set.seen[c >> 6] = 0;
  }
  if (full) return WideCellColours(band, width, rows, x0, x1, set);
  std::sort(set.small.begin(), set.small.begin() + set.count);
}

// The colour sets of the region's cells: each distinct set once, in the order
// the cells first show it, and every cell's set, row by row. A picture of
// millions of cells has few distinct sets, and the packer needs no more.
struct CellSets {
  std::vector<ColourSet> distinct;
  std::vector<int32_t> setOfCell;
  int32_t mergedColours = 0;  // source colours sharing a 15-bit colour
};

// The distinct sets seen so far, by their colours: one open-addressing table
// of set numbers over the sets themselves, so its size follows the distinct
// sets, not the cells.
struct SetTable {
  std::vector<int32_t> slots;  // a set number or -1; size a power of two
  std::vector<uint32_t> hashes;
};

uint32_t HashColours(const uint16_t* colours, std::size_t count) {
  uint64_t h = 0x9E3779B97F4A7C15u ^ count;
  for (std::size_t i = 0; i < count; ++i) h = (h ^ colours[i]) * 0x100000001B3u;
  return static_cast<uint32_t>(h ^ (h >> 29));
}

bool SameColours(const ColourSet& known, const uint16_t* colours, std::size_t count) {
  return known.size() == count && std::equal(known.begin(), known.end(), colours);
}

// Twice the slots, or at least `atLeast` (rounded up to a power of two).
void GrowSetTable(SetTable& table, std::size_t atLeast = 0) {
  std::vector<int32_t> slots(
      std::max({std::size_t{64}, table.slots.size() * 2, std::bit_ceil(atLeast)}), -1);
  const std::size_t mask = slots.size() - 1;
  for (const int32_t id : table.slots) {
    if (id < 0) continue;
    std::size_t at = table.hashes[static_cast<std::size_t>(id)] & mask;
    while (slots[at] >= 0) at = (at + 1) & mask;
    slots[at] = id;
  }
  table.slots = std::move(slots);
}

// The number of the set of `count` colours among the distinct sets, added at
// the end when new, as `make` gives it.
template <typename Make>
int32_t FindOrAddSet(SetTable& table, CellSets& sets, const uint16_t* colours, std::size_t count,
                     uint32_t hash, Make&& make) {
  if ((sets.distinct.size() + 1) * 2 > table.slots.size()) GrowSetTable(table);
  const std::size_t mask = table.slots.size() - 1;
  std::size_t at = hash & mask;
  for (; table.slots[at] >= 0; at = (at + 1) & mask) {
    const auto id = static_cast<std::size_t>(table.slots[at]);
    if (table.hashes[id] == hash && SameColours(sets.distinct[id], colours, count))
      return table.slots[at];
  }
  const auto id = static_cast<int32_t>(sets.distinct.size());
  table.slots[at] = id;
  table.hashes.push_back(hash);
  sets.distinct.push_back(make());
  return id;
}

// The sets of the cell rows [cy0, cy1): each distinct set once in the order
// the band shows it. `failX` >= 0 at the band's first cell of more colours
// than a bank holds (depth 4), where the band stops.
struct BandSets {
  CellSets sets;
  SetTable table;         // over sets.distinct
  SourceColours sources;  // of a truecolour picture
  int64_t failX = -1, failY = -1;
  int32_t failColours = 0;
};

void CollectBand(const RegionColours& colours, const IndexingRequest& r, int64_t cy0, int64_t cy1,
                 BandSets& out) {
  const int64_t columns = CeilDiv(colours.width, r.cellWidth);
  out.sets.setOfCell.reserve(static_cast<std::size_t>(columns * (cy1 - cy0)));
  SetTable& table = out.table;
  CellColourSet set;
  const int64_t width = colours.width;
  std::vector<uint16_t> band(static_cast<std::size_t>(width * r.cellHeight));
  for (int64_t cy = cy0; cy < cy1; ++cy) {
    const int64_t y0 = cy * r.cellHeight;
    const int64_t bandRows = std::min<int64_t>(colours.height - y0, r.cellHeight);
    for (int64_t y = 0; y < bandRows; ++y)
      ConvertRow(colours, y0 + y, band.data() + y * width, &out.sources);
    for (int64_t cx = 0; cx < columns; ++cx) {
      const int64_t x0 = cx * r.cellWidth;
      CellColours(band.data(), width, bandRows, x0, std::min<int64_t>(width, x0 + r.cellWidth),
                  set);
      if (r.depth == 4 && set.size() > static_cast<std::size_t>(kBankColours)) {
        out.failX = x0;
        out.failY = y0;
        out.failColours = static_cast<int32_t>(set.size());
        return;
      }
      const uint16_t* data = set.data();
      const std::size_t size = set.size();
      out.sets.setOfCell.push_back(FindOrAddSet(table, out.sets, data, size,
                                                HashColours(data, size),
                                                [&] { return ColourSet(data, data + size); }));
    }
  }
}

// Band b of n over [0, count).
int64_t BandStart(int64_t count, int64_t b, int64_t n) { return count * b / n; }

// The bands each a worker, merged in order: a set gets the number the
// reading order of the whole region gives it, whatever the bands.
void CollectBands(const RegionColours& colours, const IndexingRequest& r, int64_t rows,
                  std::vector<BandSets>& bands) {
  const auto n = static_cast<int64_t>(bands.size());
  std::vector<std::thread> workers;
  for (int64_t b = 1; b < n; ++b)
    workers.emplace_back([&, b] {
      CollectBand(colours, r, BandStart(rows, b, n), BandStart(rows, b + 1, n),
                  bands[static_cast<std::size_t>(b)]);
    });
  CollectBand(colours, r, 0, BandStart(rows, 1, n), bands[0]);
  for (std::thread& t : workers) t.join();
}

// Workers for `units` of work: a band of fewer than `least` units is not
// worth a thread.
int64_t BandCount(int32_t threads, int64_t units, int64_t least) {
  return std::clamp<int64_t>(units / std::max<int64_t>(1, least), 1, std::max(1, threads));
}

// The bands' sets as one reading in order gives them. The first band's
// numbers are already the region's; each later band's distinct sets are
// looked up by the hashes the band kept, and a new one moves over.
void MergeBands(std::vector<BandSets>& bands, CellSets& sets) {
  sets = std::move(bands[0].sets);
  SetTable table = std::move(bands[0].table);
  // Room for every band's sets at once: the table is laid out once, not
  // again at each doubling.
  std::size_t distinct = 0, cells = 0;
  for (const BandSets& band : bands) {
    distinct += band.sets.distinct.size();
    cells += band.sets.setOfCell.size();
  }
  sets.distinct.reserve(distinct);
  sets.setOfCell.reserve(cells);
  if ((distinct + 1) * 2 > table.slots.size()) GrowSetTable(table, (distinct + 1) * 2);
  for (std::size_t b = 1; b < bands.size(); ++b) {
    BandSets& band = bands[b];
    std::vector<int32_t> global(band.sets.distinct.size());
    for (std::size_t id = 0; id < global.size(); ++id) {
      ColourSet& set = band.sets.distinct[id];
      global[id] = FindOrAddSet(table, sets, set.data(), set.size(), band.table.hashes[id],
                                [&] { return std::move(set); });
    }
    for (const int32_t id : band.sets.setOfCell)
      sets.setOfCell.push_back(global[static_cast<std::size_t>(id)]);
  }
}

// False with the refusal when a cell has more colours than a bank holds. One
// palette (depth 8) has no limit per cell: the palette's own is the caller's.
// The region is read a band of cell rows at a time into one flat buffer.
bool CollectCellSets(const RegionColours& colours, const IndexingRequest& r, Language language,
                     CellSets& sets, std::string& message) {
  const int64_t columns = CeilDiv(colours.width, r.cellWidth);
  const int64_t rows = CeilDiv(colours.height, r.cellHeight);
  std::vector<BandSets> bands(
      static_cast<std::size_t>(BandCount(r.threads, columns * rows, kCellsABand)));
  CollectBands(colours, r, rows, bands);
  for (const BandSets& band : bands) {
    if (band.failX < 0) continue;
    message = FormatText(MessageText(language, MessageId::AnyCellColours),
                         static_cast<int>(r.regionX + band.failX),
                         static_cast<int>(r.regionY + band.failY), band.failColours);
    return false;
  }
  MergeBands(bands, sets);
  for (std::size_t b = 1; b < bands.size(); ++b)
    MergeSourceColours(bands[0].sources, bands[b].sources);
  sets.mergedColours =
      colours.bits == 32 ? MergedColoursOf(bands[0].sources) : PaletteMergedColours(colours);
  return true;
}

// Each cell's bank, from the bank of each distinct set.
std::vector<int32_t> BankOfCells(const CellSets& sets, const std::vector<int32_t>& bankOfSet) {
  std::vector<int32_t> bankOfCell(sets.setOfCell.size());
  for (std::size_t i = 0; i < bankOfCell.size(); ++i)
    bankOfCell[i] = bankOfSet[static_cast<std::size_t>(sets.setOfCell[i])];
  return bankOfCell;
}

// Rows [y0, y1) of the region drawn in the banks, `place` each bank's places
// of the 15-bit colours.
void DrawRows(const RegionColours& colours, const IndexingRequest& r,
              const std::vector<uint8_t>& place, const std::vector<int32_t>& bankOfCell,
              int32_t bankEntries, int32_t y0, int32_t y1, Picture& image) {
  const int32_t columns = static_cast<int32_t>(CeilDiv(colours.width, r.cellWidth));
  std::vector<uint16_t> row(static_cast<std::size_t>(colours.width));
  for (int32_t y = y0; y < y1; ++y) {
    ConvertRow(colours, y, row.data());
    ClearBesideRegion(colours, y, image);
    uint8_t* indexed = &IndexedPixel(image, r, 0, y);
    const int32_t* cellBank = bankOfCell.data() + int64_t{y / r.cellHeight} * columns;
    for (int32_t x = 0; x < colours.width; ++x) {
      const auto bank = static_cast<std::size_t>(cellBank[x / r.cellWidth]);
      const uint16_t c = row[static_cast<std::size_t>(x)];
      const uint8_t colour = c == kTransparent ? 0 : place[bank * kColours15 + c];
      indexed[x] = static_cast<uint8_t>(bankEntries * bank + colour);
    }
  }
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
  ClearRowsOutsideRegion(colours, out.image);
  if (colours.width == 0) return;
  const int64_t n = BandCount(r.threads, int64_t{colours.width} * colours.height, kPixelsABand);
  std::vector<std::thread> workers;
  const auto draw = [&](int64_t b) {
    DrawRows(colours, r, place, bankOfCell, bankEntries,
             static_cast<int32_t>(BandStart(colours.height, b, n)),
             static_cast<int32_t>(BandStart(colours.height, b + 1, n)), out.image);
  };
  for (int64_t b = 1; b < n; ++b) workers.emplace_back(draw, b);
  draw(0);
  for (std::thread& t : workers) t.join();
}

// --banks=group: each group's set is the union of its cells' sets, and all
// its cells take the bank that set is packed into.
bool GroupBanksOfCells(const RegionColours& colours, const IndexingRequest& r, Language language,
                       const CellSets& sets, BankPacking& packing, std::vector<int32_t>& bankOfCell,
                       std::string& message) {
  std::vector<ColourSet> cellSets;
  cellSets.reserve(sets.setOfCell.size());
  for (const int32_t set : sets.setOfCell)
    cellSets.push_back(sets.distinct[static_cast<size_t>(set)]);
  const CellGroups groups{static_cast<int32_t>(CeilDiv(colours.width, r.cellWidth)),
                          static_cast<int32_t>(CeilDiv(colours.height, r.cellHeight)), r.groupWidth,
                          r.groupHeight};
  const GroupColourSets grouped = MakeGroupColourSets(cellSets, groups, kBankColours);
  if (!grouped.overfull.empty()) {
    const OverfullGroup& g = grouped.overfull.front();
    message = FormatText(MessageText(language, MessageId::GroupColours),
                         r.regionX + g.x * r.cellWidth, r.regionY + g.y * r.cellHeight, g.colours);
    return false;
  }
  packing = PackColourSets(grouped.sets, kBankColours, r.maxBanks);
  bankOfCell.clear();
  if (!packing.fits) return true;
  for (const int32_t group : grouped.groupOfCell)
    bankOfCell.push_back(packing.bankOfSet[static_cast<size_t>(group)]);
  return true;
}

bool IndexInBanks(const RegionColours& colours, const IndexingRequest& r, Language language,
                  IndexingResult& out, std::string& message) {
  CellSets sets;
  if (!CollectCellSets(colours, r, language, sets, message)) return false;
  BankPacking packing;
  std::vector<int32_t> bankOfCell;
  if (r.groupWidth > 0) {
    if (!GroupBanksOfCells(colours, r, language, sets, packing, bankOfCell, message)) return false;
  } else {
    packing = PackColourSets(sets.distinct, kBankColours, r.maxBanks);
    if (packing.fits) bankOfCell = BankOfCells(sets, packing.bankOfSet);
  }
  if (!packing.fits) {
    message = FormatText(MessageText(language, MessageId::AnyBanksNeeded), packing.banksNeeded,
                         packing.lowerBound, r.maxBanks);
    return false;
  }
  DrawInBanks(colours, r, packing.banks, bankOfCell, 16, out);
  out.mergedColours = sets.mergedColours;
  out.packingLowerBound = packing.lowerBound;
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
  out.mergedColours = cellSets.mergedColours;
  out.banks = onePalette ? 0 : static_cast<int32_t>(placing.banks.size());
  if (!onePalette) out.packingLowerBound = placing.lowerBound;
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
  const bool over = CanDrawOver(picture, request);
  out.image = over ? IndexedOver(picture) : NewIndexedPicture(picture);
  const bool exact =
      request.paletteGiven ? IndexInGivenBanks(colours, request, language, out, message)
      : request.depth == 8 ? IndexOnePalette(colours, request, language, out, message)
                           : IndexInBanks(colours, request, language, out, message);
  if (exact && over) CloseUpRows(out.image);
  // What the exact indexing refuses here is always a matter of too many
  // colours, which a reduction serves.
  if (exact || !request.reduce) return exact;
  return ReducePictureColours(picture, request, language, out, message);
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
  out.mergedColours = sets.mergedColours;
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
  out.image = NewIndexedPicture(picture);
  const bool onePalette = request.depth == 8;
  DrawInBanks(colours, request, palette.banks, palette.bankOfCell[which], onePalette ? 256 : 16,
              out);
  if (palette.banks.empty() || (onePalette && palette.banks[0].empty()))
    PutTransparentEntry(out.image, 0, request);
  out.banks = palette.banksUsed;
}
