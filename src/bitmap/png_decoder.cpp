// PNG files of every colour type and depth into the plain forms of
// any_picture_decoders.h, through libpng.
//
// libpng reports errors by longjmp: each function that calls into libpng sets
// its own jump point and holds no object with a destructor; everything that
// outlives an error lives in the caller.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "bitmap/any_picture_decoders.h"
#include "bitmap/png_reading.h"
#include "core/bitmap_format.h"
#include "core/numbers.h"
#include "output/format_text.h"

#ifdef QUARVEL_HAVE_PNG

void KeepPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void KeepPngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->size - source->pos < count) png_error(png, "truncated");
  std::memcpy(out, source->data + source->pos, count);
  source->pos += count;
}

void SetPngReadingRules(png_structp png) {
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_benign_errors(png, 1);
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
  png_set_check_for_invalid_index(png, 0);  // indices past PLTE read black
#endif
}

namespace {

// Ancillary chunks (text, profiles) are never needed: 1 MiB each at most.
constexpr png_alloc_size_t kChunkLimit = png_alloc_size_t{1} << 20;

// Makes room for rows 0 ... y, growing by half again at least so that the
// copies stay few, never past the rows the header claims; false when memory
// runs out.
bool GrowRows(PngRows& rows, png_uint_32 y, png_uint_32 height) {
  const std::size_t need = rows.front + (static_cast<std::size_t>(y) + 1) * rows.stride;
  if (rows.bytes.size() >= need) return true;
  const std::size_t full = rows.front + static_cast<std::size_t>(height) * rows.stride;
  try {
    if (need > rows.bytes.capacity())
      rows.bytes.reserve(std::min(full, std::max(need, rows.bytes.capacity() * 3 / 2)));
    rows.bytes.resize(need);
  } catch (const std::bad_alloc&) {
    rows.allocationFailed = true;
    return false;
  }
  return true;
}

}  // namespace

bool ReadPngInfo(png_structp png, png_infop info, PngHeader& h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, static_cast<png_uint_32>(kAnyPictureMaxWidth),
                      static_cast<png_uint_32>(kInt32Max));
  png_set_chunk_malloc_max(png, kChunkLimit);
  SetPngReadingRules(png);
  png_read_info(png, info);
  png_get_IHDR(png, info, &h.width, &h.height, &h.bitDepth, &h.colourType, &h.interlace, nullptr,
               nullptr);
  return true;
}

bool ClaimedPngSize(std::span<const uint8_t> file, int64_t& width, int64_t& height) {
  if (file.size() < 24) return false;
  const auto be = [&file](std::size_t at) {
    return int64_t{file[at]} << 24 | int64_t{file[at + 1]} << 16 | int64_t{file[at + 2]} << 8 |
           int64_t{file[at + 3]};
  };
  width = be(16);
  height = be(20);
  return width > kAnyPictureMaxWidth;
}

