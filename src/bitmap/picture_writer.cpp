#include "bitmap/picture_writer.h"

#include <cstring>
#include <memory>
#include <new>

#ifdef QUARVEL_HAVE_PNG
#include <png.h>
#endif
#ifdef QUARVEL_HAVE_DEFLATE
#include <libdeflate.h>
#endif

#include "core/numbers.h"
#include "output/platform.h"

namespace {

bool PictureHolds(const IndexedPicture& p) {
  return p.width > 0 && p.height > 0 &&
         static_cast<int64_t>(p.pixels.size()) == int64_t{p.width} * p.height;
}

PaletteEntry ColourOf(std::span<const PaletteEntry> colours, size_t index) {
  return index < colours.size() ? colours[index] : PaletteEntry{};
}

// Both headers and all 256 colour table entries, at the file's start.
void PutIndexedBmpHeader(uint8_t* file, int32_t width, int32_t height,
                         std::span<const PaletteEntry> colours) {
  uint8_t table[256 * 4] = {};
  for (size_t i = 0; i < 256; ++i) {
    const PaletteEntry c = ColourOf(colours, i);
    table[4 * i] = c.blue;
    table[4 * i + 1] = c.green;
    table[4 * i + 2] = c.red;
  }
  BuildBitmapHeader(file, width, height, 8, table);
}

}  // namespace

