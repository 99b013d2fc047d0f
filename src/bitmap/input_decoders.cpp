#include "bitmap/input_decoders.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "bitmap/any_picture_decoders.h"
#include "bitmap/png_reading.h"
#include "core/bitmap_format.h"
#include "core/bytes.h"
#include "core/messages.h"

namespace {

// The plain picture a decoder built; empty when the file is read as it is.
using Decoded = std::optional<std::vector<uint8_t>>;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The file being decoded: its name and the language its refusals speak.
struct InputName {
  const std::string& path;
  Language language;
};

std::string NameMessage(const InputName& input, MessageId id) {
  return FormatMessageText(input.language, id, input.path.c_str());
}

std::string TooLargeMessage(const InputName& input, int64_t width, int64_t height) {
  return FormatMessageText(input.language, MessageId::ImageTooLarge, input.path.c_str(),
                           static_cast<long long>(width), static_cast<long long>(height));
}

// The rows of a plain picture, bottom row first.
uint8_t* PlainPixels(std::vector<uint8_t>& picture, int bits) {
  return &picture[static_cast<std::size_t>(BitmapHeaderBytes(bits))];
}

// Sets pixel x of one plain row; 4-bit: even x in the high nibble.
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

bool DecodeRunLengthBitmap(std::span<const uint8_t> file, const InputName& path, int bits,
                           Decoded& decoded, std::string& message) {
  const int32_t width = GetI32LE(&file[kBmpWidthField]);
  const int32_t height = GetI32LE(&file[kBmpHeightField]);
  const int64_t tableAt = PaletteOffset(file);
  const int64_t stored = PaletteStoredEntries(file, bits);
  const int64_t tableEnd = tableAt + 4 * stored;
  if (tableEnd > static_cast<int64_t>(file.size())) {
    message =
        FormatMessageText(path.language, MessageId::InputTooShort, path.path.c_str(),
                          static_cast<long long>(file.size()), static_cast<long long>(tableEnd));
    return false;
  }
  if (BitmapFileSize(width, height, bits) > kInt32Max) {
    message = TooLargeMessage(path, width, height);
    return false;
  }
  std::vector<uint8_t> picture = NewPlainPicture(width, height, bits);
  if (picture.empty()) {
    message = TooLargeMessage(path, width, height);
    return false;
  }
  for (int i = 0; i < stored; ++i) {
    PutPaletteEntry(picture.data(), kBmpHeaderBytes, i, GetPaletteEntry(file, i));
  }
  if (width > 0 && height > 0) {
    const uint32_t dataAt = GetU32LE(&file[kBmpPixelOffsetField]);
    if (dataAt > file.size()) {
      message = NameMessage(path, MessageId::BrokenRle);
      return false;
    }
    uint8_t* pixels = PlainPixels(picture, bits);
    if (!DecodeRuns(file.data() + dataAt, file.size() - dataAt, bits, width, height, pixels,
                    BitmapRowStride(width, bits))) {
      message = NameMessage(path, MessageId::BrokenRle);
      return false;
    }
  }
  decoded = std::move(picture);
  return true;
}

// ---------------------------------------------------------------------------
// Top-down BMP: rows reversed in a copy, height made positive.

// The rows copied bottom-up into a new plain picture, the colour table taken
// from the file's own bytes: for a table that shares bytes with the rows,
// which swapping them in place would scramble. False (file untouched) when
// the picture cannot be had.
bool CopyTopDownApart(std::vector<uint8_t>& file, int32_t width, int32_t height, int bits) {
  if (BitmapFileSize(width, height, bits) > kInt32Max) return false;
  std::vector<uint8_t> picture = NewPlainPicture(width, height, bits);
  if (picture.empty()) return false;
  const int64_t stored = PaletteStoredEntries(file, bits);
  for (int i = 0; i < stored; ++i)
    PutPaletteEntry(picture.data(), kBmpHeaderBytes, i, GetPaletteEntry(file, i));
  const int64_t offset = GetU32LE(&file[kBmpPixelOffsetField]);
  const int64_t stride = BitmapRowStride(width, bits);
  const auto rowBytes = static_cast<std::size_t>(BitmapRowBytes(width, bits));
  uint8_t* pixels = PlainPixels(picture, bits);
  for (int64_t top = 0; top < height; ++top)
    std::memcpy(pixels + (height - 1 - top) * stride,
                &file[static_cast<std::size_t>(offset + top * stride)], rowBytes);
  file.swap(picture);
  return true;
}

void FlipTopDownRows(std::vector<uint8_t>& file, int bits) {
  const int64_t width = GetI32LE(&file[kBmpWidthField]);
  const int64_t height = -int64_t{GetI32LE(&file[kBmpHeightField])};
  const int64_t offset = GetU32LE(&file[kBmpPixelOffsetField]);
  const int64_t stride = BitmapRowStride(width, bits);
  const int64_t rowBytes = BitmapRowBytes(width, bits);
  const auto size = static_cast<int64_t>(file.size());
  const int64_t tableEnd = PaletteOffset(file) + 4 * PaletteStoredEntries(file, bits);
  // The last row's fill bytes need not be there; everything else must.
  const bool rowsThere = BitmapPixelsEnd(offset, width, height, bits) <= size;
  if (rowsThere && rowBytes > 0 && tableEnd > offset && tableEnd <= size &&
      CopyTopDownApart(file, static_cast<int32_t>(width), static_cast<int32_t>(height), bits))
    return;
  PutU32LE(&file[kBmpHeightField], static_cast<uint32_t>(height));
  // Rows of no bytes have nothing to swap, however many the header claims.
  if (!rowsThere || rowBytes == 0) return;
  for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = &file[static_cast<std::size_t>(offset + top * stride)];
    uint8_t* b = &file[static_cast<std::size_t>(offset + bottom * stride)];
    std::swap_ranges(a, a + rowBytes, b);
  }
}

