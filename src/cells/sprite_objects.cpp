#include "cells/sprite_objects.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "cells/cell_format.h"

namespace {

constexpr int32_t kCellPixels = 8;

// ---- the cover ----

struct CoverState {
  int32_t width = 0;
  int32_t height = 0;
  std::span<const int32_t> cells;
  std::vector<uint8_t> covered;
};

// The bank an object of `shape` at (x, y) would take, or -1 when it does not
// fit there.
int32_t FitBank(const CoverState& s, int32_t x, int32_t y, const ObjectShape& shape) {
  if (x + shape.width > s.width || y + shape.height > s.height) return -1;
  int32_t bank = kCoverAnyBank;
  for (int32_t r = 0; r < shape.height; ++r) {
    for (int32_t c = 0; c < shape.width; ++c) {
      const auto i = static_cast<size_t>((y + r) * s.width + x + c);
      const int32_t cell = s.cells[i];
      if (s.covered[i] != 0 || cell == kCoverDropped) return -1;
      if (cell == kCoverAnyBank) continue;
      if (bank == kCoverAnyBank) bank = cell;
      if (cell != bank) return -1;
    }
  }
  return bank == kCoverAnyBank ? 0 : bank;
}

// The next object: the largest area first, then reading order, then the
// shape's place in kObjectShapes. Some 1x1 always fits while a cell is left.
ObjectPlacement FindLargestPlace(const CoverState& s) {
  const auto area = [](size_t k) { return kObjectShapes[k].width * kObjectShapes[k].height; };
  for (size_t first = 0; first < kObjectShapes.size();) {
    size_t end = first;
    while (end < kObjectShapes.size() && area(end) == area(first)) ++end;
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        for (size_t k = first; k < end; ++k)
          if (const int32_t bank = FitBank(s, x, y, kObjectShapes[k]); bank >= 0)
            return {x, y, static_cast<int32_t>(k), bank};
    first = end;
  }
  throw std::logic_error("no place for an object");
}

// ---- cells turned as the hardware turns them ----

// A rectangle of cells: their bytes row by row, and each cell's bank.
struct CellGrid {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;
  std::vector<int32_t> banks;
};

// Writes `cell` turned by `flip` to `out`; `scratch` holds the four forms.
void TurnCell(const uint8_t* cell, int32_t flip, const CellShape& shape, uint8_t* out,
              std::vector<uint8_t>& scratch) {
  const auto bytes = static_cast<size_t>(shape.cellBytes);
  if (flip == 0) {
    std::memcpy(out, cell, bytes);
    return;
  }
  scratch.assign(kVariantSlots * bytes, 0);
  std::memcpy(scratch.data(), cell, bytes);
  MakeFlippedCopies(scratch.data(), shape, FlipMode::Both);
  const size_t slot = flip == FlipBitsBoth ? 3 : flip == FlipBitHorizontal ? 2 : 1;
  std::memcpy(out, scratch.data() + slot * bytes, bytes);
}

// `grid` as the hardware draws a whole object turned by `flip`: a vertical
// turn reverses the rows of cells and turns each cell, a horizontal one the
// cells of each row.
CellGrid TurnGrid(const CellGrid& grid, int32_t flip, const CellShape& shape,
                  std::vector<uint8_t>& scratch) {
  if (flip == 0) return grid;
  CellGrid turned = grid;
  const auto bytes = static_cast<size_t>(shape.cellBytes);
  for (int32_t r = 0; r < grid.height; ++r) {
    for (int32_t c = 0; c < grid.width; ++c) {
      const int32_t fromR = (flip & FlipBitVertical) != 0 ? grid.height - 1 - r : r;
      const int32_t fromC = (flip & FlipBitHorizontal) != 0 ? grid.width - 1 - c : c;
      const auto to = static_cast<size_t>(r * grid.width + c);
      const auto from = static_cast<size_t>(fromR * grid.width + fromC);
      TurnCell(grid.bytes.data() + from * bytes, flip, shape, turned.bytes.data() + to * bytes,
               scratch);
      turned.banks[to] = grid.banks[from];
    }
  }
  return turned;
}

// The turns under which cells may be shared, in the order they are tried.
std::vector<int32_t> AllowedTurns(FlipMode mode) {
  switch (mode) {
    case FlipMode::Vertical:
      return {0, FlipBitVertical};
    case FlipMode::Horizontal:
      return {0, FlipBitHorizontal};
    case FlipMode::Both:
      return {0, FlipBitVertical, FlipBitHorizontal, FlipBitsBoth};
    case FlipMode::None:
      break;
  }
  return {0};
}

// ---- the sheet ----

// Orders object lists for the map that finds a repeated one.
struct ObjectListLess {
  static std::array<int32_t, 8> Fields(const SpriteObject& o) {
    return {o.x, o.y, o.shape, o.size, o.tile, o.bank, o.hflip, o.vflip};
  }
  bool operator()(const std::vector<SpriteObject>& a, const std::vector<SpriteObject>& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const SpriteObject& l, const SpriteObject& r) { return Fields(l) < Fields(r); });
  }
};

