// The formats a palette file may come in: the run's own 15-bit words, or a
// paint program's. Here so that the settings can name one.
#pragma once

#include <cstdint>

enum class PaletteFormat : int32_t { Quarvel, Jasc, Gimp, Act, Hex, Png };
