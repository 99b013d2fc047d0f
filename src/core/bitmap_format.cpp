/*
 * Computes where things lie in a BMP file, reads header fields and colours from a loaded one, and
 * writes the headers and colour table of a new one. The size functions build on each other, from
 * the bytes of a row to its stored stride and on to the whole file, in 64-bit arithmetic
 * throughout. Reading goes through HasBitmapField, so a short buffer yields 0 or a default instead
 * of a read past its end. For writing, BuildBitmapHeader zeroes the front of the buffer, takes its
 * fields from PlainBitmapFields and passes them to PutBitmapHeader and PutPaletteEntry; the
 * writers do no bounds checks, so the caller must supply a large enough buffer.
 */
#include "core/bitmap_format.h"

#include <cstring>

#include "core/bytes.h"

// 4 bits give 16 and 8 bits give 256, while 24 bits give 0. The range test also keeps the shift
// count small, so a depth taken from a damaged header cannot cause an undefined shift.
int64_t FullPaletteEntries(int64_t bits) { return bits >= 1 && bits <= 8 ? int64_t{1} << bits : 0; }

// The bits are counted first and rounded up once for the whole row: 5 pixels of 4 bits are 20
// bits, so 3 bytes.
int64_t BitmapRowBytes(int64_t width, int64_t bits) { return CeilDiv(width * bits, 8); }

// Rounds twice, to bytes and then to groups of 4: 5 pixels of 4 bits take 3 bytes and are stored
// in 4, 10 pixels of 8 bits take 10 and are stored in 12.
int64_t BitmapRowStride(int64_t width, int64_t bits) {
  return CeilDiv(BitmapRowBytes(width, bits), 4) * 4;
}

// With pixels from 1078, 10 wide, 3 high and 8 bits deep, this is 1078 + 12 x 2 + 10 = 1112.
// `height` is a count of rows and must be at least 1: 0 would take a stride away, and the negative
// height of a top-down file has to be made positive first.
int64_t BitmapPixelsEnd(int64_t pixelOffset, int64_t width, int64_t height, int64_t bits) {
  return pixelOffset + BitmapRowStride(width, bits) * (height - 1) + BitmapRowBytes(width, bits);
}

// 4 bits give 54 + 64 = 118 and 8 bits give 54 + 1024 = 1078. Depths above 8 have no table, so the
// pixels follow the headers at 54.
int64_t BitmapHeaderBytes(int bits) { return kBmpHeaderBytes + 4 * FullPaletteEntries(bits); }

// Here the last row's fill bytes do count, unlike in BitmapPixelsEnd: 10 x 3 pixels of 8 bits make
// 1078 + 36 = 1114 bytes, two more than the end of the pixels.
int64_t BitmapFileSize(int64_t width, int64_t height, int bits) {
  return BitmapHeaderBytes(bits) + BitmapRowStride(width, bits) * height;
}

// The field must lie wholly inside: the 2-byte depth at offset 28 needs an image of at least 30
// bytes.
bool HasBitmapField(std::span<const uint8_t> image, std::size_t offset, std::size_t size) {
  return image.size() >= offset + size;
}

// The 0 for a short buffer looks just like a stored 0. A caller to whom the difference matters has
// to ask HasBitmapField first, as PaletteOffset does.
uint16_t GetBitmapU16(std::span<const uint8_t> image, std::size_t offset) {
  return HasBitmapField(image, offset, 2) ? GetU16LE(&image[offset]) : 0;
}

// The bytes are put together one at a time, so a field such as the width at offset 18 needs no
// alignment.
uint32_t GetBitmapU32(std::span<const uint8_t> image, std::size_t offset) {
  return HasBitmapField(image, offset, 4) ? GetU32LE(&image[offset]) : 0;
}

// The casts turn the stored bit pattern into a signed number, which keeps the sign of a top-down
// height: 0xFFFFFFF0 is read as -16. Nothing is judged here; a zero, negative or huge size is
// passed on as it was found.
void GetBitmapInfo(std::span<const uint8_t> image, int32_t& width, int32_t& height,
                   uint16_t& bits) {
  width = static_cast<int32_t>(GetBitmapU32(image, kBmpWidthField));
  height = static_cast<int32_t>(GetBitmapU32(image, kBmpHeightField));
  bits = GetBitmapU16(image, kBmpBitsField);
}

// An info header of 40 bytes puts the table at 54, one of 124 bytes at 138. A buffer too short to
// hold the size is treated as if it had the 40-byte header. The stored size is taken as it is, so
// the result can lie far past the buffer and has to be tested before use, as GetPaletteEntry does.
int64_t PaletteOffset(std::span<const uint8_t> image) {
  if (!HasBitmapField(image, kBmpInfoSizeField, 4)) return kBmpHeaderBytes;
  return kBmpFileHeaderBytes + static_cast<int64_t>(GetU32LE(&image[kBmpInfoSizeField]));
}

// A count of 0, or one not below the full table, gives the full table. With 4 bits a count of 10
// gives 10, while 0 and 300 both give 16. For depths without a table `full` is 0, no count is
// below it, and the result is 0.
int64_t PaletteStoredEntries(std::span<const uint8_t> image, int bits) {
  const int64_t full = FullPaletteEntries(bits);
  if (!HasBitmapField(image, kBmpColourCountField, 4)) return full;
  const int64_t count = GetU32LE(&image[kBmpColourCountField]);
  return count >= 1 && count < full ? count : full;
}

