#include "output/palette_output.h"

// Placeholder until the palette outputs land.
uint16_t ToColor15(const std::vector<uint8_t>&, int) { return 0; }

std::vector<uint8_t> BuildPaletteBytes(const std::vector<uint8_t>&, uint16_t, bool) { return {}; }

bool WritePaletteOutputs(Console&, const Settings&, RunState&) { return true; }
