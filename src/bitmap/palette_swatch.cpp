/*
 * Turns a PNG into a list of palette colours, and a list of colours back into a PNG. Reading peeks
 * at the header bytes and forks on the colour type: a palette PNG goes to libpng for its colour
 * table alone, while the others are decoded to a 32-bit bitmap that is searched for one-colour
 * squares. A header that can't be peeked takes the libpng way too. Writing lays out squares that
 * the search can find again.
 */
#include "bitmap/palette_swatch.h"

#include <cstddef>
#include <optional>

#include "bitmap/any_picture_decoders.h"
#include "bitmap/picture_writer.h"
#include "output/format_text.h"

#ifdef QUARVEL_HAVE_PNG
#include "bitmap/png_reading.h"
#endif

namespace {

using Bytes = std::span<const uint8_t>;

constexpr int32_t kBankColours = 16;
constexpr int32_t kSquareSide = 8;  // of the swatch written

// The IHDR fields a PNG starts with (its first chunk, at byte 8).
struct SwatchHeader {
  // 64 bits wide, so a full unsigned 32-bit field stays positive.
  int64_t width = 0;
  int64_t height = 0;
  int colourType = 0;
};

bool PeekHeader(Bytes file, SwatchHeader& h) {
  // 33 bytes are the 8-byte signature and the whole IHDR chunk: length, type, 13 data bytes and
  // CRC. The width then starts at 16, the height at 20 and the colour type is at 25.
  if (file.size() < 33) return false;
  const auto be = [&file](std::size_t at) {
    return int64_t{file[at]} << 24 | int64_t{file[at + 1]} << 16 | int64_t{file[at + 2]} << 8 |
           int64_t{file[at + 3]};
  };
  h.width = be(16);
  h.height = be(20);
  h.colourType = file[25];
  // Nonzero sizes matter later: ReadSwatchSquares divides by the height.
  return h.width > 0 && h.height > 0;
}

// A truecolour picture's pixel, top row first, in the 32-bit plain form.
PaletteEntry PixelAt(Bytes plain, int64_t width, int64_t height, int64_t x, int64_t y) {
  // Rows lie bottom up, four bytes a pixel, blue first. In a 2 x 2 picture, pixel (1, 0) is (1 * 2
  // + 1) * 4 = 12 bytes past the headers.
  const std::size_t at =
      static_cast<std::size_t>(BitmapHeaderBytes(32) + ((height - 1 - y) * width + x) * 4);
  return PaletteEntry{plain[at], plain[at + 1], plain[at + 2]};
}

bool SameColour(const PaletteEntry& a, const PaletteEntry& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The squares of side `side`, read in rows, or false when one has two colours.
bool ReadSquares(Bytes plain, int64_t width, int64_t height, int64_t side,
                 std::vector<PaletteEntry>& colours) {
  // Drops what a failed try with another side left. `side` must divide both width and height, or
  // the inner loops would run past the picture.
  colours.clear();
  for (int64_t top = 0; top < height; top += side) {
    for (int64_t left = 0; left < width; left += side) {
      const PaletteEntry colour = PixelAt(plain, width, height, left, top);
      for (int64_t y = top; y < top + side; ++y)
        for (int64_t x = left; x < left + side; ++x)
          if (!SameColour(PixelAt(plain, width, height, x, y), colour)) return false;
      colours.push_back(colour);
    }
  }
  return true;
}

// The larger squares first: one row as tall as the picture, or rows of 16.
bool ReadSwatchSquares(Bytes plain, int64_t width, int64_t height,
                       std::vector<PaletteEntry>& colours) {
  const int64_t rowSide = width % height == 0 ? height : 0;
  // The order of the tests matters: a width below 16 fails the first one, so the division by width
  // / 16 is never by zero.
  const int64_t bankSide =
      width % kBankColours == 0 && height % (width / kBankColours) == 0 ? width / kBankColours : 0;
  // A 128 x 16 picture gives sides 16 and 8: 8 large squares are tried first, and if one has two
  // colours, two banks of 16 small ones.
  const int64_t first = rowSide >= bankSide ? rowSide : bankSide;
  const int64_t second = rowSide >= bankSide ? bankSide : rowSide;
  for (const int64_t side : {first, second})
    if (side > 0 && ReadSquares(plain, width, height, side, colours)) return true;
  return false;
}

bool ReadTruecolourSwatch(Bytes file, const SwatchHeader& h, Language language,
                          std::vector<PaletteEntry>& colours, std::string& refusal) {
  // Each side is tested before the product, which could overflow 64 bits otherwise. It comes
  // before decoding, so an oversized picture costs no pixel memory.
  if (h.width > kSwatchMaxPixels || h.height > kSwatchMaxPixels ||
      h.width * h.height > kSwatchMaxPixels) {
    refusal = FormatMessageText(language, MessageId::PalFilePngTooLarge,
                                static_cast<long long>(h.width), static_cast<long long>(h.height));
    return false;
  }
  std::optional<std::vector<uint8_t>> plain;
  std::string ignored;
  if (!DecodeAnyPng(file, plain, "", language, ignored) || !plain) {
    refusal = MessageText(language, MessageId::PalFilePngBroken);
    return false;
  }
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(*plain, width, height, bits);
  // PixelAt indexes without bounds checks, so depth, size and length must be settled here.
  if (bits != 32 || width != h.width || height != h.height ||
      static_cast<int64_t>(plain->size()) < BitmapFileSize(width, height, 32)) {
    refusal = MessageText(language, MessageId::PalFilePngBroken);
    return false;
  }
  if (ReadSwatchSquares(*plain, width, height, colours)) return true;
  refusal = FormatMessageText(language, MessageId::PalFilePngNotSquares,
                              static_cast<long long>(width), static_cast<long long>(height));
  return false;
}

#ifdef QUARVEL_HAVE_PNG

// The PLTE of a palette PNG; the pixels are not read. Only trivially
// destructible locals: libpng leaves by longjmp.
bool ReadPlteChunk(png_structp png, png_infop info, png_color (&table)[256], int& count) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Caps what one chunk may allocate at 1 MiB; set before png_read_info, which reads the chunks
  // ahead of the pixels.
  png_set_chunk_malloc_max(png, png_alloc_size_t{1} << 20);
  SetPngReadingRules(png);
  png_read_info(png, info);
  png_colorp colours = nullptr;
  if (png_get_PLTE(png, info, &colours, &count) == 0 || count < 1 || count > 256) return false;
  // Copied because `colours` points into memory that the caller frees with `info`.
  for (int i = 0; i < count; ++i) table[i] = colours[i];
  return true;
}

bool ReadPaletteTable(Bytes file, std::vector<PaletteEntry>& colours) {
  PngSource source{file.data(), file.size(), 0};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, KeepPngError, KeepPngWarning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  // Covers both failures, as `info` is null too when `png` is; the destroy call accepts a null
  // struct.
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, ReadPngBytes);
  png_color table[256] = {};
  int count = 0;
  const bool read = ReadPlteChunk(png, info, table, count);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) return false;
  // The vector grows only here, after the setjmp frame has returned, so no longjmp can skip its
  // cleanup.
  for (int i = 0; i < count; ++i)
    colours.push_back(PaletteEntry{table[i].blue, table[i].green, table[i].red});
  return true;
}

