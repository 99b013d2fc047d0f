// What a failed --verify says: the cause when the entries cannot name their
// cells or the layout cannot be drawn at all, otherwise the first pixel that
// differs.
#pragma once

#include "cells/verify_layout.h"
#include "core/records.h"

// `check` did not match: its failure reported into state.diagnostics.
void ReportVerifyFailure(const Settings& settings, RunState& state, const VerifyResult& check);
