// BMP files of 1, 2, 16, 24 and 32 bits into the plain forms of
// any_picture_decoders.h, and the two builders of those forms.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>

#include "bitmap/any_picture_decoders.h"
#include "bitmap/bitmap_reader.h"
#include "core/bitmap_format.h"
#include "core/bytes.h"
#include "core/numbers.h"
#include "output/file_access.h"
#include "output/format_text.h"
#include "output/platform.h"
#include "output/worker_tasks.h"

namespace {

// Values of the header's compression field that announce channel masks; with the second one an
// alpha mask is read whatever the header size.
constexpr uint32_t kBmpBitFields = 3;
constexpr uint32_t kBmpAlphaBitFields = 6;

// One channel of a bit-field pixel: where it sits and how wide it is. A
// channel without a mask reads `absent`.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t top = 0;  // the channel's largest value
  uint8_t absent = 0;
};

// Splits a mask into a shift and a largest value: 0x03E0 gives shift 5 and top 31. A zero mask
// returns early, since countr_zero would give 32 and shifting a 32-bit value that far is
// undefined. ReadChannel tests the mask again, so it never divides by a zero top.
Channel MakeChannel(uint32_t mask, uint8_t absent) {
  Channel c;
  c.mask = mask;
  c.absent = absent;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.top = mask >> c.shift;
  return c;
}

// A channel's value widened to 8 bits, rounded: 5-bit 31 -> 255, 16 -> 132.
uint8_t ReadChannel(const Channel& c, uint32_t pixel) {
  if (c.mask == 0) return c.absent;
  // 64 bits because a wide mask can make v * 255 overflow 32. Adding half of top rounds to
  // nearest: (16 * 255 + 15) / 31 = 132.
  const uint64_t v = (pixel & c.mask) >> c.shift;
  return static_cast<uint8_t>((v * 255 + c.top / 2) / c.top);
}

// A mask is usable when its bits are one run: 0x7C00 is, 0x7C01 is not.
bool IsOneRun(uint32_t mask) {
  if (mask == 0) return true;
  const uint32_t run = mask >> std::countr_zero(mask);
  // Adding 1 to an unbroken run of low ones clears them all: 0x1F & 0x20 is 0, while 0x7C01 &
  // 0x7C02 is not. A full 32-bit mask wraps to 0 and passes too.
  return (run & (run + 1)) == 0;
}

// Header values of the file being decoded. DecodeOtherBitmap fills them and checks them against
// the file size before any row is read.
struct BitmapLayout {
  int32_t width = 0;
  int64_t height = 0;  // rows, always positive
  bool topDown = false;
  int bits = 0;
  int64_t pixelOffset = 0;
  int64_t stride = 0;
};

// The red, green, blue and alpha channels of a 16- or 32-bit file: the header's
// masks when it has bit fields (alpha only from a header that gives one),
// else 5-5-5 (16 bits) or 8-8-8 with no alpha.
bool ReadChannels(std::span<const uint8_t> file, int bits, Channel (&channels)[4],
                  uint32_t& badMask) {
  const uint32_t compression = GetBitmapU32(file, kBmpCompressionField);
  const uint32_t infoSize = GetBitmapU32(file, kBmpInfoSizeField);
  // The fourth mask stays 0 unless the file supplies one, which makes alpha read as its `absent`
  // value.
  uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
  if (bits != 16) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (compression == kBmpBitFields || compression == kBmpAlphaBitFields) {
    // Behind a 40-byte header the masks follow it; larger headers hold them.
    const bool alpha = compression == kBmpAlphaBitFields || infoSize >= 56;
    // 40 header bytes plus four masks of 4 bytes make 56, so an info header of that size or more
    // has an alpha mask as well.
    for (int i = 0; i < (alpha ? 4 : 3); ++i) {
      masks[i] = GetBitmapU32(file, kBmpHeaderBytes + 4 * static_cast<std::size_t>(i));
    }
  }
  for (int i = 0; i < 4; ++i) {
    // In a 16-bit file a mask above 0xFFFF names bits the pixel does not have. The first mask
    // refused goes back in badMask for the message.
    if (!IsOneRun(masks[i]) || (bits == 16 && masks[i] > 0xFFFF)) {
      badMask = masks[i];
      return false;
    }
    // A file without alpha decodes as opaque; a missing colour channel reads 0.
    channels[i] = MakeChannel(masks[i], i == 3 ? 255 : 0);
  }
  return true;
}

