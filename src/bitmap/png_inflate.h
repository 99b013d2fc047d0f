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
#include <memory>
#include <span>

#include "bitmap/input_decoders.h"
#include "core/picture.h"

// What a decode may use beyond the file: threads, and the file's owner, so
// that a mapped file's pages can go once its image data is read.
struct PngDecodeHelp {
  int32_t threads = 1;  // 1: everything on the calling thread
  std::shared_ptr<const void> fileOwner;
};

// True with `picture` decoded as the libpng path decodes that file under
// `reading`; false when the file is left to libpng (`picture` untouched).
// The picture is the same whatever `help` says.
bool DecodePngWhole(std::span<const uint8_t> file, PictureReading reading, Picture& picture,
                    const PngDecodeHelp& help = {});

// Whether DecodePngWhole is built in.
bool PngWholeAvailable();
