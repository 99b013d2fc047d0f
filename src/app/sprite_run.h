// The sprite run's half of the conversion: the matched cells, read back
// frame by frame from the layout the conversion built, become the frames'
// objects, whose cells then replace the cell table.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "output/console.h"

// From BuildLayout's `layoutLength` bytes: state.sprites, and the objects'
// cells as state.cellTable. False with the refusal reported.
bool MakeSpriteObjects(const Settings& settings, RunState& state, int32_t layoutLength);

// The objects' line of the summary: frames, distinct object lists, the
// objects in them and the cells they show.
void PrintSpriteSummary(Console& console, const Settings& settings, const RunState& state);

// --verify of a sprite run: the object tables drawn back against the
// picture. False with the first difference reported.
bool VerifySprites(const Settings& settings, RunState& state);