// Pixel x of one stored row as red, green, blue, alpha.
void ReadMaskedPixel(const uint8_t* row, int64_t x, int bits, const Channel (&channels)[4],
                     uint8_t* rgba) {
  uint32_t pixel = 0;
  if (bits == 16) pixel = GetU16LE(row + 2 * x);
  // The bytes are stored blue, green, red, so red lands in 0xFF0000 as the default masks expect.
  if (bits == 24) pixel = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
  if (bits == 32) pixel = GetU32LE(row + 4 * x);
  for (int i = 0; i < 4; ++i) rgba[i] = ReadChannel(channels[i], pixel);
}

// The stored row that is row `y` from the top.
const uint8_t* StoredRow(std::span<const uint8_t> file, const BitmapLayout& b, int64_t y) {
  // With height 3 in a bottom-up file, y = 0 is stored row 2.
  const int64_t stored = b.topDown ? y : b.height - 1 - y;
  return file.data() + b.pixelOffset + stored * b.stride;
}

// How a stored row becomes RGBA: the usual byte orders a word at a time, a
// large 16-bit picture through a table of every pixel value, every other
// mapping channel by channel.
enum class RowForm { Masked, Bgr, Bgrx, Bgra, Table16 };

// Below this many pixels, filling the table costs more than it saves.
constexpr int64_t kTablePixels = int64_t{1} << 16;

RowForm FormOf(int bits, const Channel (&channels)[4]) {
  const bool bgr =
      channels[0].mask == 0xFF0000 && channels[1].mask == 0xFF00 && channels[2].mask == 0xFF;
  if (!bgr || bits == 16) return RowForm::Masked;
  if (bits == 24) return channels[3].mask == 0 ? RowForm::Bgr : RowForm::Masked;
  if (channels[3].mask == 0) return RowForm::Bgrx;
  return channels[3].mask == 0xFF000000 ? RowForm::Bgra : RowForm::Masked;
}

// Blue, green, red in the low three bytes of `pixel` as the RGBA word (red
// the low byte), its alpha byte `alpha`.
uint32_t TurnedPixel(uint32_t pixel, uint32_t alpha) {
  return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16) | alpha;
}

struct RowReader {
  int bits = 0;
  RowForm form = RowForm::Masked;
  Channel channels[4];
  std::vector<uint32_t> table;  // Table16: each 16-bit value's RGBA word
};

// The table of every 16-bit value, read channel by channel as the masked
// form reads each pixel.
void FillTable16(RowReader& r) {
  r.table.resize(std::size_t{1} << 16);
  for (uint32_t v = 0; v < r.table.size(); ++v) {
    const uint8_t value[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    uint8_t rgba[4];
    ReadMaskedPixel(value, 0, 16, r.channels, rgba);
    r.table[v] = GetU32LE(rgba);
  }
  r.form = RowForm::Table16;
}

void ConvertStoredRow(const RowReader& r, const uint8_t* in, int64_t width, uint8_t* out) {
  switch (r.form) {
    case RowForm::Bgr:
      // Four bytes read for three, so the last pixel, which may end the
      // file, is read byte by byte.
      for (int64_t x = 0; x + 1 < width; ++x)
        PutU32LE(out + 4 * x, TurnedPixel(GetU32LE(in + 3 * x), 0xFF000000));
      if (width > 0) {
        const uint8_t* last = in + 3 * (width - 1);
        PutU32LE(out + 4 * (width - 1),
                 TurnedPixel(last[0] | (last[1] << 8) | (last[2] << 16), 0xFF000000));
      }
      return;
    case RowForm::Bgrx:
      for (int64_t x = 0; x < width; ++x)
        PutU32LE(out + 4 * x, TurnedPixel(GetU32LE(in + 4 * x), 0xFF000000));
      return;
    case RowForm::Bgra:
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t pixel = GetU32LE(in + 4 * x);
        PutU32LE(out + 4 * x, TurnedPixel(pixel, pixel & 0xFF000000));
      }
      return;
    case RowForm::Table16:
      for (int64_t x = 0; x < width; ++x) PutU32LE(out + 4 * x, r.table[GetU16LE(in + 2 * x)]);
      return;
    case RowForm::Masked:
      for (int64_t x = 0; x < width; ++x) ReadMaskedPixel(in, x, r.bits, r.channels, out + 4 * x);
      return;
  }
}