struct SheetWork {
  const SpriteSheet& sheet;
  const SpriteOptions& options;
  std::vector<int32_t> turns;
  std::vector<uint8_t> scratch;
  std::map<std::string, int32_t> runs;  // object key -> its first cell
  // frame key -> its cover and its list
  std::map<std::string, std::pair<std::vector<ObjectPlacement>, int32_t>> frames;
  std::map<std::vector<SpriteObject>, int32_t, ObjectListLess> lists;
  SpriteObjects out;
};

// The grid of frame `frame`, every cell as it is shown.
CellGrid ReadFrame(SheetWork& w, size_t frame) {
  const SpriteSheet& sheet = w.sheet;
  CellGrid grid{sheet.frameWidth, sheet.frameHeight, {}, {}};
  const auto count = static_cast<size_t>(sheet.frameWidth) * static_cast<size_t>(sheet.frameHeight);
  const auto bytes = static_cast<size_t>(sheet.shape.cellBytes);
  grid.bytes.resize(count * bytes);
  for (size_t i = 0; i < count; ++i) {
    const SpriteCell& cell = sheet.cells[frame * count + i];
    const auto at = static_cast<size_t>(cell.cellIndex) * bytes;
    if (cell.cellIndex < 0 || at + bytes > sheet.cellTable.size())
      throw std::invalid_argument("a sprite cell names no cell of the table");
    TurnCell(sheet.cellTable.data() + at, cell.flip & FlipBitsBoth, sheet.shape,
             grid.bytes.data() + i * bytes, w.scratch);
    grid.banks.push_back(cell.bank);
  }
  return grid;
}

bool IsEmptyCell(const CellGrid& grid, size_t cell, size_t bytes) {
  const auto first = grid.bytes.begin() + static_cast<std::ptrdiff_t>(cell * bytes);
  return std::all_of(first, first + static_cast<std::ptrdiff_t>(bytes),
                     [](uint8_t b) { return b == 0; });
}

// The map key of a grid: its size, its bytes, and its banks when asked.
std::string GridKey(const CellGrid& grid, bool withBanks) {
  std::string key;
  key.reserve(2 + grid.bytes.size() + (withBanks ? grid.banks.size() : 0));
  key += static_cast<char>(grid.width);
  key += static_cast<char>(grid.height);
  for (const uint8_t b : grid.bytes) key += static_cast<char>(b);
  if (withBanks)
    for (const int32_t bank : grid.banks) key += static_cast<char>(bank);
  return key;
}

