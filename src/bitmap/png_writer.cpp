/*
 * Encodes an 8-bit bottom-up bitmap as a palette PNG in memory. BuildIndexedPng gathers the
 * colours and alpha values and hands them to WriteRows, which drives libpng; the encoded bytes
 * come back through AppendBytes into the vector that is returned. An error inside libpng reaches
 * StopWriting, jumps to the setjmp in WriteRows and ends as an empty result. Without
 * QUARVEL_HAVE_PNG a stub returns an empty vector.
 */
#include "bitmap/png_writer.h"

#include <new>

#include "core/bitmap_format.h"
#include "core/bytes.h"

#ifdef QUARVEL_HAVE_PNG
#include <png.h>

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

// Given to libpng because its default flush would treat the io pointer as a FILE*, and here it is
// a vector.
void FlushNothing(png_structp) {}

[[noreturn]] void StopWriting(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Every C++ object lives in the caller, so libpng's jump skips no destructor.
bool WriteRows(png_structp png, png_infop info, std::span<const uint8_t> image,
               std::vector<png_color>& colours, std::vector<png_byte>& alpha) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int32_t width = GetI32LE(&image[kBmpWidthField]);
  const int32_t height = GetI32LE(&image[kBmpHeightField]);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  png_write_info(png, info);
  const int64_t stride = BitmapRowStride(width, 8);
  const uint8_t* pixels = image.data() + BitmapHeaderBytes(8);
  for (int64_t y = 0; y < height; ++y) {
    // PNG rows go top first but the bitmap stores the bottom row first: with height 3, stored rows
    // 2, 1, 0 are written.
    png_write_row(png, pixels + (height - 1 - y) * stride);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<uint8_t> BuildIndexedPng(std::span<const uint8_t> image, int32_t entries) {
  std::vector<png_color> colours;
  for (int32_t i = 0; i < entries; ++i) {
    const PaletteEntry e = GetPaletteEntry(image, i);
    colours.push_back(png_color{e.red, e.green, e.blue});
  }
  // Opaque but for each bank's entry 0; tRNS stops after the last bank's.
  std::vector<png_byte> alpha(static_cast<size_t>((entries - 1) / 16 * 16 + 1), 255);
  // For 40 entries alpha has 39 / 16 * 16 + 1 = 33 values, and 0, 16 and 32 become transparent.
  for (size_t i = 0; i < alpha.size(); i += 16) alpha[i] = 0;
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, StopWriting, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  const bool written = WriteRows(png, info, image, colours, alpha);
  png_destroy_write_struct(&png, &info);
  // A failure midway leaves part of a PNG in `out`; callers must see empty instead.
  if (!written) out.clear();
  return out;
}

#else

std::vector<uint8_t> BuildIndexedPng(std::span<const uint8_t>, int32_t) { return {}; }

#endif
