#include "cells/cell_index.h"

#include <algorithm>
#include <cstring>

#include "cells/cell_format.h"

namespace {

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

uint64_t Step(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
  return h ^ (h >> 32);
}

uint32_t Finish(uint64_t h) {
  h = Mix(h);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool Vertical(FlipMode mode) { return mode == FlipMode::Vertical || mode == FlipMode::Both; }
bool Horizontal(FlipMode mode) { return mode == FlipMode::Horizontal || mode == FlipMode::Both; }

// Cells of up to this many rows of 4 or 8 bytes are hashed and compared as
// words, with no flipped copy built: every 8-pixel cell.
constexpr int32_t kWordRows = 16;

uint64_t SwapNibbles64(uint64_t w) {
  return ((w & 0x0F0F0F0F0F0F0F0FULL) << 4) | ((w >> 4) & 0x0F0F0F0F0F0F0F0FULL);
}

uint64_t ReverseBytes64(uint64_t w) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(w);
#else
  w = ((w & 0x00FF00FF00FF00FFULL) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFULL);
  w = ((w & 0x0000FFFF0000FFFFULL) << 16) | ((w >> 16) & 0x0000FFFF0000FFFFULL);
  return (w << 32) | (w >> 32);
#endif
}

// One row, its bytes in memory order packed into a word (any byte order
// will do: a row and its mirror are read the same way).
template <int RowBytes>
uint64_t LoadRow(const uint8_t* row) {
  if constexpr (RowBytes == 8) {
    uint64_t w;
    std::memcpy(&w, row, 8);
    return w;
  } else {
    uint32_t w;
    std::memcpy(&w, row, 4);
    return w;
  }
}

// The row shown left-right mirrored: its bytes reversed and, for 4-bit
// pixels, the two pixels of each byte swapped.
template <int RowBytes, bool FourBit>
uint64_t MirrorRow(uint64_t w) {
  uint64_t m = ReverseBytes64(w);
  if constexpr (RowBytes == 4) m >>= 32;
  if constexpr (FourBit) m = SwapNibbles64(m);
  return m;
}

// Two words multiplied to 128 bits, folded to 64: every bit of either
// reaches the middle bits of the result.
uint64_t MultiplyFold(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using Wide = unsigned __int128;  // a compiler extension, said so to -Wpedantic
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
  const uint64_t product = a * b;
  return product ^ (product >> 32) ^ Mix(a ^ (b << 1));
#endif
}

// Keys for the pairs of rows, two a pair, so that the pairs' order counts.
constexpr uint64_t kPairKeys[kWordRows] = {
    0x2CB0F69F4ABEA221ULL, 0x9417034723148989ULL, 0xDD555950609DFE03ULL, 0xDBAFB150DEB12801ULL,
    0x7E789B2E6C442CB7ULL, 0xF41E5636C7E4F8C5ULL, 0x0959D150F8FBA7E5ULL, 0xA97316F13CDB9EEBULL,
    0x74CD8258F9520069ULL, 0x55C74A62E116868BULL, 0xD2F4C799A2023CBDULL, 0xDF98CB79A37B51B9ULL,
    0x396F5885524F3905ULL, 0xAF1D56386CA3B277ULL, 0xA9FFBE6B5104E85BULL, 0x6BD0C51B9FD533B3ULL};

// Each row taken as the lesser of itself and its mirror when mirrors match,
// each pair of rows i and h-1-i taken unordered when upside-down forms do:
// every form the mode allows gives the same words, so the same hash. The
// pairs are multiplied independently and summed, so their multiplies
// overlap. Rows are read where they lie: a copy of the cell would become a
// library call. Height 0: the shape's height, else that height fixed.
template <int RowBytes, bool FourBit, int Height>
uint32_t HashRowWords(CellIndex& index, const uint8_t* cell) {
  const int32_t h = Height != 0 ? Height : index.shape.cellHeight;
  const bool horizontal = Horizontal(index.flipMode);
  const bool vertical = Vertical(index.flipMode);
  const auto row = [&](int32_t i) {
    const uint64_t w = LoadRow<RowBytes>(cell + i * RowBytes);
    return horizontal ? std::min(w, MirrorRow<RowBytes, FourBit>(w)) : w;
  };
  uint64_t sum = static_cast<uint64_t>(index.shape.cellBytes);
  for (int32_t k = 0; k < (h + 1) / 2; ++k) {
    const uint64_t a = row(k);
    const uint64_t b = row(h - 1 - k);
    const uint64_t first = vertical ? std::min(a, b) : a;
    const uint64_t second = vertical ? std::max(a, b) : b;
    sum += MultiplyFold(first ^ kPairKeys[2 * k], second ^ kPairKeys[2 * k + 1]);
  }
  return Finish(sum);
}

// The first form, in the scan's order, in which `cell` shows `key`; -1 when
// none the mode allows does. All four are compared and the first taken, so
// that a random mix of flips costs no mispredicted branches.
template <int RowBytes, bool FourBit, int Height>
int32_t RowWordsForm(CellIndex& index, const uint8_t* cell, const uint8_t* key) {
  const int32_t h = Height != 0 ? Height : index.shape.cellHeight;
  uint64_t plain = 0;
  uint64_t vertical = 0;
  uint64_t horizontal = 0;
  uint64_t both = 0;
  for (int32_t i = 0; i < h; ++i) {
    const uint64_t x = LoadRow<RowBytes>(cell + i * RowBytes);
    const uint64_t t = LoadRow<RowBytes>(key + i * RowBytes);
    const uint64_t up = LoadRow<RowBytes>(key + (h - 1 - i) * RowBytes);
    plain |= x ^ t;
    vertical |= x ^ up;
    horizontal |= x ^ MirrorRow<RowBytes, FourBit>(t);
    both |= x ^ MirrorRow<RowBytes, FourBit>(up);
  }
  const unsigned found = (plain == 0 ? 1u : 0u) |
                         (vertical == 0 && Vertical(index.flipMode) ? 2u : 0u) |
                         (horizontal == 0 && Horizontal(index.flipMode) ? 4u : 0u) |
                         (both == 0 && index.flipMode == FlipMode::Both ? 8u : 0u);
  // Of the forms found, the first in the scan's order, by the lowest bit set.
  static constexpr int32_t kFirstForm[16] = {
      -1,           0, FlipBitVertical, 0, FlipBitHorizontal, 0, FlipBitVertical, 0,
      FlipBitsBoth, 0, FlipBitVertical, 0, FlipBitHorizontal, 0, FlipBitVertical, 0};
  return kFirstForm[found];
}

uint32_t HashBytes(const uint8_t* cell, int32_t cellBytes) {
  uint64_t hash = 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(cellBytes);
  int32_t i = 0;
  for (; i + 8 <= cellBytes; i += 8) hash = Step(hash, LoadRow<8>(cell + i));
  uint64_t tail = 0;
  for (int shift = 0; i < cellBytes; ++i, shift += 8)
    tail |= static_cast<uint64_t>(cell[i]) << shift;
  return Finish(Step(hash, tail));
}

// Other shapes: the forms are built in the scratch block and the hash is the
// least hash of the allowed forms.
struct FormSlot {
  int slot;
  int32_t flip;
};
constexpr FormSlot kForms[4] = {
    {0, 0}, {1, FlipBitVertical}, {2, FlipBitHorizontal}, {3, FlipBitsBoth}};

bool FormAllowed(FlipMode mode, int32_t flip) {
  if (flip == 0) return true;
  if (flip == FlipBitVertical) return Vertical(mode);
  if (flip == FlipBitHorizontal) return Horizontal(mode);
  return mode == FlipMode::Both;
}

const uint8_t* BuildForms(CellIndex& index, const uint8_t* cell) {
  const auto cellBytes = static_cast<size_t>(index.shape.cellBytes);
  index.scratch.resize(kVariantSlots * cellBytes);
  std::memcpy(index.scratch.data(), cell, cellBytes);
  MakeFlippedCopies(index.scratch.data(), index.shape, index.flipMode);
  return index.scratch.data();
}

uint32_t HashBuiltForms(CellIndex& index, const uint8_t* cell) {
  const uint8_t* forms = BuildForms(index, cell);
  uint32_t least = UINT32_MAX;
  for (const FormSlot& form : kForms) {
    if (!FormAllowed(index.flipMode, form.flip)) continue;
    least = std::min(least,
                     HashBytes(forms + form.slot * index.shape.cellBytes, index.shape.cellBytes));
  }
  return least;
}

int32_t BuiltFormsForm(CellIndex& index, const uint8_t* cell, const uint8_t* key) {
  const uint8_t* forms = BuildForms(index, cell);
  const auto cellBytes = static_cast<size_t>(index.shape.cellBytes);
  for (const FormSlot& form : kForms) {
    if (FormAllowed(index.flipMode, form.flip) &&
        std::memcmp(forms + form.slot * cellBytes, key, cellBytes) == 0)
      return form.flip;
  }
  return -1;
}

template <int RowBytes, bool FourBit, int Height>
void UseRowWords(CellIndex& index) {
  index.hashForms = HashRowWords<RowBytes, FourBit, Height>;
  index.formShown = RowWordsForm<RowBytes, FourBit, Height>;
}

// The hash and comparison for the shape, chosen once: rows of 4 or 8 bytes
// as words (the common 8x8 cells with their height fixed), else built forms.
void ChooseCellPath(CellIndex& index) {
  const CellShape& shape = index.shape;
  const bool words = shape.cellHeight <= kWordRows;
  if (words && shape.cellHeight == 8 && shape.cellRowBytes == 8 && !shape.fourBit)
    UseRowWords<8, false, 8>(index);
  else if (words && shape.cellHeight == 8 && shape.cellRowBytes == 4 && shape.fourBit)
    UseRowWords<4, true, 8>(index);
  else if (words && shape.cellRowBytes == 8)
    shape.fourBit ? UseRowWords<8, true, 0>(index) : UseRowWords<8, false, 0>(index);
  else if (words && shape.cellRowBytes == 4)
    shape.fourBit ? UseRowWords<4, true, 0>(index) : UseRowWords<4, false, 0>(index);
  else {
    index.hashForms = HashBuiltForms;
    index.formShown = BuiltFormsForm;
  }
}

const uint8_t* TableCell(const CellIndex& index, int32_t cell) {
  return index.table + static_cast<int64_t>(cell) * index.shape.cellBytes;
}

// An index this large (32768 slots of 8 bytes) still fits in the L2 cache;
// room beyond it is made only as cells come.
constexpr int64_t kPresizedCells = 16384;

// Keeps the load at or below one half, so probes stay short and an empty slot
// always ends them. Growing moves the slots by their kept hash, never
// rehashing a cell.
void Reserve(CellIndex& index, int64_t cells) {
  size_t size = index.slots.empty() ? 16 : index.slots.size();
  while (static_cast<int64_t>(size) < 2 * cells) size *= 2;
  if (size == index.slots.size()) return;
  std::vector<CellIndex::Slot> old(size);
  old.swap(index.slots);
  const size_t mask = size - 1;
  for (const CellIndex::Slot& slot : old) {
    if (slot.cell < 0) continue;
    size_t at = slot.hash & mask;
    while (index.slots[at].cell >= 0) at = (at + 1) & mask;
    index.slots[at] = slot;
  }
}

}  // namespace

