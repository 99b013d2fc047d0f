// Reading a picture file into a Picture: the one door every input goes
// through. The file is recognised by its first bytes, decoded (PNG, run-length,
// top-down and the other BMP depths, see input_decoders.h) and checked, and
// what comes out is a Picture: an uncompressed 4- or 8-bit bottom-up BMP is
// viewed in place (its rows are not copied), everything else is decoded into
// memory of the picture's own, truecolour as RGBA (a 16-, 24- or 32-bit BMP
// straight from its rows, with no plain copy between).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bitmap/input_decoders.h"
#include "core/messages.h"
#include "core/picture.h"

// Bytes at the start of a loaded file that the reading goes back to after the
// rows (both headers and a full colour table wherever the info size puts
// them); the file layer keeps them in memory of their own. 0 for files whose
// pictures are decoded apart.
std::size_t PictureHeaderBytes(std::span<const uint8_t> file);

enum class PictureDecode {
  Decoded,      // `picture` holds the picture
  Refused,      // `message` holds the refusal
  RowsMissing,  // the file is too short for its rows: `picture` has its size,
                // depth and colours but no rows, and `message` the refusal,
                // which the caller gives once its own checks of the size pass
};

// `file` (kept alive by `owner`, which a picture viewed in place shares) as
// a picture of 4, 8 or 32 bits, or the refusal, in `language`, with `path`
// copied in. `reading` says which pictures the run takes, as for
// DecodeInputImage; a depth it does not take is refused by its colour count.
// A large truecolour BMP or a PNG is decoded on up to `threads` threads; the
// picture is the same.
PictureDecode DecodePictureFile(std::span<const uint8_t> file, std::shared_ptr<const void> owner,
                                const std::string& path, Language language, PictureReading reading,
                                Picture& picture, std::string& message, int32_t threads = 1);
