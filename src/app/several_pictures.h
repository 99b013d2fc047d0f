// A run of several pictures (POSIX grammar): one cell table and one palette
// for all of them, each picture its own layout. Pictures are read and
// indexed on worker threads; the table is filled in picture order.
#pragma once

#include "core/records.h"
#include "output/console.h"
#include "output/platform.h"

// Setup, conversion and every output, staged together; true when all were
// written, otherwise the failure is left reported in state.diagnostics.
// `verifyAlways` draws every layout back as --verify does.
bool RunSeveralPictures(Console& console, Settings& settings, RunState& state, bool verifyAlways,
                        CommitFaults* faults);
