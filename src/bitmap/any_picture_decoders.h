// Pictures beyond 4- and 8-bit palette ones, read when the run asks for them:
// PNG of every colour type and depth, BMP of 1, 2, 16, 24 and 32 bits.
//
// Two plain forms come out, both bottom-up BMPs with a 40-byte info header:
// * 1- and 2-bit palette pictures: a 4-bit picture with a 16-entry colour
//   table (the stored entries, then black), so they go the ordinary way;
// * everything else: a 32-bit picture, each pixel blue, green, red, alpha
//   (alpha 255 where the file has none), no colour table, rows of 4 bytes a
//   pixel and so never padded.
//
// Nothing is read outside `file`, which is only read; `decoded` receives the
// plain form, and on refusal `message` holds the text, in `language`, with
// the path copied in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/picture.h"

// A BMP whose depth the palette readers do not take (1, 2, 16, 24, 32 bits,
// uncompressed or with bit-field masks). Other depths and compressions are
// left alone (`decoded` stays empty), so setup's checks report them as before.
bool DecodeOtherBitmap(std::span<const uint8_t> file, std::optional<std::vector<uint8_t>>& decoded,
                       const std::string& path, Language language, std::string& message);

// Pixels a band of rows holds at least before the decoding of a truecolour
// BMP hands it to a thread of its own: below that, starting the thread costs
// more than it saves.
inline constexpr int64_t kTruecolourBandPixels = int64_t{1} << 18;

struct TruecolourThreads {
  int32_t threads = 1;
  int64_t bandPixels = kTruecolourBandPixels;
  // The file's owner: a mapping's pages are let go once read.
  std::shared_ptr<const void> fileOwner;
};

enum class TruecolourDecode {
  Other,    // no 16-, 24- or 32-bit BMP taken here: left to DecodeInputImage
  Decoded,  // `picture` holds it
  Refused,  // `message` holds the refusal, the one DecodeOtherBitmap gives
};

// A 16-, 24- or 32-bit BMP straight into a top-down RGBA picture, the rows
// converted in bands on up to `threads.threads` threads; the same pixels
// and refusals as DecodeOtherBitmap's plain form, whatever the threads.
TruecolourDecode DecodeTruecolourBitmap(std::span<const uint8_t> file, const std::string& path,
                                        Language language, const TruecolourThreads& threads,
                                        Picture& picture, std::string& message);

// A PNG of any colour type and depth. The rows decoded are kept in memory that
// grows with them, and libpng is held to a row size of a few MiB, so a small
// file that claims a huge picture costs little before it is refused.
bool DecodeAnyPng(std::span<const uint8_t> file, std::optional<std::vector<uint8_t>>& decoded,
                  const std::string& path, Language language, std::string& message);

// The widest picture read this way: 2^18 pixels, so one row of 16-bit RGBA
// is at most 2 MiB.
inline constexpr int64_t kAnyPictureMaxWidth = int64_t{1} << 18;

// A zero-filled plain picture (headers, full colour table, rows) of that
// size and depth, the caller having checked its size against 2^31 - 1; empty
// when memory runs out.
std::vector<uint8_t> NewPlainPicture(int32_t width, int32_t height, int bits);

// Both plain forms, built from top-down rows: a 32-bit picture from rows of
// red, green, blue, alpha bytes, a 4-bit one from rows of one index a byte and
// `colours` (red, green, blue each). Empty when the allocation fails.
std::vector<uint8_t> BuildRgbaPicture(int32_t width, int32_t height,
                                      std::span<const uint8_t> rgbaRows);
std::vector<uint8_t> BuildWidenedPicture(int32_t width, int32_t height,
                                         const std::vector<uint8_t>& indexRows,
                                         const std::vector<uint8_t>& colours);