std::vector<ObjectPlacement> CoverFrame(const CellGrid& grid, const SheetWork& w) {
  const auto bytes = static_cast<size_t>(w.sheet.shape.cellBytes);
  std::vector<int32_t> cells(grid.banks.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const bool empty = IsEmptyCell(grid, i, bytes);
    cells[i] = !empty ? grid.banks[i] : w.options.keepEmpty ? kCoverAnyBank : kCoverDropped;
  }
  return ChooseObjectCover(grid.width, grid.height, cells);
}

// A cover of a frame turned by `flip`, for the frame turned back.
std::vector<ObjectPlacement> TurnCover(std::vector<ObjectPlacement> cover, int32_t flip,
                                       const CellGrid& grid) {
  for (ObjectPlacement& p : cover) {
    const ObjectShape& shape = kObjectShapes[static_cast<size_t>(p.shapeIndex)];
    if ((flip & FlipBitHorizontal) != 0) p.x = grid.width - p.x - shape.width;
    if ((flip & FlipBitVertical) != 0) p.y = grid.height - p.y - shape.height;
  }
  return cover;
}

CellGrid CutObject(const CellGrid& grid, const ObjectPlacement& p, size_t bytes) {
  const ObjectShape& shape = kObjectShapes[static_cast<size_t>(p.shapeIndex)];
  CellGrid cut{shape.width, shape.height, {}, {}};
  for (int32_t r = 0; r < shape.height; ++r) {
    const auto from = static_cast<size_t>((p.y + r) * grid.width + p.x);
    const auto first = grid.bytes.begin() + static_cast<std::ptrdiff_t>(from * bytes);
    cut.bytes.insert(cut.bytes.end(), first,
                     first + static_cast<std::ptrdiff_t>(bytes * static_cast<size_t>(shape.width)));
    cut.banks.insert(cut.banks.end(), static_cast<size_t>(shape.width), p.bank);
  }
  return cut;
}

// The first cell of a run of stored cells equal to `cut`'s, or -1: an
// earlier object of the same cells, else any stretch of the cells stored so
// far (the first row of a larger object, say).
int32_t FindRun(const SheetWork& w, const CellGrid& cut) {
  const auto found = w.runs.find(GridKey(cut, false));
  if (found != w.runs.end()) return found->second;
  const auto bytes = static_cast<size_t>(w.sheet.shape.cellBytes);
  const size_t length = cut.bytes.size();
  for (size_t at = 0; at + length <= w.out.cells.size(); at += bytes)
    if (std::memcmp(w.out.cells.data() + at, cut.bytes.data(), length) == 0)
      return static_cast<int32_t>(at / bytes);
  return -1;
}

// The object at `p`, its cells shared with an earlier object when one shows
// them in a turn allowed, else added at the end.
SpriteObject PlaceObject(SheetWork& w, const CellGrid& grid, const ObjectPlacement& p) {
  const CellShape& cellShape = w.sheet.shape;
  const CellGrid cut = CutObject(grid, p, static_cast<size_t>(cellShape.cellBytes));
  const ObjectShape& shape = kObjectShapes[static_cast<size_t>(p.shapeIndex)];
  SpriteObject object;
  object.x = p.x * kCellPixels - (w.options.pivotGiven ? w.options.pivotX : grid.width * 4);
  object.y = p.y * kCellPixels - (w.options.pivotGiven ? w.options.pivotY : grid.height * 4);
  object.shape = shape.shape;
  object.size = shape.size;
  object.bank = p.bank;
  int32_t first = -1;
  for (const int32_t turn : w.turns) {
    first = FindRun(w, TurnGrid(cut, turn, cellShape, w.scratch));
    if (first < 0) continue;
    object.hflip = (turn & FlipBitHorizontal) != 0;
    object.vflip = (turn & FlipBitVertical) != 0;
    break;
  }
  if (first < 0) {
    first = w.out.cellCount;
    w.runs.emplace(GridKey(cut, false), first);
    w.out.cells.insert(w.out.cells.end(), cut.bytes.begin(), cut.bytes.end());
    w.out.cellCount += shape.width * shape.height;
  }
  object.tile = first * (cellShape.fourBit ? 1 : 2) + w.options.tileOffset;
  return object;
}

