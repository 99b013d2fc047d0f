#include "core/picture.h"

#include <new>

Picture NewPicture(int32_t width, int32_t height, int32_t bits) {
  Picture picture;
  const int64_t rowBytes = PictureRowBytes(width, bits);
  std::shared_ptr<std::vector<uint8_t>> rows;
  try {
    rows = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(rowBytes * height), 0);
    if (bits != 32) picture.palette.assign(std::size_t{1} << bits, Rgba{0, 0, 0, 255});
  } catch (const std::bad_alloc&) {
    return Picture{};
  }
  picture.width = width;
  picture.height = height;
  picture.bits = bits;
  picture.top = rows->data();
  picture.stride = static_cast<std::ptrdiff_t>(rowBytes);
  picture.owner = std::move(rows);
  return picture;
}

uint8_t* MutableRow(Picture& picture, int32_t y) {
  // The rows are the picture's own vector: writing them is the codec's right.
  return const_cast<uint8_t*>(picture.Row(y));
}