// Rows the file's pages are let go after: about 4 MiB of a large picture.
constexpr int64_t kReleaseBytes = int64_t{4} << 20;

// Rows [first, end) of the picture from the file, whose pages (when it is
// a mapping) are let go every few MiB once read: the file and the picture
// are never both in memory whole. A page a neighbouring band still reads
// comes back from the file.
void ConvertRows(std::span<const uint8_t> file, const BitmapLayout& b, const RowReader& r,
                 const TruecolourThreads& threads, int64_t first, int64_t end, uint8_t* rows) {
  const int64_t rowBytes = 4 * int64_t{b.width};
  const int64_t step = std::max<int64_t>(1, kReleaseBytes / std::max<int64_t>(1, b.stride));
  for (int64_t from = first; from < end; from += step) {
    const int64_t to = std::min(end, from + step);
    for (int64_t y = from; y < to; ++y)
      ConvertStoredRow(r, StoredRow(file, b, y), b.width, rows + y * rowBytes);
    const uint8_t* a = StoredRow(file, b, from);
    const uint8_t* z = StoredRow(file, b, to - 1);
    const uint8_t* low = std::min(a, z);
    const uint8_t* high = std::min(std::max(a, z) + b.stride, file.data() + file.size());
    if (high > low)
      ReleaseInputPages(threads.fileOwner,
                        std::span<const uint8_t>(low, static_cast<std::size_t>(high - low)));
  }
}

// Bands of whole rows, at most one a thread and none under `bandPixels`
// pixels, each converted on its own thread; which thread converts a row
// changes nothing in it.
void ConvertInBands(std::span<const uint8_t> file, const BitmapLayout& b, const RowReader& r,
                    const TruecolourThreads& threads, uint8_t* rows) {
  const int64_t pixels = int64_t{b.width} * b.height;
  const int64_t most = std::max<int64_t>(1, pixels / std::max<int64_t>(1, threads.bandPixels));
  const int64_t bands = std::clamp<int64_t>(threads.threads, 1, std::min(most, b.height));
  const int64_t perBand = CeilDiv(b.height, bands);
  RunTasks(static_cast<size_t>(bands), static_cast<int32_t>(bands), [&](size_t k) {
    const int64_t first = static_cast<int64_t>(k) * perBand;
    ConvertRows(file, b, r, threads, first, std::min(b.height, first + perBand), rows);
  });
}

// 1- and 2-bit rows to one index a byte, and the stored colours.
void DecodeSmallPaletteRows(std::span<const uint8_t> file, const BitmapLayout& b,
                            std::vector<uint8_t>& indexRows, std::vector<uint8_t>& colours) {
  const int stored = static_cast<int>(PaletteStoredEntries(file, b.bits));
  for (int i = 0; i < stored; ++i) {
    const PaletteEntry e = GetPaletteEntry(file, i);
    colours.insert(colours.end(), {e.red, e.green, e.blue});
  }
  indexRows.resize(static_cast<std::size_t>(int64_t{b.width} * b.height));
  const int perByte = 8 / b.bits;
  const int valueMask = (1 << b.bits) - 1;
  for (int64_t y = 0; y < b.height; ++y) {
    const uint8_t* row = StoredRow(file, b, y);
    for (int64_t x = 0; x < b.width; ++x) {
      // The leftmost pixel sits in the highest bits: at 2 bits, x = 0 shifts by 6, x = 1 by 4 and
      // x = 3 by 0.
      const int shift = 8 - b.bits * (1 + static_cast<int>(x % perByte));
      indexRows[static_cast<std::size_t>(y * b.width + x)] =
          static_cast<uint8_t>((row[x / perByte] >> shift) & valueMask);
    }
  }
}

// The depth and compression pairs decoded here; DecodeOtherBitmap leaves the rest alone without an
// error.
bool IsOtherDepth(int bits, uint32_t compression) {
  if (bits == 1 || bits == 2 || bits == 24) return compression == kBmpUncompressed;
  if (bits == 16 || bits == 32)
    return compression == kBmpUncompressed || compression == kBmpBitFields ||
           compression == kBmpAlphaBitFields;
  return false;
}

