// Run setup: the checks made before converting, default output names, the
// input image, the cell geometry and the run's buffers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cells/picture_indexing.h"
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

// The pieces of RunSetup, which a run of several pictures calls itself.

// The checks before any file is opened, for every picture of the run: each
// takes the first's options, with its own input and default names; no
// output may be an input or another output; the updated files locked.
bool PrepareRun(std::vector<Settings>& pictures, RunState& state);

// The picture of `settings.inputPath` into state.picture, to be read by its
// colours, its region checked; an unset region becomes the whole picture.
bool LoadPictureOfRun(Settings& settings, RunState& state);

// The picture drawn in its palette taken as the run's, with what its banks
// ask of the entries.
bool TakeIndexedPicture(Settings& settings, RunState& state, IndexingResult indexed);

// The request IndexPicture is given for these settings.
IndexingRequest MakeIndexingRequest(const Settings& settings);

// The palette of --palette-in or --palette-add into the request.
bool ReadGivenPalette(const Settings& settings, RunState& state, IndexingRequest& request);

// The cell geometry of state.picture, or the refusal of an odd width.
bool SetCellGeometry(const Settings& settings, RunState& state);
int64_t CellBytesOf(const Settings& settings, int32_t bits);
int64_t RegionPositions(const Settings& settings);

// The layout buffer for state.picture.
bool ReserveLayout(const Settings& settings, RunState& state);

// The cell table: new with room for `positions` cells, or read from the
// reference or appended file (with that room behind it).
bool PrepareCellTable(const Settings& settings, RunState& state, int64_t positions);