// The depth is read from the image itself, so an index is judged against the table this file
// claims. Black therefore has two meanings, a stored black and an entry that is not there; the
// result does not tell them apart.
PaletteEntry GetPaletteEntry(std::span<const uint8_t> image, int index) {
  PaletteEntry entry;
  const int bits = GetBitmapU16(image, kBmpBitsField);
  if (index < 0 || index >= PaletteStoredEntries(image, bits)) return entry;
  const int64_t at = PaletteOffset(image) + 4 * static_cast<int64_t>(index);
  // The claimed table may be longer than the file, so the position is tested as well as the index.
  // Three bytes are enough, since the fourth of an entry is never read: an image that ends right
  // after the red byte still yields the colour.
  if (at < 0 || at + 3 > static_cast<int64_t>(image.size())) return entry;
  entry.blue = image[static_cast<size_t>(at)];
  entry.green = image[static_cast<size_t>(at + 1)];
  entry.red = image[static_cast<size_t>(at + 2)];
  return entry;
}

// The sizes are computed in 64 bits but the file's fields hold 32, so a caller should test
// BitmapFileSize before relying on a header for a very large picture. infoSize and compression
// keep the defaults of the struct.
BitmapHeaderFields PlainBitmapFields(int32_t width, int32_t height, int bits) {
  BitmapHeaderFields fields;
  fields.fileSize = static_cast<uint32_t>(BitmapFileSize(width, height, bits));
  fields.pixelOffset = static_cast<uint32_t>(BitmapHeaderBytes(bits));
  fields.width = width;
  fields.height = height;
  fields.bits = static_cast<uint16_t>(bits);
  return fields;
}

// The reserved field and the count of important colours are not written here, which is why the
// buffer has to be zeroed beforehand. Width and height go through an unsigned cast that keeps
// their bits, so a negative height is stored as a top-down one.
void PutBitmapHeader(uint8_t* buffer, const BitmapHeaderFields& fields) {
  buffer[0] = 'B';
  buffer[1] = 'M';
  PutU32LE(&buffer[kBmpFileSizeField], fields.fileSize);
  PutU32LE(&buffer[kBmpPixelOffsetField], fields.pixelOffset);
  PutU32LE(&buffer[kBmpInfoSizeField], fields.infoSize);
  PutU32LE(&buffer[kBmpWidthField], static_cast<uint32_t>(fields.width));
  PutU32LE(&buffer[kBmpHeightField], static_cast<uint32_t>(fields.height));
  PutU16LE(&buffer[kBmpPlanesField], 1);
  PutU16LE(&buffer[kBmpBitsField], fields.bits);
  PutU32LE(&buffer[kBmpCompressionField], fields.compression);
  PutU32LE(&buffer[kBmpImageSizeField], fields.imageSize);
  // One value serves both directions, so the pixels are declared square.
  PutU32LE(&buffer[kBmpXResolutionField], static_cast<uint32_t>(fields.pixelsPerMetre));
  PutU32LE(&buffer[kBmpYResolutionField], static_cast<uint32_t>(fields.pixelsPerMetre));
  PutU32LE(&buffer[kBmpColourCountField], fields.colourCount);
}

// Neither the index nor the buffer's length is tested. With the table at 54, entry 2 is written to
// bytes 62 to 65.
void PutPaletteEntry(uint8_t* buffer, int64_t tableOffset, int64_t index,
                     const PaletteEntry& colour, uint8_t unused) {
  uint8_t* entry = &buffer[static_cast<size_t>(tableOffset + 4 * index)];
  entry[0] = colour.blue;
  entry[1] = colour.green;
  entry[2] = colour.red;
  entry[3] = unused;
}

// The caller provides at least BitmapHeaderBytes(bits) bytes. Zeroing has to come first, since it
// would wipe the fields again afterwards; it also leaves the whole colour table black when no
// palette is given.
void BuildBitmapHeader(uint8_t* buffer, int32_t width, int32_t height, int bits,
                       const uint8_t* palette) {
  std::memset(buffer, 0, static_cast<size_t>(BitmapHeaderBytes(bits)));
  BitmapHeaderFields fields = PlainBitmapFields(width, height, bits);
  // PlainBitmapFields leaves the resolution 0, so it is set between making the fields and writing
  // them.
  fields.pixelsPerMetre = kBmpPixelsPerMetre;
  PutBitmapHeader(buffer, fields);
  if (palette == nullptr) return;
  // Runs over the full table, not a count of colours in use, so a palette for 4 bits must hold 64
  // bytes and one for 8 bits 1024. For depths above 8 the loop does not run and the palette is not
  // read.
  for (int64_t i = 0; i < FullPaletteEntries(bits); ++i) {
    // Source entries are 4 bytes apart but three are taken; the fourth byte in the file becomes
    // the default 0, whatever the palette holds there.
    const uint8_t* from = &palette[static_cast<size_t>(4 * i)];
    PutPaletteEntry(buffer, kBmpHeaderBytes, i, PaletteEntry{from[0], from[1], from[2]});
  }
}
