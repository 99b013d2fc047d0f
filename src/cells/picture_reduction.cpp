/*
 * Reduces the colours of a picture's region and lays the outcome out as an 8-bit picture with its
 * palette. The region is first clipped to the picture, and that clipped size then governs the
 * pixels read, the request to ReduceColours, the copy back and the place of the worst cell, so
 * these must agree on it. The caller's result stays untouched until the reduction has succeeded.
 */
#include "cells/picture_reduction.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "cells/colour_reduction.h"
#include "output/format_text.h"

namespace {

struct RegionSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Clips at the right and bottom only, so the region's origin must not be negative. A region 8 wide
// at x 96 of a picture 100 wide gives 4; an origin past the edge gives 0.
RegionSize RegionOf(const Picture& picture, const IndexingRequest& r) {
  return {std::max(0, std::min(r.regionWidth, picture.width - r.regionX)),
          std::max(0, std::min(r.regionHeight, picture.height - r.regionY))};
}

// The region's pixels as 0xAARRGGBB, top row first; in a palette picture
// index 0 is transparent, as the exact indexing reads it.
std::vector<uint32_t> RegionPixels(const Picture& picture, const IndexingRequest& r,
                                   RegionSize size) {
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(int64_t{size.width} * size.height));
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      const int32_t px = r.regionX + x;
      const int32_t py = r.regionY + y;
      const Rgba c = ColourAt(picture, px, py);
      const bool hidden = picture.bits == 32 ? c.alpha < 128 : IndexAt(picture, px, py) == 0;
      // Alpha becomes 0 or 255, nothing between; a hidden pixel still carries its red, green and
      // blue.
      pixels.push_back(uint32_t{hidden ? 0u : 0xFFu} << 24 | uint32_t{c.red} << 16 |
                       uint32_t{c.green} << 8 | c.blue);
    }
  }
  return pixels;
}

ReductionRequest MakeReductionRequest(const IndexingRequest& r, RegionSize size) {
  ReductionRequest q;
  // The clipped size, not the request's region: it must match the number of pixels RegionPixels
  // made.
  q.width = size.width;
  q.height = size.height;
  q.cellWidth = r.cellWidth;
  q.cellHeight = r.cellHeight;
  q.depth = r.depth;
  q.maxBanks = r.maxBanks;
  q.transparentGiven = r.transparentGiven;
  q.transparentColour = r.transparentColour;
  q.dither = r.dither;
  q.threads = r.threads;
  if (r.paletteGiven) {
    q.givenUse = r.strict ? GivenBanks::Fixed : GivenBanks::Seeded;
    q.givenBanks.assign(r.givenBanks.begin(), r.givenBanks.end());
  }
  return q;
}

// The palette of the reduction into the picture's, each 15-bit colour made
// back to 8 bits as the exact indexing does; entry 0 of a bank keeps the
// --transparent colour's own 24 bits.
void PutPalette(const ReductionResult& reduced, const IndexingRequest& r, Picture& image) {
  const std::size_t entries = r.depth == 8 ? 256 : 16;
  // The smaller of the two sizes, so neither palette is overrun.
  const std::size_t count = std::min(reduced.palette.size(), image.palette.size());
  for (std::size_t i = 0; i < count; ++i) {
    const uint16_t c = reduced.palette[i];
    // Red sits in the low five bits; a channel of 31 becomes 248.
    image.palette[i] =
        Rgba{static_cast<uint8_t>((c & 31) << 3), static_cast<uint8_t>(((c >> 5) & 31) << 3),
             static_cast<uint8_t>(((c >> 10) & 31) << 3), 255};
    // Depth 4 comes here at 0, 16, 32 and so on, depth 8 at 0 alone.
    if (i % entries == 0)
      image.palette[i] = r.transparentGiven ? Rgba{static_cast<uint8_t>(r.transparentColour >> 16),
                                                   static_cast<uint8_t>(r.transparentColour >> 8),
                                                   static_cast<uint8_t>(r.transparentColour), 255}
                                            : Rgba{0, 0, 0, 255};
  }
}

ReductionReport ReportOf(const ReductionResult& reduced, const IndexingRequest& r,
                         RegionSize size) {
  ReductionReport report;
  report.reduced = true;
  report.psnr = reduced.psnr;
  report.meanSquaredError = reduced.meanSquaredError;
  report.worstCellError = reduced.worstCellError;
  if (reduced.worstCell >= 0) {
    // Rounded up, as a cell cut at the edge counts: 20 pixels in 8-pixel cells are 3 columns, so
    // worst cell 4 is column 1 of row 1.
    const int32_t columns = (size.width + r.cellWidth - 1) / r.cellWidth;
    report.worstCellX = r.regionX + reduced.worstCell % columns * r.cellWidth;
    report.worstCellY = r.regionY + reduced.worstCell / columns * r.cellHeight;
  }
  return report;
}

}  // namespace

bool ReducePictureColours(const Picture& picture, const IndexingRequest& request, Language language,
                          IndexingResult& out, std::string& message) {
  const RegionSize size = RegionOf(picture, request);
  const std::vector<uint32_t> pixels = RegionPixels(picture, request, size);
  const ReductionResult reduced = ReduceColours(pixels, MakeReductionRequest(request, size));
  if (reduced.failed) {
    // The old message is read as the reason before the new text replaces it.
    message = FormatText(MessageText(language, MessageId::ReductionRefused), message.c_str());
    return false;
  }
  out = IndexingResult{};
  out.image = NewPicture(picture.width, picture.height, 8);
  if (out.image.width == 0) throw std::bad_alloc();
  PutPalette(reduced, request, out.image);
  for (int32_t y = 0; y < size.height; ++y) {
    uint8_t* row = MutableRow(out.image, request.regionY + y) + request.regionX;
    // The indices are packed at the clipped width, unlike the picture's rows, hence a copy row by
    // row.
    const uint8_t* from = reduced.indices.data() + static_cast<std::size_t>(y) * size.width;
    std::copy(from, from + size.width, row);
  }
  out.banks = request.depth == 8 ? 0 : reduced.banks;
  out.reduction = ReportOf(reduced, request, size);
  return true;
}
