// The BMP file as this program reads and writes it: where the header fields
// sit, how long rows and files are, reading the fields of a loaded file
// (bounded by the buffer, whatever the header claims) and writing a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/numbers.h"

// The file header (14 bytes) and the info header behind it, all fields
// little-endian:
//   0  "BM"             2  file size         6  reserved (0)      10  pixel-data offset
//  14  info size       18  width            22  height (+ bottom-up, - top-down)
//  26  planes (1)      28  bits per pixel   30  compression       34  image size
//  38  x pixels/metre  42  y pixels/metre   46  colours used      50  important colours
// The colour table starts right behind the info header, at 14 + info size:
// blue, green, red and one unused byte for each entry.
inline constexpr std::size_t kBmpFileSizeField = 2;
inline constexpr std::size_t kBmpPixelOffsetField = 10;
inline constexpr std::size_t kBmpInfoSizeField = 14;
inline constexpr std::size_t kBmpWidthField = 18;
inline constexpr std::size_t kBmpHeightField = 22;
inline constexpr std::size_t kBmpPlanesField = 26;
inline constexpr std::size_t kBmpBitsField = 28;
inline constexpr std::size_t kBmpCompressionField = 30;
inline constexpr std::size_t kBmpImageSizeField = 34;
inline constexpr std::size_t kBmpXResolutionField = 38;
inline constexpr std::size_t kBmpYResolutionField = 42;
inline constexpr std::size_t kBmpColourCountField = 46;

inline constexpr int64_t kBmpFileHeaderBytes = 14;
inline constexpr int64_t kBmpInfoHeaderBytes = 40;  // the smallest info header read
inline constexpr int64_t kBmpHeaderBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;

// Values of the compression field.
inline constexpr uint32_t kBmpUncompressed = 0;
inline constexpr uint32_t kBmpRle8 = 1;
inline constexpr uint32_t kBmpRle4 = 2;

// The resolution written: about 96 dots per inch.
inline constexpr int32_t kBmpPixelsPerMetre = 3780;

// Entries of a full colour table: 2^bits for 1 ... 8 bits, else none.
int64_t FullPaletteEntries(int64_t bits);

// Bytes of one row's pixels: width x bits made up to whole bytes.
int64_t BitmapRowBytes(int64_t width, int64_t bits);

// Bytes of one stored row: the row's pixels made up to a multiple of 4.
// 64-bit so no width can overflow it.
int64_t BitmapRowStride(int64_t width, int64_t bits);

// One past the last pixel byte of `height` stored rows from `pixelOffset`;
// the last row's fill bytes are not counted, a file need not hold them.
int64_t BitmapPixelsEnd(int64_t pixelOffset, int64_t width, int64_t height, int64_t bits);

// Bytes in front of the pixels of a written file: both headers and the full
// colour table.
int64_t BitmapHeaderBytes(int bits);

// Size of a written, uncompressed file of that width, height and depth;
// 64-bit so that no size overflows.
int64_t BitmapFileSize(int64_t width, int64_t height, int bits);

// ---------------------------------------------------------------------------
// Reading a loaded file.

// Whether the buffer holds the `size` bytes of the field at `offset`.
bool HasBitmapField(std::span<const uint8_t> image, std::size_t offset, std::size_t size);

// The 16- or 32-bit field at `offset`, or 0 when the buffer is too short for it.
uint16_t GetBitmapU16(std::span<const uint8_t> image, std::size_t offset);
uint32_t GetBitmapU32(std::span<const uint8_t> image, std::size_t offset);

// Width, height and bits per pixel. A buffer too short for a field leaves
// that value 0.
void GetBitmapInfo(std::span<const uint8_t> image, int32_t& width, int32_t& height, uint16_t& bits);

struct PaletteEntry {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
};

// Where the colour table starts: 14 + the info-header size.
int64_t PaletteOffset(std::span<const uint8_t> image);

// Entries the file says it holds: the colour count when it is
// 1 ... 2^bits - 1, else 2^bits.
int64_t PaletteStoredEntries(std::span<const uint8_t> image, int bits);

// Entry `index` of the colour table; black past the stored entries or the buffer.
PaletteEntry GetPaletteEntry(std::span<const uint8_t> image, int index);

// ---------------------------------------------------------------------------
// Writing a header.

// The fields written; every byte of the two headers not named here is 0.
struct BitmapHeaderFields {
  uint32_t fileSize = 0;
  uint32_t pixelOffset = 0;
  uint32_t infoSize = kBmpInfoHeaderBytes;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  uint32_t compression = kBmpUncompressed;
  uint32_t imageSize = 0;
  int32_t pixelsPerMetre = 0;
  uint32_t colourCount = 0;
};

// The fields of an uncompressed file with the full colour table right behind a
// 40-byte info header; resolution and counts 0.
BitmapHeaderFields PlainBitmapFields(int32_t width, int32_t height, int bits);

// Writes "BM" and the fields into the first 54 bytes of `buffer`, which the
// caller has zeroed.
void PutBitmapHeader(uint8_t* buffer, const BitmapHeaderFields& fields);

// Writes the colour-table entry `index` of a file whose table starts at
// `tableOffset`: blue, green, red, then `unused`.
void PutPaletteEntry(uint8_t* buffer, int64_t tableOffset, int64_t index,
                     const PaletteEntry& colour, uint8_t unused = 0);

// A plain file's header: zeroes the first BitmapHeaderBytes(bits) bytes of
// `buffer`, then writes its fields at 3780 pixels a metre and, unless
// `palette` is null, its 2^bits entries of 4 bytes (blue, green, red, any).
void BuildBitmapHeader(uint8_t* buffer, int32_t width, int32_t height, int bits,
                       const uint8_t* palette);
