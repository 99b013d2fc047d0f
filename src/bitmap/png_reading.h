// What both PNG readers share: libpng reading from a buffer in memory, and
// errors turned into a jump back to the caller's setjmp.
#pragma once

#ifdef QUARVEL_HAVE_PNG
#include <png.h>

#include <cstddef>
#include <cstdint>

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
#endif
