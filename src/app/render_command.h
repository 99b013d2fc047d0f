// quarvel --render: a cell table, a layout and a palette, each as a
// conversion writes them, drawn back into a picture (a palette PNG, or a BMP
// when the output's name ends in ".bmp").
#pragma once

#include "core/records.h"
#include "output/console.h"

// True when the picture was written and every entry named a cell of the
// table, the closing line printed. A failure is left reported in
// state.diagnostics; warnings (cells missing, a header that disagrees with
// --map) are shown on the way.
bool RunRender(Console& console, const Settings& settings, RunState& state);
