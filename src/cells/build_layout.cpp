#include "cells/build_layout.h"

// Placeholder until the conversion lands.
int32_t BuildLayout(const Settings&, RunState&) { return -1; }
