// Banks built for a picture moved up to start at a given bank, so that the
// banks below it stay free for another layer.
#pragma once

#include <cstdint>

#include "core/picture.h"

// The 8-bit picture of `banks` banks of 16 (pixel = bank x 16 + entry) with
// every bank moved up by `base`: pixel + 16 x base, palette entry e moved to
// e + 16 x base, the entries below left black. Empty (width 0) when
// base + banks passes 16 or memory runs out.
Picture PictureFromBank(const Picture& picture, int32_t banks, int32_t base);
