#include "bitmap/bitmap_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "bitmap/bitmap_reader.h"
#include "core/bytes.h"
#include "output/platform.h"

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kInfoHeaderBytes = 40;
constexpr int32_t kPixelsPerMetre = 3780;  // about 96 dots per inch
constexpr int64_t kSheetMinWidth = 256;

int64_t PaletteEntries(int bits) { return bits >= 1 && bits <= 8 ? int64_t{1} << bits : 0; }

int64_t HeaderBytes(int bits) {
  return kFileHeaderBytes + kInfoHeaderBytes + 4 * PaletteEntries(bits);
}

uint8_t SwapNibbles(uint8_t byte) { return static_cast<uint8_t>((byte << 4) | (byte >> 4)); }

}  // namespace

int64_t BitmapFileSize(int64_t width, int64_t height, int bits) {
  return HeaderBytes(bits) + BitmapRowStride(width, bits) * height;
}

// The headers as written, all fields little-endian:
//   0  "BM"             2  file size         6  reserved (0)    10  pixel-data offset
//  14  info size (40)  18  width            22  height (+ = bottom-up)
//  26  planes (1)      28  bits per pixel   30  compression (0) 34  image size (0)
//  38  x pixels/metre  42  y pixels/metre   46  colours used (0) 50 important (0)
//  54  palette: blue, green, red, 0 for each of 2^bits entries (8 bits or less)
void BuildBitmapHeader(uint8_t* buffer, int32_t width, int32_t height, int bits,
                       const uint8_t* palette) {
  const int64_t headerBytes = HeaderBytes(bits);
  std::memset(buffer, 0, static_cast<size_t>(headerBytes));
  buffer[0] = 'B';
  buffer[1] = 'M';
  PutU32LE(&buffer[2], static_cast<uint32_t>(BitmapFileSize(width, height, bits)));
  PutU32LE(&buffer[10], static_cast<uint32_t>(headerBytes));
  PutU32LE(&buffer[14], static_cast<uint32_t>(kInfoHeaderBytes));
  PutU32LE(&buffer[18], static_cast<uint32_t>(width));
  PutU32LE(&buffer[22], static_cast<uint32_t>(height));
  PutU16LE(&buffer[26], 1);
  PutU16LE(&buffer[28], static_cast<uint32_t>(bits));
  PutU32LE(&buffer[38], kPixelsPerMetre);
  PutU32LE(&buffer[42], kPixelsPerMetre);
  if (palette == nullptr) return;
  for (int64_t i = 0; i < PaletteEntries(bits); ++i) {
    uint8_t* entry = &buffer[static_cast<size_t>(kFileHeaderBytes + kInfoHeaderBytes + 4 * i)];
    const uint8_t* from = &palette[static_cast<size_t>(4 * i)];
    entry[0] = from[0];
    entry[1] = from[1];
    entry[2] = from[2];
    entry[3] = 0;
  }
}

std::string CellSheetPath(const std::string& cellPath) {
  std::string path = cellPath;
  // The last "." anywhere in the path, folders included; one at index 0 stays.
  for (size_t i = path.size(); i-- > 1;) {
    if (path[i] == '.') {
      path[i] = '_';
      break;
    }
  }
  return path + ".bmp";
}

int32_t WriteCellSheetBitmap(const std::string& cellPath, int32_t cellCount,
                             const Settings& settings, const RunState& state) {
  const int bits = state.imageBits;
  const int64_t cellWidth = settings.cellWidth;
  const int64_t cellHeight = settings.cellHeight;
  if (bits != 4 && bits != 8) return -1;
  if (cellWidth < 1 || cellHeight < 1 || cellCount < 0) return -1;
  if (state.cellRowBytes < 0 || state.cellBytes < 0) return -1;

  // 4-bit cells hold the left pixel of a pair in bits 0-3; a 4-bit bitmap holds
  // it in bits 4-7. Bank mode draws its 4-bit cells into the 8-bit sheet, one
  // byte a pixel, so they show in the colours of bank 0.
  const bool packedCells = bits == 4 || settings.bankMode;
  const bool unpackToBytes = packedCells && bits == 8;
  if (packedCells && cellWidth % 2 != 0) return -1;  // setup refuses these; no half bytes
  const int64_t cellRowBytes = state.cellRowBytes;
  const int64_t cellBytes = state.cellBytes;
  // Bytes of one cell row in the table, never more than the cell's span holds.
  const int64_t copyBytes = std::min(cellRowBytes, packedCells ? cellWidth / 2 : cellWidth);
  if (cellCount > 0 && (cellHeight - 1) * cellRowBytes + copyBytes > cellBytes) return -1;
  if (static_cast<int64_t>(cellCount) * cellBytes > static_cast<int64_t>(state.cellTable.size()))
    return -1;

  // Every band holds N whole cells; a sheet narrower than its cells grows to fit
  // them, so no cell byte crosses into the next row.
  const int64_t perBand = std::max<int64_t>(1, kSheetMinWidth / cellWidth);
  const int64_t sheetWidth = std::max(kSheetMinWidth, perBand * cellWidth);
  const int64_t rowBytes = BitmapRowStride(sheetWidth, bits);
  const int64_t bands = (static_cast<int64_t>(cellCount) + perBand - 1) / perBand;
  const int64_t height = bands * cellHeight;
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  if (sheetWidth > kLimit || height > kLimit) return -1;
  const int64_t headerBytes = HeaderBytes(bits);
  const int64_t size = headerBytes + rowBytes * height;
  if (size > kLimit) return -1;

  std::vector<uint8_t> sheet;
  try {
    sheet.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }

  // The input's colours; entries past its table are black, the fourth byte 0.
  const int64_t entries = PaletteEntries(bits);
  std::vector<uint8_t> palette(static_cast<size_t>(4 * entries), 0);
  for (int64_t i = 0; i < entries; ++i) {
    const PaletteEntry entry = GetPaletteEntry(state.image, static_cast<int>(i));
    palette[static_cast<size_t>(4 * i)] = entry.blue;
    palette[static_cast<size_t>(4 * i + 1)] = entry.green;
    palette[static_cast<size_t>(4 * i + 2)] = entry.red;
  }
  BuildBitmapHeader(sheet.data(), static_cast<int32_t>(sheetWidth), static_cast<int32_t>(height),
                    bits, palette.data());

  // Byte offset of a cell's column within a sheet row.
  const int64_t columnBytes = bits == 8 ? cellWidth : cellWidth / 2;
  for (int64_t j = 0; j < cellCount; ++j) {
    const int64_t top = (j / perBand) * cellHeight;
    const int64_t column = (j % perBand) * columnBytes;
    for (int64_t k = 0; k < cellHeight; ++k) {
      const uint8_t* from = state.cellTable.data() + (j * cellBytes + k * cellRowBytes);
      uint8_t* to = sheet.data() + (headerBytes + (height - 1 - top - k) * rowBytes + column);
      if (unpackToBytes) {
        for (int64_t b = 0; b < copyBytes; ++b) {
          to[2 * b] = static_cast<uint8_t>(from[b] & 0x0F);
          to[2 * b + 1] = static_cast<uint8_t>(from[b] >> 4);
        }
      } else if (packedCells) {
        for (int64_t b = 0; b < copyBytes; ++b) to[b] = SwapNibbles(from[b]);
      } else {
        std::memcpy(to, from, static_cast<size_t>(copyBytes));
      }
    }
  }

  // Never asks: the sheet is a view of the cell file and is redrawn every run.
  return ReplaceFileContents(CellSheetPath(cellPath), sheet.data(), sheet.size()) == 0 ? 0 : -1;
}