// The top-down file copied and turned into the plain bottom-up picture.
bool FlipTopDownBitmap(std::span<const uint8_t> input, const InputName& path, int bits,
                       Decoded& decoded, std::string& message) {
  std::vector<uint8_t> file;
  try {
    file.assign(input.begin(), input.end());
  } catch (const std::bad_alloc&) {
    message =
        TooLargeMessage(path, GetI32LE(&input[kBmpWidthField]), GetI32LE(&input[kBmpHeightField]));
    return false;
  }
  FlipTopDownRows(file, bits);
  decoded = std::move(file);
  return true;
}

bool DecodeBitmap(std::span<const uint8_t> file, const InputName& path, Decoded& decoded,
                  std::string& message) {
  // A signed field: 2^31 and more are negative and left to setup's refusal.
  if (static_cast<int32_t>(GetU32LE(&file[kBmpInfoSizeField])) <
      static_cast<int32_t>(kBmpInfoHeaderBytes))
    return true;
  const uint16_t bits = GetU16LE(&file[kBmpBitsField]);
  const uint32_t compression = GetU32LE(&file[kBmpCompressionField]);
  const int32_t width = GetI32LE(&file[kBmpWidthField]);
  const int32_t height = GetI32LE(&file[kBmpHeightField]);
  if (width < 0) return true;
  if ((compression == kBmpRle8 && bits == 8) || (compression == kBmpRle4 && bits == 4)) {
    if (height < 0) return true;
    return DecodeRunLengthBitmap(file, path, bits, decoded, message);
  }
  if (compression == kBmpUncompressed && (bits == 4 || bits == 8) && height < 0 &&
      height != INT32_MIN) {
    return FlipTopDownBitmap(file, path, bits, decoded, message);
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

// The rows, grown as they are decoded, become the plain picture in
// place: headers and table in front, rows turned bottom-up, each padded to a
// multiple of 4 (libpng leaves the padding and the bits past the last pixel
// of a row zero, as it finds them). False when libpng stopped or memory ran
// out (`rows.allocationFailed`).
bool ReadPngPicture(png_structp png, png_infop info, const PngHeader& header, PngRows& rows) {
  rows.front = static_cast<std::size_t>(BitmapHeaderBytes(header.bitDepth));
  rows.align = 4;
  if (!ReadPngRows(png, info, header, rows, nullptr)) return false;
  ReverseRows(rows, header.height);
  const auto width = static_cast<int32_t>(header.width);
  const auto height = static_cast<int32_t>(header.height);
  PutBitmapHeader(rows.bytes.data(), PlainBitmapFields(width, height, header.bitDepth));
  png_colorp colours = nullptr;
  int colourCount = 0;
  if (png_get_PLTE(png, info, &colours, &colourCount) == 0) colourCount = 0;
  colourCount = std::min(colourCount, 1 << header.bitDepth);
  for (int i = 0; i < colourCount; ++i) {
    PutPaletteEntry(rows.bytes.data(), kBmpHeaderBytes, i,
                    PaletteEntry{colours[i].blue, colours[i].green, colours[i].red});
  }
  return true;
}

// Whether the PNG's tRNS makes some index other than opaque.
bool HasPaletteAlpha(png_structp png, png_infop info) {
  png_bytep alpha = nullptr;
  int count = 0;
  if (png_get_tRNS(png, info, &alpha, &count, nullptr) == 0 || alpha == nullptr) return false;
  return std::any_of(alpha, alpha + count, [](png_byte a) { return a != 0xFF; });
}

bool DecodePng(std::span<const uint8_t> file, const InputName& path, Decoded& decoded,
               std::string& message, PictureReading reading) {
  const std::string broken = NameMessage(path, MessageId::BrokenPng);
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
  PngRows rows;
  int64_t width = 0;
  int64_t height = 0;
  bool done = false;
  const auto palette4or8 = [&header] {
    return header.colourType == PNG_COLOR_TYPE_PALETTE &&
           (header.bitDepth == 4 || header.bitDepth == 8);
  };
  const bool headerRead = ReadPngInfo(png, info, header);
  if (!headerRead && reading == PictureReading::PaletteOnly) {
    message = ClaimedPngSize(file, width, height) ? TooLargeMessage(path, width, height) : broken;
  } else if (reading != PictureReading::PaletteOnly &&
             (!headerRead || !palette4or8() ||
              (reading == PictureReading::ByColour && HasPaletteAlpha(png, info)))) {
    // Read by colour, a palette picture's tRNS is its alpha, as in any other PNG.
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodeAnyPng(file, decoded, path.path, path.language, message);
  } else if (header.colourType != PNG_COLOR_TYPE_PALETTE) {
    message = FormatMessageText(path.language, MessageId::PngNotPalette, path.path.c_str(),
                                static_cast<int>(header.colourType));
  } else if (header.bitDepth != 4 && header.bitDepth != 8) {
    message = FormatMessageText(path.language, MessageId::ColourCount, 1 << header.bitDepth);
  } else if (BitmapFileSize(header.width, header.height, header.bitDepth) > kInt32Max) {
    message = TooLargeMessage(path, header.width, header.height);
  } else if (ReadPngPicture(png, info, header, rows)) {
    done = true;
  } else {
    message = rows.allocationFailed ? TooLargeMessage(path, header.width, header.height) : broken;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (done) decoded = std::move(rows.bytes);
  return done;
}

#else

bool DecodePng(std::span<const uint8_t>, const InputName& path, Decoded&, std::string& message,
               PictureReading) {
  message = NameMessage(path, MessageId::PngNotBuilt);
  return false;
}

#endif

}  // namespace

bool HasImageSignature(std::span<const uint8_t> start) {
  if (start.size() >= 2 && start[0] == 'B' && start[1] == 'M') return true;
  return start.size() >= sizeof kPngSignature &&
         std::memcmp(start.data(), kPngSignature, sizeof kPngSignature) == 0;
}

bool StartsAsPictureFile(std::span<const uint8_t> start) {
  if (start.size() >= sizeof kPngSignature &&
      std::memcmp(start.data(), kPngSignature, sizeof kPngSignature) == 0)
    return true;
  if (start.size() < kBmpInfoSizeField + 4 || start[0] != 'B' || start[1] != 'M') return false;
  const uint32_t infoSize = GetU32LE(start.data() + kBmpInfoSizeField);
  for (const uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (infoSize == known) return true;
  return false;
}

std::string NotAnImageRefusal(const std::string& inputPath, Language language) {
  return NameMessage(InputName{inputPath, language}, MessageId::NotAnImage);
}

bool DecodeInputImage(std::span<const uint8_t> file, std::optional<std::vector<uint8_t>>& decoded,
                      const std::string& inputPath, std::string& message, Language language,
                      PictureReading reading) {
  const InputName input{inputPath, language};
  const bool anyPicture = reading != PictureReading::PaletteOnly;
  decoded.reset();
  if (file.size() >= static_cast<std::size_t>(kBmpHeaderBytes) && file[0] == 'B' &&
      file[1] == 'M') {
    if (anyPicture && !DecodeOtherBitmap(file, decoded, inputPath, language, message)) return false;
    if (decoded) return true;
    return DecodeBitmap(file, input, decoded, message);
  }
  if (file.size() >= sizeof kPngSignature &&
      std::memcmp(file.data(), kPngSignature, sizeof kPngSignature) == 0) {
    return DecodePng(file, input, decoded, message, reading);
  }
  message = NameMessage(input, MessageId::NotAnImage);
  return false;
}

bool DecodeInputImage(std::vector<uint8_t>& file, const std::string& inputPath,
                      std::string& message, Language language, PictureReading reading) {
  std::optional<std::vector<uint8_t>> decoded;
  if (!DecodeInputImage(std::span<const uint8_t>(file), decoded, inputPath, message, language,
                        reading))
    return false;
  if (decoded) file.swap(*decoded);
  return true;
}