#else

// Without libpng every palette PNG is refused as broken.
bool ReadPaletteTable(Bytes, std::vector<PaletteEntry>&) { return false; }

#endif

}  // namespace

bool ReadPaletteSwatch(std::span<const uint8_t> file, Language language,
                       std::vector<PaletteEntry>& colours, std::string& refusal) {
  colours.clear();
  SwatchHeader h;
  constexpr int kPaletteColourType = 3;
  if (PeekHeader(file, h) && h.colourType != kPaletteColourType)
    return ReadTruecolourSwatch(file, h, language, colours, refusal);
  if (ReadPaletteTable(file, colours)) return true;
  refusal = MessageText(language, MessageId::PalFilePngBroken);
  return false;
}

std::vector<uint8_t> EncodePaletteSwatch(std::span<const PaletteEntry> colours) {
  if (colours.empty()) return {};
  // Rounds up: 20 colours make (20 + 15) / 16 = 2 banks, a picture of 128 x 16.
  const int32_t banks = (static_cast<int32_t>(colours.size()) + kBankColours - 1) / kBankColours;
  const int32_t width = kBankColours * kSquareSide;
  const int32_t height = banks * kSquareSide;
  std::vector<uint8_t> rgb(static_cast<std::size_t>(3 * width * height), 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Pixel (17, 9) lies in square row 1, column 2, so it takes colour 1 * 16 + 2 = 18.
      const auto i = static_cast<std::size_t>(y / kSquareSide * kBankColours + x / kSquareSide);
      // Squares past the last colour keep the zero fill, which is black.
      if (i >= colours.size()) continue;
      uint8_t* pixel = &rgb[static_cast<std::size_t>(3 * (y * width + x))];
      pixel[0] = colours[i].red;
      pixel[1] = colours[i].green;
      pixel[2] = colours[i].blue;
    }
  }
  std::vector<uint8_t> file;
  if (!EncodeRgbPng(width, height, rgb, 1, file)) return {};
  return file;
}
