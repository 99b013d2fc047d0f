#include "bitmap_builder.h"

#include "core/bitmap_format.h"
#include "core/bytes.h"

namespace {

// Entries written to the colour table. Counted on their own, not through the
// readers' rule, so a fixture says what a file holds, not what it is read as.
int64_t StoredEntries(const BmpFixture& fixture) {
  if (fixture.bits > 8) return 0;
  const int64_t full = int64_t{1} << fixture.bits;
  return fixture.colourCount >= 1 && fixture.colourCount < full ? fixture.colourCount : full;
}

// An entry the fixture does not list: a ramp, so that every index has its own colour.
PaletteEntry EntryOf(const BmpFixture& fixture, int64_t i) {
  if (static_cast<size_t>(i) < fixture.palette.size()) {
    const auto& bgr = fixture.palette[static_cast<size_t>(i)];
    return {bgr[0], bgr[1], bgr[2]};
  }
  return {static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 5 + 1),
          static_cast<uint8_t>(255 - i)};
}

// The info header's fields: a full one from 40 bytes on, the 16-bit fields of
// a core header below.
void PutHeader(std::vector<uint8_t>& file, const BmpFixture& fixture, int64_t pixelAt) {
  if (fixture.headerSize >= kBmpInfoHeaderBytes) {
    BitmapHeaderFields fields;
    fields.fileSize = static_cast<uint32_t>(file.size());
    fields.pixelOffset = static_cast<uint32_t>(pixelAt);
    fields.infoSize = fixture.headerSize;
    fields.width = fixture.width;
    fields.height = fixture.height;
    fields.bits = static_cast<uint16_t>(fixture.bits);
    fields.compression = fixture.compression;
    fields.imageSize = fixture.imageSize;
    fields.pixelsPerMetre = fixture.pixelsPerMetre;
    fields.colourCount = fixture.colourCount;
    PutBitmapHeader(file.data(), fields);
    return;
  }
  file[0] = 'B';
  file[1] = 'M';
  PutU32LE(&file[kBmpFileSizeField], static_cast<uint32_t>(file.size()));
  PutU32LE(&file[kBmpPixelOffsetField], static_cast<uint32_t>(pixelAt));
  PutU32LE(&file[kBmpInfoSizeField], fixture.headerSize);
  if (fixture.headerSize >= 12 && file.size() >= 26) {
    PutU16LE(&file[18], static_cast<uint32_t>(fixture.width));
    PutU16LE(&file[20], static_cast<uint32_t>(fixture.height));
    PutU16LE(&file[22], 1);
    PutU16LE(&file[24], static_cast<uint32_t>(fixture.bits));
  }
}

// The pixels, 4-bit with the left pixel of a pair in the high nibble.
void PutPixels(std::vector<uint8_t>& file, const BmpFixture& fixture, int64_t pixelAt) {
  const int64_t absHeight = fixture.height < 0 ? -int64_t{fixture.height} : fixture.height;
  const int64_t stride = BitmapRowStride(fixture.width, fixture.bits);
  for (int64_t y = 0; y < absHeight; ++y) {
    const int64_t fileRow = fixture.height < 0 ? y : absHeight - 1 - y;
    uint8_t* row = &file[static_cast<size_t>(pixelAt + fileRow * stride)];
    for (int64_t x = 0; x < fixture.width; ++x) {
      const size_t i = static_cast<size_t>(y * fixture.width + x);
      const uint8_t v = i < fixture.pixels.size() ? fixture.pixels[i] : 0;
      if (fixture.bits == 4) {
        row[x / 2] |=
            (x % 2 == 0) ? static_cast<uint8_t>((v & 0x0F) << 4) : static_cast<uint8_t>(v & 0x0F);
      } else if (fixture.bits == 8) {
        row[x] = v;
      }
    }
  }
}

}  // namespace

std::vector<uint8_t> BuildBmp(const BmpFixture& fixture) {
  const int64_t stored = StoredEntries(fixture);
  const int64_t absHeight = fixture.height < 0 ? -int64_t{fixture.height} : fixture.height;
  const int64_t paletteAt = kBmpFileHeaderBytes + fixture.headerSize;
  const int64_t pixelAt = paletteAt + 4 * stored + fixture.gap;
  const int64_t size = pixelAt + BitmapRowStride(fixture.width, fixture.bits) * absHeight;
  std::vector<uint8_t> file(static_cast<size_t>(size), 0);
  PutHeader(file, fixture, pixelAt);
  for (int64_t i = 0; i < stored; ++i)
    PutPaletteEntry(file.data(), paletteAt, i, EntryOf(fixture, i), fixture.paletteUnused);
  PutPixels(file, fixture, pixelAt);
  if (fixture.truncateTo != 0 && fixture.truncateTo < file.size()) file.resize(fixture.truncateTo);
  return file;
}
