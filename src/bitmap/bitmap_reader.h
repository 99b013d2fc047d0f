// A plain bitmap in memory viewed as a picture, its rows where they lie.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/picture.h"

// The plain bitmap `image` (uncompressed, every row inside the buffer: the
// caller has checked its size) as a picture, read in place, `owner` keeping
// the bytes alive. A 32-bit bitmap's pixels must already be RGBA (the
// decoders' plain form turned, see picture_file.cpp).
Picture ViewBitmap(std::span<const uint8_t> image, std::shared_ptr<const void> owner);
