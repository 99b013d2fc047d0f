#include "bitmap/input_decoders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "bitmap/bitmap_reader.h"
#include "core/bytes.h"

#ifdef QUARVEL_HAVE_PNG
#include <png.h>
#endif

namespace {

constexpr std::size_t kBmpHeaderBytes = 54;  // file header + 40-byte info header
constexpr int64_t kLargestPicture = 2147483647;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Info-header fields read here (little-endian).
constexpr std::size_t kPixelOffsetField = 10;
constexpr std::size_t kInfoSizeField = 14;
constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;
constexpr std::size_t kBitsField = 28;
constexpr std::size_t kCompressionField = 30;

constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;

std::string NotAnImageMessage(const std::string& path) {
  return "[" + path + "]はBMPファイルでもPNGファイルでもありません。";
}

std::string TooLargeMessage(const std::string& path, int64_t width, int64_t height) {
  return "[" + path + "]の画像が大きすぎます。(" + std::to_string(width) + "x" +
         std::to_string(height) + ")";
}

std::string BrokenRleMessage(const std::string& path) {
  return "[" + path + "]のRLEデータが壊れています。";
}

// The canonical picture: header, full colour table, bottom-up rows.
//
//   0  "BM"          2  file size       6  0 (reserved)      10  pixel offset
//  14  40 (header)  18  width          22  height (> 0)      26  planes 1
//  28  bits         30  compression 0  34..53  0 (image size, resolutions, colour counts)
//  54  2^bits x (blue, green, red, 0)
//  54 + 4 x 2^bits  rows, bottom row first, each BitmapRowStride bytes
int64_t CanonicalPixelOffset(int bits) { return kBmpHeaderBytes + 4 * (int64_t{1} << bits); }

int64_t CanonicalSize(int64_t width, int64_t height, int bits) {
  return CanonicalPixelOffset(bits) + BitmapRowStride(width, bits) * height;
}

// A zero-filled canonical picture with its header written; empty when the
// allocation fails. The caller has checked the size against kLargestPicture.
std::vector<uint8_t> NewCanonicalPicture(int32_t width, int32_t height, int bits) {
  const int64_t size = CanonicalSize(width, height, bits);
  std::vector<uint8_t> picture;
  try {
    picture.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  picture[0] = 'B';
  picture[1] = 'M';
  PutU32LE(&picture[2], static_cast<uint32_t>(size));
  PutU32LE(&picture[kPixelOffsetField], static_cast<uint32_t>(CanonicalPixelOffset(bits)));
  PutU32LE(&picture[kInfoSizeField], 40);
  PutU32LE(&picture[kWidthField], static_cast<uint32_t>(width));
  PutU32LE(&picture[kHeightField], static_cast<uint32_t>(height));
  PutU16LE(&picture[26], 1);
  PutU16LE(&picture[kBitsField], static_cast<uint32_t>(bits));
  return picture;
}

void PutColour(std::vector<uint8_t>& picture, int index, uint8_t blue, uint8_t green, uint8_t red) {
  uint8_t* entry = &picture[kBmpHeaderBytes + 4 * static_cast<std::size_t>(index)];
  entry[0] = blue;
  entry[1] = green;
  entry[2] = red;
}

// Sets pixel x of one canonical row; 4-bit: even x in the high nibble.
void PutIndex(uint8_t* row, int64_t x, int bits, uint8_t index) {
  if (bits == 8) {
    row[x] = index;
    return;
  }
  uint8_t& byte = row[x / 2];
  byte = (x % 2 == 0) ? static_cast<uint8_t>((byte & 0x0F) | ((index & 0x0F) << 4))
                      : static_cast<uint8_t>((byte & 0xF0) | (index & 0x0F));
}

// ---------------------------------------------------------------------------
// Run-length BMP.
//
// Records of two bytes (n, c):
//   n > 0        n pixels: RLE8 all c; RLE4 the nibbles of c in turn, high first
//   0, 0         end of line: to the start of the next row up
//   0, 1         end of bitmap
//   0, 2, dx, dy delta: dx pixels right, dy rows up
//   0, n >= 3    n pixels follow literally (RLE8 one a byte, RLE4 two a byte,
//                high nibble first), padded to an even byte count
//
// The cursor may stand at x = width (a row filled up) and, after the last
// row's end of line, at the start of row `height`; no pixel is set there.

bool DecodeRuns(const uint8_t* data, std::size_t size, int bits, int64_t width, int64_t height,
                uint8_t* pixels, int64_t stride) {
  std::size_t pos = 0;
  int64_t x = 0;
  int64_t y = 0;
  const auto pixelsFit = [&](int64_t count) { return y < height && x + count <= width; };
  while (pos < size) {
    if (size - pos < 2) return false;
    const uint8_t count = data[pos];
    const uint8_t code = data[pos + 1];
    pos += 2;
    if (count > 0) {
      if (!pixelsFit(count)) return false;
      uint8_t* row = pixels + y * stride;
      for (int i = 0; i < count; ++i) {
        const uint8_t index =
            bits == 8 ? code : (i % 2 == 0 ? static_cast<uint8_t>(code >> 4) : code & 0x0F);
        PutIndex(row, x + i, bits, index);
      }
      x += count;
    } else if (code == 0) {
      if (y >= height) return false;
      x = 0;
      ++y;
    } else if (code == 1) {
      return true;
    } else if (code == 2) {
      if (size - pos < 2) return false;
      const int64_t toX = x + data[pos];
      const int64_t toY = y + data[pos + 1];
      pos += 2;
      if (toX > width || toY > height || (toY == height && toX > 0)) return false;
      x = toX;
      y = toY;
    } else {
      const std::size_t bytes = bits == 8 ? code : (code + 1u) / 2;
      const std::size_t padded = bytes + (bytes & 1);
      if (size - pos < padded) return false;
      if (!pixelsFit(code)) return false;
      uint8_t* row = pixels + y * stride;
      for (int i = 0; i < code; ++i) {
        const uint8_t byte = data[pos + (bits == 8 ? i : i / 2)];
        const uint8_t index =
            bits == 8 ? byte : (i % 2 == 0 ? static_cast<uint8_t>(byte >> 4) : byte & 0x0F);
        PutIndex(row, x + i, bits, index);
      }
      x += code;
      pos += padded;
    }
  }
  return true;
}

bool DecodeRunLengthBitmap(std::vector<uint8_t>& file, const std::string& path, int bits,
                           std::string& message) {
  const int32_t width = GetI32LE(&file[kWidthField]);
  const int32_t height = GetI32LE(&file[kHeightField]);
  const int64_t tableAt = PaletteOffset(file);
  const int64_t stored = PaletteStoredEntries(file, bits);
  const int64_t tableEnd = tableAt + 4 * stored;
  if (tableEnd > static_cast<int64_t>(file.size())) {
    message = "[" + path + "]のデータが不足しています。(size=" + std::to_string(file.size()) +
              ",need=" + std::to_string(tableEnd) + ")";
    return false;
  }
  if (CanonicalSize(width, height, bits) > kLargestPicture) {
    message = TooLargeMessage(path, width, height);
    return false;
  }
  std::vector<uint8_t> picture = NewCanonicalPicture(width, height, bits);
  if (picture.empty()) {
    message = TooLargeMessage(path, width, height);
    return false;
  }
  for (int i = 0; i < stored; ++i) {
    const PaletteEntry colour = GetPaletteEntry(file, i);
    PutColour(picture, i, colour.blue, colour.green, colour.red);
  }
  if (width > 0 && height > 0) {
    const uint32_t dataAt = GetU32LE(&file[kPixelOffsetField]);
    if (dataAt > file.size()) {
      message = BrokenRleMessage(path);
      return false;
    }
    uint8_t* pixels = &picture[static_cast<std::size_t>(CanonicalPixelOffset(bits))];
    if (!DecodeRuns(file.data() + dataAt, file.size() - dataAt, bits, width, height, pixels,
                    BitmapRowStride(width, bits))) {
      message = BrokenRleMessage(path);
      return false;
    }
  }
  file.swap(picture);
  return true;
}

// ---------------------------------------------------------------------------
// Top-down BMP: rows reversed in place, height made positive.

void FlipTopDownBitmap(std::vector<uint8_t>& file, int bits) {
  const int64_t width = GetI32LE(&file[kWidthField]);
  const int64_t height = -int64_t{GetI32LE(&file[kHeightField])};
  PutU32LE(&file[kHeightField], static_cast<uint32_t>(height));
  const int64_t offset = GetU32LE(&file[kPixelOffsetField]);
  const int64_t stride = BitmapRowStride(width, bits);
  const int64_t rowBytes = (width * bits + 7) / 8;
  // The last row's fill bytes need not be there; everything else must.
  if (offset + stride * (height - 1) + rowBytes > static_cast<int64_t>(file.size())) return;
  for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = &file[static_cast<std::size_t>(offset + top * stride)];
    uint8_t* b = &file[static_cast<std::size_t>(offset + bottom * stride)];
    std::swap_ranges(a, a + rowBytes, b);
  }
}

bool DecodeBitmap(std::vector<uint8_t>& file, const std::string& path, std::string& message) {
  if (GetU32LE(&file[kInfoSizeField]) < 40) return true;
  const uint16_t bits = GetU16LE(&file[kBitsField]);
  const uint32_t compression = GetU32LE(&file[kCompressionField]);
  const int32_t width = GetI32LE(&file[kWidthField]);
  const int32_t height = GetI32LE(&file[kHeightField]);
  if (width < 0) return true;
  if ((compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4)) {
    if (height < 0) return true;
    return DecodeRunLengthBitmap(file, path, bits, message);
  }
  if (compression == 0 && (bits == 4 || bits == 8) && height < 0 && height != INT32_MIN) {
    FlipTopDownBitmap(file, bits);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Indexed PNG through libpng.
//
// libpng reports errors by longjmp. Each function that calls into libpng sets
// its own jump point and holds no object with a destructor, and everything
// that outlives an error lives in the caller, so a jump skips nothing.

#ifdef QUARVEL_HAVE_PNG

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

[[noreturn]] void KeepPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void KeepPngWarning(png_structp, png_const_charp) {}

// Reading past the end of the buffer is a truncated file.
void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->size - source->pos < count) png_error(png, "truncated");
  std::memcpy(out, source->data + source->pos, count);
  source->pos += count;
}

bool ReadPngHeader(png_structp png, png_infop info, PngHeader& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Our own size check replaces libpng's default limit of a million pixels a side.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_benign_errors(png, 1);
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
  png_set_check_for_invalid_index(png, 0);  // indices past PLTE read black
#endif
  png_read_info(png, info);
  png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colourType,
               &header.interlace, nullptr, nullptr);
  return true;
}

