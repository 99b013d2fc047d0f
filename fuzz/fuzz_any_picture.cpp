// Pictures without a palette: a random file through the decoders of a POSIX
// run and, when it decodes to RGBA, through the indexing; the first byte
// chooses the depth, the cell size and the bank limit. A picture decoded on
// one thread and on three must be the same.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bitmap/picture_file.h"
#include "cells/picture_indexing.h"

namespace {

bool SamePicture(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.bits != b.bits || a.palette != b.palette)
    return false;
  const auto bytes = static_cast<std::size_t>(PictureRowBytes(a.width, a.bits));
  // No rows to compare when they hold nothing, however many a header claims.
  for (int32_t y = 0; bytes > 0 && y < a.height; ++y)
    if (!std::equal(a.Row(y), a.Row(y) + bytes, b.Row(y))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  const uint8_t choice = data[0];
  auto file = std::make_shared<const std::vector<uint8_t>>(data + 1, data + size);
  std::string message;
  Picture picture;
  if (DecodePictureFile(*file, file, "in", Language::English, PictureReading::Any, picture,
                        message) != PictureDecode::Decoded)
    return 0;
  Picture threaded;
  if (DecodePictureFile(*file, file, "in", Language::English, PictureReading::Any, threaded,
                        message, 3) != PictureDecode::Decoded ||
      !SamePicture(picture, threaded))
    __builtin_trap();
  // Large pictures are valid but slow to fuzz; the size checks have unit tests.
  if (picture.bits != 32 || int64_t{picture.width} * picture.height > (int64_t{1} << 20)) return 0;
  IndexingRequest request;
  request.depth = (choice & 1) != 0 ? 8 : 4;
  request.cellWidth = 2 * (1 + ((choice >> 1) & 3));
  request.cellHeight = 1 + ((choice >> 3) & 7);
  request.maxBanks = 1 + ((choice >> 4) & 15);
  request.regionWidth = picture.width;
  request.regionHeight = picture.height;
  IndexingResult out;
  try {
    IndexPicture(picture, request, Language::English, out, message);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
