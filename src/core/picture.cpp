/*
 * Both constructors share one builder, which fills in a picture's fields only after its rows and
 * palette are allocated, so no half-built picture gets out. Codecs then write the rows through
 * MutableRow.
 */
#include "core/picture.h"

#include <new>

namespace {

Picture MakePicture(int32_t width, int32_t height, int32_t bits, bool cleared) {
  Picture picture;
  // Rows are packed without padding: 5 pixels at 4 bits take (20 + 7) / 8 = 3 bytes.
  const int64_t rowBytes = PictureRowBytes(width, bits);
  const auto size = static_cast<std::size_t>(rowBytes * height);
  std::shared_ptr<uint8_t[]> rows;
  try {
    rows = cleared ? std::make_shared<uint8_t[]>(size)
                   : std::make_shared_for_overwrite<uint8_t[]>(size);
    if (bits != 32) picture.palette.assign(std::size_t{1} << bits, Rgba{0, 0, 0, 255});
  } catch (const std::bad_alloc&) {
    return Picture{};
  }
  picture.width = width;
  picture.height = height;
  picture.bits = bits;
  // Taken before the move below, which leaves rows null.
  picture.top = rows.get();
  picture.stride = static_cast<std::ptrdiff_t>(rowBytes);
  picture.owner = std::move(rows);
  picture.ownRows = true;
  return picture;
}

}  // namespace

Picture NewPicture(int32_t width, int32_t height, int32_t bits) {
  return MakePicture(width, height, bits, true);
}

Picture NewPictureForOverwrite(int32_t width, int32_t height, int32_t bits) {
  return MakePicture(width, height, bits, false);
}

uint8_t* MutableRow(Picture& picture, int32_t y) {
  // The rows are the picture's own vector: writing them is the codec's right.
  return const_cast<uint8_t*>(picture.Row(y));
}