bool EncodeIndexedBmp(const IndexedPicture& picture, std::vector<uint8_t>& file) {
  if (!PictureHolds(picture)) return false;
  const int64_t size = BitmapFileSize(picture.width, picture.height, 8);
  if (size > kInt32Max) return false;
  try {
    file.clear();
    file.reserve(static_cast<size_t>(size));
    AdviseLargeBuffer(file.data(), static_cast<size_t>(size));  // fewer page faults
    file.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  PutIndexedBmpHeader(file.data(), picture.width, picture.height, picture.colours);
  const int64_t start = BitmapHeaderBytes(8);
  const int64_t stride = BitmapRowStride(picture.width, 8);
  for (int64_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = picture.pixels.data() + y * picture.width;
    std::memcpy(file.data() + start + (picture.height - 1 - y) * stride, row,
                static_cast<size_t>(picture.width));
  }
  return true;
}

bool StartIndexedBmp(int32_t width, int32_t height, std::span<const PaletteEntry> colours,
                     BmpCanvas& canvas) {
  canvas = {};
  if (width <= 0 || height <= 0) return false;
  const int64_t size = BitmapFileSize(width, height, 8);
  if (size > kInt32Max) return false;
  try {
    // Not zero-filled: the pixels are drawn over every byte but the padding.
    canvas.bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  AdviseLargeBuffer(canvas.bytes.get(), static_cast<size_t>(size));  // fewer page faults
  canvas.size = size;
  PutIndexedBmpHeader(canvas.bytes.get(), width, height, colours);
  const int64_t stride = BitmapRowStride(width, 8);
  uint8_t* pixels = canvas.bytes.get() + BitmapHeaderBytes(8);
  if (stride > width) {
    for (int64_t y = 0; y < height; ++y)
      std::memset(pixels + y * stride + width, 0, static_cast<size_t>(stride - width));
  }
  canvas.topRow = pixels + (int64_t{height} - 1) * stride;
  canvas.rowStep = -stride;
  return true;
}

#ifdef QUARVEL_HAVE_PNG

namespace {

// What one PNG holds: its rows (top row first, `step` bytes apart, so a
// bottom-up bitmap is read in place), its palette, the tRNS alphas (none:
// opaque) and whether to write it fast (no row filters, the fastest deflate).
struct PngPicture {
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* top = nullptr;
  int64_t step = 0;
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  bool fast = false;
  bool rgb = false;  // rows of red, green, blue; no palette
};

#ifdef QUARVEL_HAVE_DEFLATE

// libdeflate's levels, chosen by measuring A's render: the fast level
// deflates the drawn 4096 x 4096 map several times faster than zlib's level 1
// into a file no larger; the other is for pictures kept, small beside it.
constexpr int kFastLevel = 1;
constexpr int kKeptLevel = 6;

void PutBe32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

// The chunk whose length, type and data are the file's last bytes (its
// length field left for here) closed with its CRC.
void CloseChunk(std::vector<uint8_t>& file, std::size_t at) {
  const std::size_t length = file.size() - at - 8;
  PutBe32(&file[at], static_cast<uint32_t>(length));
  const uint32_t crc = libdeflate_crc32(0, &file[at + 4], length + 4);
  file.resize(file.size() + 4);
  PutBe32(&file[file.size() - 4], crc);
}

void PutChunk(std::vector<uint8_t>& file, const char* type, const uint8_t* data, std::size_t size) {
  const std::size_t at = file.size();
  file.resize(at + 8 + size);
  std::memcpy(&file[at + 4], type, 4);
  if (size > 0) std::memcpy(&file[at + 8], data, size);
  CloseChunk(file, at);
}

// The rows behind their filter bytes (none: palette rows gain little from
// filters, and the flat swatches none), as the image data's raw stream.
std::unique_ptr<uint8_t[]> RawRows(const PngPicture& picture, std::size_t rowBytes,
                                   std::size_t& size) {
  size = static_cast<std::size_t>(picture.height) * (rowBytes + 1);
  auto raw = std::make_unique_for_overwrite<uint8_t[]>(size);
  for (int64_t y = 0; y < picture.height; ++y) {
    uint8_t* row = raw.get() + static_cast<std::size_t>(y) * (rowBytes + 1);
    row[0] = 0;
    std::memcpy(row + 1, picture.top + y * picture.step, rowBytes);
  }
  return raw;
}

void PutHeaderChunks(const PngPicture& picture, std::vector<uint8_t>& file) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.assign(kSignature, kSignature + 8);
  uint8_t header[13] = {};
  PutBe32(header, static_cast<uint32_t>(picture.width));
  PutBe32(header + 4, static_cast<uint32_t>(picture.height));
  header[8] = 8;
  header[9] = picture.rgb ? 2 : 3;  // compression, filter and interlace 0
  PutChunk(file, "IHDR", header, sizeof header);
  if (!picture.rgb) {
    std::vector<uint8_t> colours;
    for (const png_color& c : picture.palette)
      colours.insert(colours.end(), {c.red, c.green, c.blue});
    PutChunk(file, "PLTE", colours.data(), colours.size());
  }
  if (!picture.alpha.empty()) PutChunk(file, "tRNS", picture.alpha.data(), picture.alpha.size());
}

// The image data deflated straight into the file, in one IDAT chunk.
bool PutImageData(const PngPicture& picture, std::vector<uint8_t>& file) {
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * (picture.rgb ? 3 : 1);
  std::size_t rawSize = 0;
  const std::unique_ptr<uint8_t[]> raw = RawRows(picture, rowBytes, rawSize);
  libdeflate_compressor* c = libdeflate_alloc_compressor(picture.fast ? kFastLevel : kKeptLevel);
  if (c == nullptr) return false;
  const std::size_t bound = libdeflate_zlib_compress_bound(c, rawSize);
  const std::size_t at = file.size();
  bool done = false;
  if (bound <= static_cast<std::size_t>(kInt32Max)) {
    file.resize(at + 8 + bound);
    std::memcpy(&file[at + 4], "IDAT", 4);
    const std::size_t n = libdeflate_zlib_compress(c, raw.get(), rawSize, &file[at + 8], bound);
    file.resize(at + 8 + n);
    done = n > 0;
  }
  libdeflate_free_compressor(c);
  if (done) CloseChunk(file, at);
  return done;
}

bool EncodePng(const PngPicture& picture, std::vector<uint8_t>& file) {
  file.clear();
  try {
    PutHeaderChunks(picture, file);
    if (!PutImageData(picture, file)) {
      file.clear();
      return false;
    }
    PutChunk(file, "IEND", nullptr, 0);
  } catch (const std::bad_alloc&) {
    file.clear();
    return false;
  }
  if (static_cast<int64_t>(file.size()) > kInt32Max) {
    file.clear();
    return false;
  }
  return true;
}

#else

void AppendPngBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    out->insert(out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  // Outside the handler: leaving a catch block by longjmp is not allowed.
  if (!stored) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

[[noreturn]] void KeepPngWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void IgnorePngWarning(png_structp, png_const_charp) {}

// Only trivially destructible locals here: libpng leaves by longjmp on error.
bool WritePngStream(png_structp png, png_infop info, const PngPicture& picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8,
               picture.rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.rgb)
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  if (!picture.alpha.empty())
    png_set_tRNS(png, info, picture.alpha.data(), static_cast<int>(picture.alpha.size()), nullptr);
  // No row filters, as the libdeflate writer: the pictures written are
  // palette pictures and flat swatches, which gain little from them, and
  // both builds then hold the same rows.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // The fastest deflate keeps a 4096 x 4096 map about as quick to write as
  // to convert.
  if (picture.fast) png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (int64_t y = 0; y < picture.height; ++y) {
    // libpng takes a non-const row pointer but only reads it.
    png_write_row(png, const_cast<png_bytep>(picture.top + y * picture.step));
  }
  png_write_end(png, info);
  return true;
}

bool EncodePng(const PngPicture& picture, std::vector<uint8_t>& file) {
  file.clear();
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, KeepPngWriteError, IgnorePngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  png_set_write_fn(png, &file, AppendPngBytes, FlushNothing);
  const bool written = WritePngStream(png, info, picture);
  png_destroy_write_struct(&png, &info);
  if (!written || static_cast<int64_t>(file.size()) > kInt32Max) {
    file.clear();
    return false;
  }
  return true;
}

#endif

png_color PngColourOf(const PaletteEntry& c) { return png_color{c.red, c.green, c.blue}; }

}  // namespace

bool PngOutputAvailable() { return true; }

bool EncodeIndexedPng(const IndexedPicture& picture, std::vector<uint8_t>& file) {
  file.clear();
  if (!PictureHolds(picture)) return false;
  PngPicture png{picture.width, picture.height, picture.pixels.data(), picture.width, {}, {}, true};
  for (size_t i = 0; i < 256; ++i) png.palette.push_back(PngColourOf(ColourOf(picture.colours, i)));
  return EncodePng(png, file);
}

bool EncodeRgbPng(int32_t width, int32_t height, std::span<const uint8_t> rgb,
                  std::vector<uint8_t>& file) {
  file.clear();
  if (width <= 0 || height <= 0 || static_cast<int64_t>(rgb.size()) != int64_t{3} * width * height)
    return false;
  PngPicture png{width, height, rgb.data(), int64_t{3} * width, {}, {}, false, true};
  return EncodePng(png, file);
}

namespace {

bool AnyPixelIsZero(const PngPicture& png) {
  for (int64_t y = 0; y < png.height; ++y) {
    const uint8_t* row = png.top + y * png.step;
    if (std::memchr(row, 0, static_cast<size_t>(png.width)) != nullptr) return true;
  }
  return false;
}

}  // namespace

std::vector<uint8_t> BuildIndexedPng(const Picture& picture, int32_t entries, int32_t bankEntries) {
  if (picture.bits != 8 || picture.width <= 0 || picture.height <= 0 || picture.top == nullptr ||
      entries < 1 || entries > 256 || (bankEntries != 16 && bankEntries != 256))
    return {};
  PngPicture png{picture.width, picture.height, picture.top, picture.stride, {}, {}, false};
  for (int32_t i = 0; i < entries; ++i) {
    const Rgba c = i < static_cast<int32_t>(picture.palette.size())
                       ? picture.palette[static_cast<size_t>(i)]
                       : Rgba{};
    png.palette.push_back(png_color{c.red, c.green, c.blue});
  }
  // Opaque but for each bank's entry 0; tRNS stops after the last bank's.
  // One palette has one entry 0, and no tRNS when no pixel uses it.
  if (bankEntries == 16 || AnyPixelIsZero(png))
    png.alpha.assign(static_cast<size_t>((entries - 1) / bankEntries * bankEntries + 1), 255);
  for (size_t i = 0; i < png.alpha.size(); i += static_cast<size_t>(bankEntries)) png.alpha[i] = 0;
  std::vector<uint8_t> file;
  if (!EncodePng(png, file)) return {};
  return file;
}

#else

bool PngOutputAvailable() { return false; }

bool EncodeIndexedPng(const IndexedPicture&, std::vector<uint8_t>& file) {
  file.clear();
  return false;
}

bool EncodeRgbPng(int32_t, int32_t, std::span<const uint8_t>, std::vector<uint8_t>& file) {
  file.clear();
  return false;
}

std::vector<uint8_t> BuildIndexedPng(const Picture&, int32_t, int32_t) { return {}; }

#endif