bool ReadPngRows(png_structp png, png_infop info, const PngHeader& h, PngRows& rows,
                 void (*transforms)(png_structp, const PngHeader&)) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (transforms != nullptr) transforms(png, h);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  rows.stride = (rowBytes + rows.align - 1) / rows.align * rows.align;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h.height; ++y) {
      const bool inPass = passes == 1 || PNG_ROW_IN_INTERLACE_PASS(y, pass);
      if (!GrowRows(rows, inPass ? y : 0, h.height)) png_error(png, "out of memory");
      // A row outside this pass is not written: any row will do.
      png_bytep row = &rows.bytes[rows.front + (inPass ? y : 0) * rows.stride];
      png_read_row(png, row, nullptr);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

void ReverseRows(PngRows& rows, png_uint_32 height) {
  if (height < 2) return;
  uint8_t* first = rows.bytes.data() + rows.front;
  for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(first + top * rows.stride, first + (top + 1) * rows.stride,
                     first + bottom * rows.stride);
}

namespace {

bool IsSmallPalette(const PngHeader& h) {
  return h.colourType == PNG_COLOR_TYPE_PALETTE && h.bitDepth < 4;
}

// Small palettes: one index a byte. Everything else: 8-bit red, green, blue,
// alpha; tRNS becomes alpha, 16-bit channels keep their high byte.
void SetTransforms(png_structp png, const PngHeader& h) {
  if (IsSmallPalette(h)) {
    png_set_packing(png);
    return;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  if (h.colourType == PNG_COLOR_TYPE_GRAY || h.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

// The red, green, blue, alpha rows behind room for the headers made the
// plain 32-bit picture in place: rows bottom-up, blue before red.
std::vector<uint8_t> FinishRgbaPicture(PngRows& rows, const PngHeader& h) {
  ReverseRows(rows, h.height);
  uint8_t* pixel = rows.bytes.data() + rows.front;
  uint8_t* end = rows.bytes.data() + rows.bytes.size();
  for (; pixel < end; pixel += 4) std::swap(pixel[0], pixel[2]);
  const auto w = static_cast<int32_t>(h.width);
  const auto ht = static_cast<int32_t>(h.height);
  PutBitmapHeader(rows.bytes.data(), PlainBitmapFields(w, ht, 32));
  return std::move(rows.bytes);
}

// The PLTE as red, green, blue bytes.
std::vector<uint8_t> ReadColours(png_structp png, png_infop info) {
  png_colorp colours = nullptr;
  int count = 0;
  std::vector<uint8_t> out;
  if (png_get_PLTE(png, info, &colours, &count) == 0) return out;
  for (int i = 0; i < count; ++i)
    out.insert(out.end(), {colours[i].red, colours[i].green, colours[i].blue});
  return out;
}

std::string TooLarge(Language language, const std::string& path, int64_t width, int64_t height) {
  return FormatText(MessageText(language, MessageId::AnyTooLarge), path.c_str(),
                    static_cast<long long>(width), static_cast<long long>(height));
}

}  // namespace

bool DecodeAnyPng(std::span<const uint8_t> file, std::optional<std::vector<uint8_t>>& decoded,
                  const std::string& path, Language language, std::string& message) {
  message = FormatText(MessageText(language, MessageId::AnyBrokenPng), path.c_str());
  PngSource source{file.data(), file.size(), 0};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, KeepPngError, KeepPngWarning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadPngBytes);
  PngHeader h;
  PngRows rows;
  int64_t width = 0;
  int64_t height = 0;
  bool read = false;
  if (!ReadPngInfo(png, info, h)) {
    if (ClaimedPngSize(file, width, height)) message = TooLarge(language, path, width, height);
  } else if (BitmapFileSize(h.width, h.height, 32) > kInt32Max) {
    message = TooLarge(language, path, h.width, h.height);
  } else {
    // RGBA rows sit where the plain picture's rows go, behind its headers.
    if (!IsSmallPalette(h)) rows.front = static_cast<std::size_t>(kBmpHeaderBytes);
    read = ReadPngRows(png, info, h, rows, SetTransforms);
    if (rows.allocationFailed) message = TooLarge(language, path, h.width, h.height);
  }
  const std::vector<uint8_t> colours = read ? ReadColours(png, info) : std::vector<uint8_t>{};
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return false;
  std::vector<uint8_t> picture;
  try {
    picture = IsSmallPalette(h)
                  ? BuildWidenedPicture(static_cast<int32_t>(h.width),
                                        static_cast<int32_t>(h.height), rows.bytes, colours)
                  : FinishRgbaPicture(rows, h);
  } catch (const std::bad_alloc&) {
    picture.clear();
  }
  if (picture.empty()) {
    message = TooLarge(language, path, h.width, h.height);
    return false;
  }
  message.clear();
  decoded = std::move(picture);
  return true;
}

#else

// Never reached: without libpng every PNG is refused before this.
bool DecodeAnyPng(std::span<const uint8_t>, std::optional<std::vector<uint8_t>>&,
                  const std::string&, Language, std::string&) {
  return false;
}

#endif
