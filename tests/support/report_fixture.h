// One small run report, shared by the literal JSON test and the program
// whose output a real JSON parser reads.
#pragma once

#include "output/json_report.h"

// Two inputs (one path in Latin-1, so not UTF-8), two outputs, flips, two
// banks, a packing bound and one warning; a path with quotes, a backslash
// and a tab; a colour reduction's figures; three frames of a sprite run,
// two sharing one object list.
RunReport SampleRunReport();
