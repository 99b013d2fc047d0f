// Pictures without a palette: a random file through the decoders of a POSIX
// run and, when it decodes to the 32-bit form, through the indexing; the
// first byte chooses the depth, the cell size and the bank limit.
#include <string>
#include <vector>

#include "bitmap/input_decoders.h"
#include "cells/picture_indexing.h"
#include "core/bitmap_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return -1;
  const uint8_t choice = data[0];
  std::vector<uint8_t> file(data + 1, data + size);
  std::string message;
  if (!DecodeInputImage(file, "in", message, Language::English, PictureReading::Any)) return 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(file, width, height, bits);
  // Large pictures are valid but slow to fuzz; the size checks have unit tests.
  if (bits != 32 || int64_t{width} * height > (int64_t{1} << 20)) return 0;
  IndexingRequest request;
  request.depth = (choice & 1) != 0 ? 8 : 4;
  request.cellWidth = 2 * (1 + ((choice >> 1) & 3));
  request.cellHeight = 1 + ((choice >> 3) & 7);
  request.maxBanks = 1 + ((choice >> 4) & 15);
  request.regionWidth = width;
  request.regionHeight = height;
  IndexingResult out;
  IndexPicture(file, request, Language::English, out, message);
  return 0;
}