struct FileName {
  const std::string& path;
  Language language;
};

std::string TooLarge(const FileName& name, const BitmapLayout& b) {
  return FormatText(MessageText(name.language, MessageId::AnyTooLarge), name.path.c_str(),
                    static_cast<long long>(b.width), static_cast<long long>(b.height));
}

enum class Gate { Other, Taken, Refused };

// The layout of a file of a depth read here, once its rows are known to be
// in the file and the decoded picture within bounds; Other for the files
// left to setup's own checks.
Gate ReadLayout(std::span<const uint8_t> file, const FileName& name, BitmapLayout& b,
                std::string& message) {
  if (GetBitmapU32(file, kBmpInfoSizeField) < kBmpInfoHeaderBytes) return Gate::Other;
  b.bits = GetBitmapU16(file, kBmpBitsField);
  const uint32_t compression = GetBitmapU32(file, kBmpCompressionField);
  if (!IsOtherDepth(b.bits, compression)) return Gate::Other;
  b.width = static_cast<int32_t>(GetBitmapU32(file, kBmpWidthField));
  const int32_t height = static_cast<int32_t>(GetBitmapU32(file, kBmpHeightField));
  if (b.width <= 0 || height == 0 || height == INT32_MIN) return Gate::Other;  // setup's refusals
  b.topDown = height < 0;
  b.height = b.topDown ? -int64_t{height} : height;
  if (b.width > kAnyPictureMaxWidth || BitmapFileSize(b.width, b.height, 32) > kInt32Max) {
    message = TooLarge(name, b);
    return Gate::Refused;
  }
  b.pixelOffset = GetBitmapU32(file, kBmpPixelOffsetField);
  b.stride = BitmapRowStride(b.width, b.bits);
  const int64_t need = BitmapPixelsEnd(b.pixelOffset, b.width, b.height, b.bits);
  if (static_cast<int64_t>(file.size()) < need) {
    message = FormatText(MessageText(name.language, MessageId::AnyCutShort), name.path.c_str(),
                         static_cast<long long>(file.size()), static_cast<long long>(need));
    return Gate::Refused;
  }
  return Gate::Taken;
}

// A 16-, 24- or 32-bit file's rows into a top-down RGBA picture of its own,
// each byte written once (the buffer is not zero-filled first).
bool DecodeTruecolourRows(std::span<const uint8_t> file, const BitmapLayout& b,
                          const FileName& name, const TruecolourThreads& threads, Picture& picture,
                          std::string& message) {
  RowReader r;
  r.bits = b.bits;
  uint32_t badMask = 0;
  if (!ReadChannels(file, b.bits, r.channels, badMask)) {
    message =
        FormatText(MessageText(name.language, MessageId::AnyBadMasks), name.path.c_str(), badMask);
    return false;
  }
  r.form = FormOf(b.bits, r.channels);
  const auto size = static_cast<std::size_t>(4 * int64_t{b.width} * b.height);
  try {
    if (b.bits == 16 && int64_t{b.width} * b.height >= kTablePixels) FillTable16(r);
    std::shared_ptr<uint8_t[]> rows = std::make_shared_for_overwrite<uint8_t[]>(size);
    AdviseLargeBuffer(rows.get(), size);
    ConvertInBands(file, b, r, threads, rows.get());
    picture = Picture{};
    picture.width = b.width;
    picture.height = static_cast<int32_t>(b.height);
    picture.bits = 32;
    picture.top = rows.get();
    picture.stride = static_cast<std::ptrdiff_t>(4 * int64_t{b.width});
    picture.owner = std::move(rows);
    picture.ownRows = true;
  } catch (const std::bad_alloc&) {
    message = TooLarge(name, b);
    return false;
  }
  return true;
}

}  // namespace

TruecolourDecode DecodeTruecolourBitmap(std::span<const uint8_t> file, const std::string& path,
                                        Language language, const TruecolourThreads& threads,
                                        Picture& picture, std::string& message) {
  if (file.size() < static_cast<std::size_t>(kBmpHeaderBytes) || file[0] != 'B' || file[1] != 'M')
    return TruecolourDecode::Other;
  const uint16_t bits = GetBitmapU16(file, kBmpBitsField);
  if (bits != 16 && bits != 24 && bits != 32) return TruecolourDecode::Other;
  const FileName name{path, language};
  BitmapLayout b;
  switch (ReadLayout(file, name, b, message)) {
    case Gate::Other:
      return TruecolourDecode::Other;
    case Gate::Refused:
      return TruecolourDecode::Refused;
    case Gate::Taken:
      break;
  }
  return DecodeTruecolourRows(file, b, name, threads, picture, message) ? TruecolourDecode::Decoded
                                                                        : TruecolourDecode::Refused;
}

