// The settings echo printed before the conversion: the input, then one line
// for each output the table lists, then the source element width.
#pragma once

#include "app/output_table.h"
#include "core/records.h"
#include "output/console.h"

void PrintSettings(Console& console, const Settings& settings, const RunState& state);

// The echo lines of the rows. The cell file is always named, with its mode;
// the layout line shows for the layout or its source; the palette line
// whenever a palette name is set; a source line when its source is written.
void EchoCellFile(const OutputRow& row, Console& console, const Settings& settings,
                  const RunState& state);
void EchoLayout(const OutputRow& row, Console& console, const Settings& settings,
                const RunState& state);
void EchoPalette(const OutputRow& row, Console& console, const Settings& settings,
                 const RunState& state);
void EchoSource(const OutputRow& row, Console& console, const Settings& settings,
                const RunState& state);
