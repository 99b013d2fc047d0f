// The cell sheet: the cell table drawn into a BMP for inspection.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"
#include "output/file_access.h"

// tiles.cel -> tiles_cel.bmp: the last "." from index 1 on becomes "_", then ".bmp".
std::string CellSheetPath(const std::string& cellPath);

// Draws the first `cellCount` cells of the table into the sheet bitmap named
// after `cellPath` and writes it without a question. 0 written, -1 otherwise;
// `reason`, when given, receives the system's words for a failed write.
int32_t WriteCellSheetBitmap(const std::string& cellPath, int32_t cellCount,
                             const Settings& settings, const RunState& state,
                             std::string* reason = nullptr);

// The same, staged: the sheet is put in place by CommitStaging.
int32_t WriteCellSheetBitmap(FileStaging& staging, const std::string& cellPath, int32_t cellCount,
                             const Settings& settings, const RunState& state,
                             std::string* reason = nullptr);
