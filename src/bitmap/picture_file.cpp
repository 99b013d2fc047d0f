#include "bitmap/picture_file.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "bitmap/any_picture_decoders.h"
#include "bitmap/bitmap_reader.h"
#include "bitmap/png_inflate.h"
#include "core/bitmap_format.h"
#include "core/bytes.h"
#include "output/format_text.h"

namespace {

struct FileName {
  const std::string& path;
  Language language;
};

// Sizes the decoding left as they were and nothing after reads right: a
// negative width, a height of -2^31 (no positive form) or a top-down
// run-length picture.
bool CheckSignedSizes(std::span<const uint8_t> image, const FileName& name, std::string& message) {
  const auto width = static_cast<int32_t>(GetBitmapU32(image, kBmpWidthField));
  const auto height = static_cast<int32_t>(GetBitmapU32(image, kBmpHeightField));
  const uint32_t compression = GetBitmapU32(image, kBmpCompressionField);
  if ((compression == kBmpRle8 || compression == kBmpRle4) && height < 0) {
    message =
        FormatText(MessageText(name.language, MessageId::TopDownRunLength), name.path.c_str());
    return false;
  }
  if (width < 0 || height == INT32_MIN) {
    message = FormatText(MessageText(name.language, MessageId::NegativeSize), name.path.c_str(),
                         width, height);
    return false;
  }
  return true;
}

// What the readers after the decoding cannot take: an info header too small,
// signed sizes they cannot read, a depth the run does not take, a
// compression left undecoded. The plain form is then a given.
bool CheckPlainBitmap(std::span<const uint8_t> image, const FileName& name, PictureReading reading,
                      std::string& message) {
  // A signed field: a size of 2^31 or more reads as the negative number it is.
  const auto infoSize = static_cast<int32_t>(GetBitmapU32(image, kBmpInfoSizeField));
  if (infoSize < static_cast<int32_t>(kBmpInfoHeaderBytes)) {
    message =
        FormatMessageText(name.language, MessageId::BmpUnsupported, name.path.c_str(), infoSize);
    return false;
  }
  if (!CheckSignedSizes(image, name, message)) return false;
  const uint16_t bits = GetBitmapU16(image, kBmpBitsField);
  const bool rgba = reading != PictureReading::PaletteOnly && bits == 32;
  if (bits != 4 && bits != 8 && !rgba) {
    const auto colours = static_cast<int32_t>(uint32_t{1} << (bits % 32));
    message = FormatMessageText(name.language, MessageId::ColourCount, colours);
    return false;
  }
  const uint32_t compression = GetBitmapU32(image, kBmpCompressionField);
  if (compression != kBmpUncompressed) {
    message =
        FormatMessageText(name.language, MessageId::BmpCompressed, name.path.c_str(), compression);
    return false;
  }
  return true;
}

// The bytes a plain bitmap must hold: its colour table and every row but the
// last one's fill. A refusal when the file is shorter.
bool HoldsEveryRow(std::span<const uint8_t> image, const FileName& name, std::string& message) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(image, width, height, bits);
  const int64_t paletteEnd = PaletteOffset(image) + 4 * PaletteStoredEntries(image, bits);
  const int64_t pixelsEnd =
      BitmapPixelsEnd(GetBitmapU32(image, kBmpPixelOffsetField), width, height, bits);
  const int64_t need = paletteEnd > pixelsEnd ? paletteEnd : pixelsEnd;
  if (static_cast<int64_t>(image.size()) >= need) return true;
  message = FormatMessageText(name.language, MessageId::InputTooShort, name.path.c_str(),
                              static_cast<long long>(static_cast<int32_t>(image.size())),
                              static_cast<long long>(need));
  return false;
}

// A decoded 32-bit plain bitmap's pixels (a PNG libpng read; truecolour BMPs
// are decoded straight into RGBA) turned from blue, green, red, alpha into
// RGBA where they lie, so the picture views them with no second copy.
void SwapRedAndBlue(std::vector<uint8_t>& bitmap) {
  const std::size_t at = GetBitmapU32(bitmap, kBmpPixelOffsetField);
  for (std::size_t i = at; i + 3 < bitmap.size(); i += 4) std::swap(bitmap[i], bitmap[i + 2]);
}

}  // namespace

std::size_t PictureHeaderBytes(std::span<const uint8_t> file) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return 0;
  const int64_t end = PaletteOffset(file) + 4 * FullPaletteEntries(8);
  return static_cast<std::size_t>(std::min<int64_t>(end, static_cast<int64_t>(file.size())));
}

PictureDecode DecodePictureFile(std::span<const uint8_t> file, std::shared_ptr<const void> owner,
                                const std::string& path, Language language, PictureReading reading,
                                Picture& picture, std::string& message, int32_t threads) {
  picture = Picture{};
  if (DecodePngWhole(file, reading, picture, PngDecodeHelp{threads, owner}))
    return PictureDecode::Decoded;
  if (reading != PictureReading::PaletteOnly) {
    const TruecolourThreads bands{.threads = threads, .fileOwner = owner};
    switch (DecodeTruecolourBitmap(file, path, language, bands, picture, message)) {
      case TruecolourDecode::Decoded:
        return PictureDecode::Decoded;
      case TruecolourDecode::Refused:
        return PictureDecode::Refused;
      case TruecolourDecode::Other:
        break;
    }
  }
  std::optional<std::vector<uint8_t>> decoded;
  if (!DecodeInputImage(file, decoded, path, message, language, reading))
    return PictureDecode::Refused;
  // Past here the picture is a BMP of at least 54 bytes: the decoder refuses
  // everything else.
  std::span<const uint8_t> image = file;
  if (decoded) {
    if (GetBitmapU16(*decoded, kBmpBitsField) == 32) SwapRedAndBlue(*decoded);
    auto bitmap = std::make_shared<const std::vector<uint8_t>>(std::move(*decoded));
    image = std::span<const uint8_t>(*bitmap);
    owner = std::move(bitmap);
  }
  const FileName name{path, language};
  if (!CheckPlainBitmap(image, name, reading, message)) return PictureDecode::Refused;
  if (!HoldsEveryRow(image, name, message)) {
    uint16_t bits = 0;
    GetBitmapInfo(image, picture.width, picture.height, bits);
    picture.bits = bits;
    return PictureDecode::RowsMissing;
  }
  picture = ViewBitmap(image, std::move(owner));
  return PictureDecode::Decoded;
}
