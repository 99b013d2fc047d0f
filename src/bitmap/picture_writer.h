// A picture of 8-bit colour indices encoded as a file: an uncompressed BMP, or
// a palette PNG deflated by zlib in parts on worker threads. Encoding only;
// the caller writes the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/bitmap_format.h"
#include "core/picture.h"

struct IndexedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::span<const uint8_t> pixels;        // width x height, top row first
  std::span<const PaletteEntry> colours;  // at most 256; indices past them are black
};

// 8 bits a pixel, 40-byte info header, 3780 pixels a metre, all 256 colour
// table entries, rows bottom-up, each padded with zeros to a multiple of 4.
// False when the sizes do not hold or the file would pass 2^31 - 1 bytes.
bool EncodeIndexedBmp(const IndexedPicture& picture, std::vector<uint8_t>& file);

// The same file laid out for pixels drawn straight into it, with no picture
// buffer beside it: headers, colour table and row padding are written, the
// pixel bytes are left for the caller to fill (they are not zero-filled).
struct BmpCanvas {
  std::unique_ptr<uint8_t[]> bytes;
  int64_t size = 0;           // the whole file
  uint8_t* topRow = nullptr;  // the picture's top row, the file's last
  int64_t rowStep = 0;        // to the next picture row down: minus the stride
};

// False when the sizes do not hold, the file would pass 2^31 - 1 bytes or
// there is no memory for it.
bool StartIndexedBmp(int32_t width, int32_t height, std::span<const PaletteEntry> colours,
                     BmpCanvas& canvas);

// A PNG's image data (every row behind its filter byte) is deflated in
// parts of whole rows, as many rows as fit in this many bytes (at least one),
// each part on a worker and the parts joined into one zlib stream.
constexpr std::size_t kPngPartBytes = std::size_t{256} * 1024;

// Whether this build writes PNG (it links libpng).
bool PngOutputAvailable();

// Colour type 3 (palette), 8 bits, not interlaced, a PLTE of 256 entries and
// nothing else beside IHDR, IDAT and IEND, deflated at the fastest level on
// up to `threads` workers; the bytes are the same whatever `threads` is.
// False without libpng or on failure.
bool EncodeIndexedPng(const IndexedPicture& picture, int32_t threads, std::vector<uint8_t>& file);

// Colour type 2 (red, green, blue), 8 bits, not interlaced, from `rgb`: the
// rows top first, 3 bytes a pixel, no padding, deflated at the kept level on
// up to `threads` workers. False without libpng, when the size does not
// match or on failure.
bool EncodeRgbPng(int32_t width, int32_t height, std::span<const uint8_t> rgb, int32_t threads,
                  std::vector<uint8_t>& file);

// An 8-bit picture (as the run indexed it, or read it) as a PNG for the
// user to look at and touch up: palette colour type, the colour table's first
// `entries` (1 to 256) as PLTE and entry 0 of every bank of `bankEntries`
// fully transparent in tRNS. Banks of 16 are the 4-bit cells' banks; 256 is
// one palette of 8-bit cells, whose only transparent entry is 0, and which
// gets no tRNS at all when no pixel is 0. Empty when the picture is not 8-bit,
// encoding fails, or the build has no libpng. Deflated on up to `threads`
// workers, the bytes the same whatever their number.
std::vector<uint8_t> BuildIndexedPng(const Picture& picture, int32_t entries, int32_t bankEntries,
                                     int32_t threads);