void BuildCellIndex(CellIndex& index, const uint8_t* table, const CellShape& shape,
                    FlipMode flipMode, int32_t cellCount, int64_t expectedCells) {
  index.slots.clear();
  index.used = 0;
  index.table = table;
  index.shape = shape;
  index.flipMode = flipMode;
  ChooseCellPath(index);
  Reserve(index, std::max<int64_t>(cellCount, std::min(expectedCells, kPresizedCells)));
  for (int32_t cell = 0; cell < cellCount; ++cell) {
    const uint8_t* bytes = TableCell(index, cell);
    const uint32_t hash = HashCellForms(index, bytes);
    if (!FindCell(index, bytes, hash).found) AddToCellIndex(index, cell, hash);
  }
}

uint32_t HashCellForms(CellIndex& index, const uint8_t* cell) {
  return index.hashForms(index, cell);
}

void PrefetchCellSlot(const CellIndex& index, uint32_t hash) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(&index.slots[hash & (index.slots.size() - 1)]);
#else
  (void)index;
  (void)hash;
#endif
}

void PrefetchCellKey(const CellIndex& index, uint32_t hash) {
#if defined(__GNUC__) || defined(__clang__)
  const CellIndex::Slot& slot = index.slots[hash & (index.slots.size() - 1)];
  if (slot.cell >= 0) __builtin_prefetch(TableCell(index, slot.cell));
#else
  (void)index;
  (void)hash;
#endif
}

CellMatch FindCell(CellIndex& index, const uint8_t* cell, uint32_t hash) {
  CellMatch match;
  const size_t mask = index.slots.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const CellIndex::Slot slot = index.slots[at];
    if (slot.cell < 0) return match;
    if (slot.hash != hash) continue;
    const int32_t flip = index.formShown(index, cell, TableCell(index, slot.cell));
    if (flip < 0) continue;
    match.found = true;
    match.cellIndex = slot.cell;
    match.flip = flip;
    return match;
  }
}

void AddToCellIndex(CellIndex& index, int32_t cell, uint32_t hash) {
  Reserve(index, int64_t{index.used} + 1);
  const size_t mask = index.slots.size() - 1;
  size_t at = hash & mask;
  while (index.slots[at].cell >= 0) at = (at + 1) & mask;
  index.slots[at] = CellIndex::Slot{hash, cell};
  ++index.used;
}
