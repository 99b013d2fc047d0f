// The bundled example picture: a 64x32 16-colour scene of tiles in which
// cells repeat and appear mirrored and upside down. The example target writes
// it; the tests convert the same picture.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> BuildExamplePicture();
