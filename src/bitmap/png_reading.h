// What both PNG readers share: libpng reading from a buffer in memory, and
// errors turned into a jump back to the caller's setjmp.
#pragma once

#ifdef QUARVEL_HAVE_PNG
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct PngSource {
  const uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
};

[[noreturn]] void KeepPngError(png_structp png, png_const_charp);

// Warnings change nothing the program does: none is shown.
void KeepPngWarning(png_structp, png_const_charp);

// A damaged chunk stops the reading; benign errors do not; an index past
// the PLTE reads black.
void SetPngReadingRules(png_structp png);

// Reads from the PngSource behind png_get_io_ptr; past its end is an error.
void ReadPngBytes(png_structp png, png_bytep out, png_size_t count);

// The header, read under the limits every PNG is held to: at most
// kAnyPictureMaxWidth pixels a row (so libpng's own row buffers stay small),
// ancillary chunks of at most 1 MiB, and the rules above. False when libpng
// refused it.
bool ReadPngInfo(png_structp png, png_infop info, PngHeader& header);

// The width and height the IHDR claims, read from the bytes; true when the
// width is past the limit, which is why libpng stopped.
bool ClaimedPngSize(std::span<const uint8_t> file, int64_t& width, int64_t& height);

// A PNG's rows as they are decoded, top row first, behind `front` bytes the
// caller fills in later. The buffer grows with the rows libpng reaches and
// never past the header's size, so a file whose data ends early never costs
// the picture it claims.
struct PngRows {
  std::vector<uint8_t> bytes;
  std::size_t front = 0;
  std::size_t align = 1;   // each row padded with zeros to a multiple of this
  std::size_t stride = 0;  // bytes of a padded row, set by ReadPngRows
  bool allocationFailed = false;
};

// Every row into `rows`, after `transforms` (may be null) has set libpng's
// transformations; false when libpng stopped or memory ran out.
bool ReadPngRows(png_structp png, png_infop info, const PngHeader& header, PngRows& rows,
                 void (*transforms)(png_structp, const PngHeader&));

// The rows of `rows` put bottom row first, in place.
void ReverseRows(PngRows& rows, png_uint_32 height);
#endif
