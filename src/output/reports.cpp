#include "output/reports.h"

// Placeholder until the reports land.
void PrintSettings(Console&, const Settings&, const RunState&) {}
void PrintSummary(Console&, const Settings&, const RunState&, int32_t) {}
