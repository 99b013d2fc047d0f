/*
 * Shifts pixels and palette entries by the same amount, so a pixel within the given banks keeps
 * its colour.
 */
#include "cells/bank_base.h"

Picture PictureFromBank(const Picture& picture, int32_t banks, int32_t base) {
  if (picture.bits != 8 || base < 0 || banks < 0 || base + banks > 16) return {};
  Picture moved = NewPicture(picture.width, picture.height, 8);
  // Width 0 signals failure only when the source has a width.
  if (moved.width == 0 && picture.width != 0) return {};
  const auto shift = static_cast<uint8_t>(16 * base);
  for (int32_t y = 0; y < picture.height; ++y) {
    const uint8_t* from = picture.Row(y);
    uint8_t* to = MutableRow(moved, y);
    for (int32_t x = 0; x < picture.width; ++x) to[x] = static_cast<uint8_t>(from[x] + shift);
  }
  // With 3 banks and base 2, entries 0 to 47 land on 32 to 79; the check above caps the index at
  // 255.
  for (int32_t e = 0; e < 16 * banks; ++e)
    moved.palette[static_cast<size_t>(e + shift)] = picture.palette[static_cast<size_t>(e)];
  return moved;
}
