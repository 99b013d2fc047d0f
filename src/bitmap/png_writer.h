// The indexed picture as a PNG for the user to look at and touch up: 8 bits a
// pixel, palette colour type, the table's first `entries` colours as PLTE and
// entry 0 of every bank of 16 fully transparent in tRNS.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The PNG of a plain bottom-up 8-bit picture; empty when libpng fails or
// the build has no libpng. `entries` is 1 to 256.
std::vector<uint8_t> BuildIndexedPng(std::span<const uint8_t> image, int32_t entries);