// Rows go straight into the canonical picture, bottom row last in the PNG,
// first in the file; interlaced passes each fill in their own pixels. libpng
// keeps the bits past the last pixel of a row as it finds them in the
// destination, so an odd 4-bit width leaves the zero nibble of the fill.
bool ReadPngRows(png_structp png, png_infop info, const PngHeader& header, uint8_t* pixels,
                 int64_t stride) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < header.height; ++y) {
      png_read_row(png, pixels + static_cast<int64_t>(header.height - 1 - y) * stride, nullptr);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

bool DecodePng(std::vector<uint8_t>& file, const std::string& path, std::string& message) {
  const std::string broken = "[" + path + "]のPNGデータが壊れています。";
  PngSource source{file.data(), file.size(), 0};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, KeepPngError, KeepPngWarning);
  if (png == nullptr) {
    message = broken;
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    message = broken;
    return false;
  }
  png_set_read_fn(png, &source, ReadPngBytes);

  PngHeader header;
  std::vector<uint8_t> picture;
  bool decoded = false;
  if (!ReadPngHeader(png, info, header)) {
    message = broken;
  } else if (header.colourType != PNG_COLOR_TYPE_PALETTE) {
    message = "[" + path +
              "]はパレット形式のPNGではありません。(type=" + std::to_string(header.colourType) +
              ")";
  } else if (header.bitDepth != 4 && header.bitDepth != 8) {
    message = "元ファイルの色数は１６色か２５６色のみ有効です。(colors=" +
              std::to_string(1 << header.bitDepth) + ")";
  } else if (CanonicalSize(header.width, header.height, header.bitDepth) > kLargestPicture) {
    message = TooLargeMessage(path, header.width, header.height);
  } else if ((picture = NewCanonicalPicture(static_cast<int32_t>(header.width),
                                            static_cast<int32_t>(header.height), header.bitDepth))
                 .empty()) {
    message = TooLargeMessage(path, header.width, header.height);
  } else {
    png_colorp colours = nullptr;
    int colourCount = 0;
    if (png_get_PLTE(png, info, &colours, &colourCount) == 0) colourCount = 0;
    colourCount = std::min(colourCount, 1 << header.bitDepth);
    for (int i = 0; i < colourCount; ++i) {
      PutColour(picture, i, colours[i].blue, colours[i].green, colours[i].red);
    }
    const int64_t stride = BitmapRowStride(header.width, header.bitDepth);
    uint8_t* pixels = &picture[static_cast<std::size_t>(CanonicalPixelOffset(header.bitDepth))];
    if (ReadPngRows(png, info, header, pixels, stride)) {
      decoded = true;
    } else {
      message = broken;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (decoded) file.swap(picture);
  return decoded;
}

#else

bool DecodePng(std::vector<uint8_t>&, const std::string& path, std::string& message) {
  message = "[" + path + "]を読むにはPNG対応のビルドが必要です。";
  return false;
}

#endif

}  // namespace

bool DecodeInputImage(std::vector<uint8_t>& file, const std::string& inputPath,
                      std::string& message) {
  if (file.size() >= kBmpHeaderBytes && file[0] == 'B' && file[1] == 'M') {
    return DecodeBitmap(file, inputPath, message);
  }
  if (file.size() >= sizeof kPngSignature && std::memcmp(file.data(), kPngSignature, 4) == 0) {
    return DecodePng(file, inputPath, message);
  }
  message = NotAnImageMessage(inputPath);
  return false;
}

bool InputDecodersHavePng() {
#ifdef QUARVEL_HAVE_PNG
  return true;
#else
  return false;
#endif
}
