// Run setup: the checks made before converting, default output names, the
// input image, the cell geometry and the run's buffers.
#pragma once

#include <string>

#include "core/records.h"

// The source path with its extension replaced by `suffix`: pic.bmp -> pic.cel,
// a.bmp -> a.bmp.cel (one character would remain), set.2\pic -> set.cel.
std::string MakeOutputName(const std::string& source, const std::string& suffix);

// The refusal of an input that cannot be read, or was cut short while mapped.
std::string InputReadFailure(const std::string& inputPath, Language language);

// The loaded picture (state.picture) read by its
// colours and replaced by the 8-bit picture of them, with the banks it needs;
// part of RunSetup. False with the refusal reported in state.diagnostics when
// it cannot be, or when a mapped input was cut short while it was read.
bool IndexPictureByColour(Settings& settings, RunState& state);

// Everything after the command line, in its fixed order. True when the run may
// convert; otherwise the one refusal is reported in state.diagnostics.
bool RunSetup(Settings& settings, RunState& state);
