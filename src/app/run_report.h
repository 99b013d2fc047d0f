// The JSON report's record filled from a finished conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "output/json_report.h"

// The program's version, as --version prints it: "1.04a".
std::string ProgramVersion();

// What the run read, the settings that shape its bytes, the cells, the
// layout, the banks and every warning reported so far; `written` the files
// staged before the report itself.
RunReport MakeRunReport(const Settings& settings, const RunState& state, int32_t layoutLength,
                        const std::string& programVersion, std::vector<ReportOutput> written);