bool DecodeOtherBitmap(std::span<const uint8_t> file, std::optional<std::vector<uint8_t>>& decoded,
                       const std::string& path, Language language, std::string& message) {
  const FileName name{path, language};
  BitmapLayout b;
  switch (ReadLayout(file, name, b, message)) {
    case Gate::Other:
      return true;
    case Gate::Refused:
      return false;
    case Gate::Taken:
      break;
  }
  std::vector<uint8_t> picture;
  if (b.bits > 2) {
    Picture rgba;
    if (!DecodeTruecolourRows(file, b, name, TruecolourThreads{}, rgba, message)) return false;
    const std::span<const uint8_t> rows(
        rgba.top, static_cast<std::size_t>(rgba.stride) * static_cast<std::size_t>(rgba.height));
    picture = BuildRgbaPicture(b.width, rgba.height, rows);
  } else {
    try {
      std::vector<uint8_t> indices;
      std::vector<uint8_t> colours;
      DecodeSmallPaletteRows(file, b, indices, colours);
      picture = BuildWidenedPicture(b.width, static_cast<int32_t>(b.height), indices, colours);
    } catch (const std::bad_alloc&) {
      picture.clear();
    }
  }
  if (picture.empty()) {
    message = TooLarge(name, b);
    return false;
  }
  decoded = std::move(picture);
  return true;
}

// The zero fill matters: BuildWidenedPicture ORs pixels into the bytes and leaves palette entries
// without a stored colour as they are. Returns empty when memory runs out.
std::vector<uint8_t> NewPlainPicture(int32_t width, int32_t height, int bits) {
  std::vector<uint8_t> picture;
  try {
    picture.assign(static_cast<std::size_t>(BitmapFileSize(width, height, bits)), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  PutBitmapHeader(picture.data(), PlainBitmapFields(width, height, bits));
  return picture;
}

std::vector<uint8_t> BuildRgbaPicture(int32_t width, int32_t height,
                                      std::span<const uint8_t> rgbaRows) {
  std::vector<uint8_t> picture = NewPlainPicture(width, height, 32);
  if (picture.empty()) return picture;
  const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* in = &rgbaRows[static_cast<std::size_t>(y) * rowBytes];
    uint8_t* out =
        &picture[static_cast<std::size_t>(kBmpHeaderBytes + (height - 1 - y) * rowBytes)];
    for (std::size_t i = 0; i < rowBytes; i += 4) {
      out[i] = in[i + 2];
      out[i + 1] = in[i + 1];
      out[i + 2] = in[i];
      out[i + 3] = in[i + 3];
    }
  }
  return picture;
}

std::vector<uint8_t> BuildWidenedPicture(int32_t width, int32_t height,
                                         const std::vector<uint8_t>& indexRows,
                                         const std::vector<uint8_t>& colours) {
  std::vector<uint8_t> picture = NewPlainPicture(width, height, 4);
  if (picture.empty()) return picture;
  // Stops at 16 entries or after the last whole triple: 6 bytes of colours fill entries 0 and 1.
  for (std::size_t i = 0; i < 16 && 3 * i + 2 < colours.size(); ++i) {
    PutPaletteEntry(picture.data(), kBmpHeaderBytes, static_cast<int64_t>(i),
                    PaletteEntry{colours[3 * i + 2], colours[3 * i + 1], colours[3 * i]});
  }
  const int64_t stride = BitmapRowStride(width, 4);
  uint8_t* pixels = &picture[static_cast<std::size_t>(BitmapHeaderBytes(4))];
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + (height - 1 - y) * stride;
    for (int64_t x = 0; x < width; ++x) {
      // The mask keeps an index from spilling into its neighbour's half of the byte. The even
      // pixel takes the high half, so indices 3 and 1 make 0x31.
      const uint8_t index = indexRows[static_cast<std::size_t>(y * width + x)] & 0x0F;
      row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
  }
  return picture;
}
