// A 32-bit picture turned into the 8-bit picture the cell conversion reads,
// with the palette built for it:
// * every pixel becomes a 15-bit colour, as the palette output converts; a
//   pixel with alpha below 128, or of the transparent colour, is transparent;
// * depth 8: one palette, entry 0 transparent, then up to 255 colours in the
//   canonical order; pixel = 1 + the colour's place;
// * depth 4: each cell of the region takes at most 15 colours; the cells'
//   colour sets are packed into banks of 15 colours, each bank 16 entries
//   (entry 0 transparent, then its colours in canonical order); pixel =
//   bank x 16 + 1 + the colour's place in the cell's bank, transparent pixels
//   bank x 16.
// With a palette given, the colours keep the places the palette gives them:
// strict, a cell whose colours no bank holds is refused; seeded, banks grow
// into their free places and new banks follow (one palette: up to 255).
// With `reduce`, a picture that does not fit is not refused: its colours are
// reduced to fit (cells/picture_reduction.h), and a picture that fits is
// indexed exactly as without it.
// Pixels outside the region are 0. Entry 0 of every bank is the transparent
// colour when one is given, else black; entries past the banks in use black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cells/bank_packing.h"
#include "core/colour_reduction_report.h"
#include "core/messages.h"
#include "core/picture.h"

struct IndexingRequest {
  int32_t depth = 4;  // 4 or 8
  int32_t maxBanks = 16;
  bool transparentGiven = false;
  uint32_t transparentColour = 0;  // 0xRRGGBB
  int32_t cellWidth = 8;
  int32_t cellHeight = 8;
  int32_t regionX = 0;
  int32_t regionY = 0;
  int32_t regionWidth = 0;
  int32_t regionHeight = 0;
  // Depth 4: one bank for every group of this many cells (--banks=group),
  // packed from the union of its cells' colours; 0: a bank a cell.
  int32_t groupWidth = 0;
  int32_t groupHeight = 0;
  // A palette the user has (--palette-in strict, --palette-add seeded): its
  // banks, each its colours in their places after entry 0; depth 8 one bank.
  bool paletteGiven = false;
  bool strict = false;
  std::vector<ColourSet> givenBanks;
  bool reduce = false;  // --quantize
  DitherMode dither = DitherMode::None;
  int32_t threads = 1;  // workers; the result is the same for any count
  // The caller lets the picture go after the indexing: an RGBA picture whose
  // rows are its own and held nowhere else is drawn over, with no second
  // buffer. Never with `reduce`, which may read the picture after a refusal.
  bool drawOverPicture = false;
};

struct IndexingResult {
  Picture image;                   // 8-bit, with a palette of 256 entries
  int32_t banks = 0;               // depth 4: banks in use; depth 8: 0
  int32_t mergedColours = 0;       // source colours that became a 15-bit colour another one has
  int32_t packingLowerBound = -1;  // banks no packing could go below; -1: none packed
  ReductionReport reduction;
};

// True with `out` filled, or false with the refusal in `message`. `picture`
// is RGBA or a 4- or 8-bit palette picture, read by its colours with index 0
// transparent; any other picture is refused. Beyond `picture` itself, the
// indexing needs one byte a pixel and its tables; std::bad_alloc when memory
// runs out.
bool IndexPicture(const Picture& picture, const IndexingRequest& request, Language language,
                  IndexingResult& out, std::string& message);

// Several pictures with one palette: each picture's colours read cell by
// cell first, the palette made for all of them, then each picture drawn in
// it. Only the cells' sets are kept between the steps, never the pixels.
struct PictureColourSets {
  std::vector<ColourSet> distinct;  // each set once, in the order the cells show it
  std::vector<int32_t> setOfCell;   // every cell's set, row by row over the region
  int32_t columns = 0;              // cells across the region
  int32_t mergedColours = 0;
};

// True with `out` filled, or false with the refusal in `message`, as
// IndexPicture refuses. May throw std::bad_alloc.
bool CollectPictureColours(const Picture& picture, const IndexingRequest& request,
                           Language language, PictureColourSets& out, std::string& message);

// The one palette of several pictures and each cell's bank in it. Without a
// palette given, the distinct sets of all pictures are packed together in
// the order of their colours, so the banks do not depend on the order of the
// pictures; with one, cells are placed picture by picture, as given.
struct SharedPalette {
  std::vector<ColourSet> banks;
  std::vector<std::vector<int32_t>> bankOfCell;  // by picture, by cell
  int32_t banksUsed = 0;                         // as IndexingResult::banks
  int32_t lowerBound = 0;                        // packed: no packing needs fewer banks
  int32_t failedPicture = -1;                    // a refusal that belongs to one picture
};

bool PlanSharedPalette(const std::vector<PictureColourSets>& pictures,
                       const IndexingRequest& request, Language language, SharedPalette& out,
                       std::string& message);

// `picture` (number `which` of the plan) drawn in the shared palette, as
// IndexPicture gives it. May throw std::bad_alloc.
void DrawInSharedPalette(const Picture& picture, const IndexingRequest& request,
                         const SharedPalette& palette, size_t which, IndexingResult& out);
