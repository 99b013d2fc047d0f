// A picture in memory, whatever file it came from: its size, its depth, its
// colours and its rows. Codecs in bitmap/ decode files into it and encode it
// back; everything after the decoding reads only this.
//
// Rows are reached through a pointer to the top row and a signed stride, so a
// bottom-up file mapped into memory is read in place (a negative stride) and
// a decoded picture is plain top-down memory (a positive one). A row holds:
//   bits 4   two pixels a byte, the left one in the high nibble;
//   bits 8   one palette index a byte;
//   bits 32  red, green, blue, alpha, one byte each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct Rgba {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;  // 4 or 8: palette indices; 32: RGBA
  // 4 and 8 bits: 2^bits colours, black past what the file stores; 32: empty.
  std::vector<Rgba> palette;
  const uint8_t* top = nullptr;  // the first byte of the top row
  std::ptrdiff_t stride = 0;     // from one row to the one below it
  // Keeps the rows alive (a mapped file or a decoded buffer); shared, so
  // copies of a picture are cheap views of the same rows.
  std::shared_ptr<const void> owner;
  // The rows are memory of the picture's own, not a file's: whoever holds
  // the only copy (owner.use_count() == 1) may draw over them.
  bool ownRows = false;

  // Row y, 0 the top one.
  const uint8_t* Row(int32_t y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The palette index of pixel (x, y) of a 4- or 8-bit picture.
inline uint8_t IndexAt(const Picture& picture, int32_t x, int32_t y) {
  const uint8_t* row = picture.Row(y);
  if (picture.bits == 8) return row[x];
  const uint8_t pair = row[x / 2];
  return (x % 2 == 0) ? static_cast<uint8_t>(pair >> 4) : static_cast<uint8_t>(pair & 0x0F);
}

// The colour of pixel (x, y): RGBA for 32 bits, the palette's entry otherwise.
inline Rgba ColourAt(const Picture& picture, int32_t x, int32_t y) {
  if (picture.bits == 32) {
    const uint8_t* p = picture.Row(y) + static_cast<std::ptrdiff_t>(x) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
  }
  return picture.palette[IndexAt(picture, x, y)];
}

// Bytes of one row's pixels: width x bits made up to whole bytes.
inline int64_t PictureRowBytes(int64_t width, int64_t bits) { return (width * bits + 7) / 8; }

// A top-down picture of its own zeroed rows, the palette 2^bits black
// entries (none for 32 bits); empty (width 0) when memory runs out. The
// caller has checked the size against its limit.
Picture NewPicture(int32_t width, int32_t height, int32_t bits);

// The same with rows left as the allocator gives them, for a caller that
// writes every byte: fresh memory is then touched once, by the writer.
Picture NewPictureForOverwrite(int32_t width, int32_t height, int32_t bits);

// The rows of a picture made by NewPicture, for the codec that fills them.
uint8_t* MutableRow(Picture& picture, int32_t y);
