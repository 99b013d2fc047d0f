// PNG files decoded in one piece with libdeflate: the chunks walked and their
// CRCs checked here, the joined image data inflated at once (libdeflate checks
// the Adler-32) and the rows unfiltered straight into the picture's memory.
//
// Only files read the way libpng would read them take this path: a file it
// has any doubt about (interlaced, a damaged or unusual chunk, a stream that
// is short, long or broken, a size past a limit, memory that runs out) is
// left to libpng, so every refusal and every odd file reads as before.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap/input_decoders.h"
#include "core/picture.h"

// True with `picture` decoded as the libpng path decodes that file under
// `reading`; false when the file is left to libpng (`picture` untouched).
bool DecodePngWhole(std::span<const uint8_t> file, PictureReading reading, Picture& picture);

// Whether DecodePngWhole is built in.
bool PngWholeAvailable();