// The cover of `grid`: the one of an earlier frame that shows it, turned
// when it is that frame turned; else its own. `list` set for a plain repeat.
std::vector<ObjectPlacement> FindCover(SheetWork& w, const CellGrid& grid, int32_t& list) {
  for (const int32_t turn : w.turns) {
    const auto found = w.frames.find(GridKey(TurnGrid(grid, turn, w.sheet.shape, w.scratch), true));
    if (found == w.frames.end()) continue;
    if (turn == 0) list = found->second.second;
    return TurnCover(found->second.first, turn, grid);
  }
  return CoverFrame(grid, w);
}

int32_t AddFrame(SheetWork& w, size_t frame) {
  const CellGrid grid = ReadFrame(w, frame);
  int32_t list = -1;
  const std::vector<ObjectPlacement> cover = FindCover(w, grid, list);
  if (list >= 0) return list;
  std::vector<SpriteObject> objects;
  for (const ObjectPlacement& p : cover) objects.push_back(PlaceObject(w, grid, p));
  w.out.objectsPlaced += static_cast<int64_t>(objects.size());
  const auto [at, added] = w.lists.emplace(objects, static_cast<int32_t>(w.out.table.lists.size()));
  if (added) w.out.table.lists.push_back(objects);
  w.frames.emplace(GridKey(grid, true), std::make_pair(cover, at->second));
  return at->second;
}

}  // namespace

std::vector<ObjectPlacement> ChooseObjectCover(int32_t width, int32_t height,
                                               std::span<const int32_t> cells) {
  if (width < 0 || height < 0 ||
      cells.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    throw std::invalid_argument("a cover needs one value a cell");
  CoverState s{width, height, cells, std::vector<uint8_t>(cells.size(), 0)};
  auto left = static_cast<int64_t>(std::count_if(
      cells.begin(), cells.end(), [](int32_t cell) { return cell != kCoverDropped; }));
  std::vector<ObjectPlacement> cover;
  while (left > 0) {
    const ObjectPlacement p = FindLargestPlace(s);
    const ObjectShape& shape = kObjectShapes[static_cast<size_t>(p.shapeIndex)];
    for (int32_t r = 0; r < shape.height; ++r)
      for (int32_t c = 0; c < shape.width; ++c)
        s.covered[static_cast<size_t>((p.y + r) * width + p.x + c)] = 1;
    left -= shape.width * shape.height;
    cover.push_back(p);
  }
  return cover;
}

SpriteCell SpriteCellFromEntry(uint16_t entry) {
  return {entry & 0x3FF, entry & FlipBitsBoth, entry >> 12};
}

SpriteObjects BuildSpriteObjects(const SpriteSheet& sheet, const SpriteOptions& options) {
  if (sheet.shape.cellWidth != kCellPixels || sheet.shape.cellHeight != kCellPixels)
    throw std::invalid_argument("objects are made of 8x8 cells");
  const int64_t frameCells = int64_t{sheet.frameWidth} * sheet.frameHeight;
  if (sheet.frameWidth < 1 || sheet.frameHeight < 1 || sheet.frameWidth > 255 ||
      sheet.frameHeight > 255 || static_cast<int64_t>(sheet.cells.size()) % frameCells != 0)
    throw std::invalid_argument("the sheet is no whole number of frames");
  SheetWork w{sheet, options, AllowedTurns(options.flipMode), {}, {}, {}, {}, {}};
  w.out.table.eightBitCells = !sheet.shape.fourBit;
  const auto frames = static_cast<size_t>(static_cast<int64_t>(sheet.cells.size()) / frameCells);
  for (size_t f = 0; f < frames; ++f) w.out.table.frameList.push_back(AddFrame(w, f));
  return std::move(w.out);
}
