// Setup's checks of the outputs that go beyond files: the blocks of
// --metatiles, standard output and the dry run.
#pragma once

#include "core/records.h"

// Refuses the block outputs without --metatiles, a standard output asked for
// twice or by an output that cannot stream, and the standard error named as
// an output; finds the one output for standard output ("-", or a name of the
// file standard output goes to) and keeps a dry run from asking questions.
// False with the refusal reported.
bool CheckStreamAndBlockOutputs(Settings& settings, RunState& state);

// Whether an output of the POSIX line goes to standard output, its default
// name counted as setup will give it: asked before the banner, so that all
// the console text can go to standard error instead.
bool AnyOutputToStandardOutput(const Settings& settings);
