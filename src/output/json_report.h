// An account of one run as JSON, for build scripts: what it read, what it
// wrote, the settings that shape the bytes, the cells, the layout, the banks
// and the warnings. A plain record filled by the run, and a pure writer;
// docs/json-report.md is the schema its readers rely on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour_reduction_report.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/sprite_table.h"

// Raised when a key changes meaning or goes away; new keys keep the number.
inline constexpr int32_t kRunReportVersion = 1;

struct ReportInput {
  std::string role;  // "picture", "cells" (reference or append), "palette" (--palette-in/-add)
  std::string path;  // as given on the command line
};

struct ReportOutput {
  std::string role;  // the output's option name without "--": "layout", "cell-source", ...
  std::string path;
  int64_t size = 0;  // bytes written
};

// The settings that decide what the bytes mean.
struct ReportSettings {
  int32_t cellWidth = 8;  // pixels
  int32_t cellHeight = 8;
  FlipMode flips = FlipMode::None;  // "none", "v", "h", "both", as --flip spells them
  int32_t entryBits = 16;           // 16 or 8
  bool header = true;               // the layout's 16-byte header
  int32_t offset = 0;               // added to every entry
  int32_t bank = 0;                 // the bank of every entry (0 with per-cell banks)
  int32_t depth = 4;                // bits of one cell pixel: 4 or 8
  int32_t maxBanks = 16;
};

struct ReportBank {
  int32_t bank = 0;
  std::vector<uint16_t> colours;  // 15-bit, red in bits 0-4, as the .pal holds them
};

struct ReportWarning {
  MessageId id;      // written as the catalogue's name of the row
  std::string text;  // as printed; trailing line breaks are left out
};

// A sprite run: the frames' size, their pivot and every frame's objects.
struct ReportSprites {
  int32_t frameWidth = 0;  // pixels
  int32_t frameHeight = 0;
  int32_t pivotX = 0;  // pixels from a frame's top-left corner
  int32_t pivotY = 0;
  SpriteTable table;
};

struct RunReport {
  int32_t version = kRunReportVersion;
  std::string programVersion;  // "1.04a", as --version prints it
  std::vector<ReportInput> inputs;
  std::vector<ReportOutput> outputs;  // in the order written
  ReportSettings settings;
  int64_t cellsNew = 0;     // cells this run added to the table
  int64_t cellsTotal = 0;   // cells the table holds
  int32_t layoutWidth = 0;  // cells
  int32_t layoutHeight = 0;
  int64_t layoutEntries = 0;
  std::vector<ReportBank> banks;             // the banks used, in bank order
  std::optional<int32_t> packingLowerBound;  // banks no packing can go below; none: not packed
  std::vector<ReportWarning> warnings;
  std::optional<ReductionReport> reduction;  // none: colour reduction was not asked for
  std::optional<ReportSprites> sprites;      // none: not a sprite run
};

// `text` as a JSON string, quotes included: '"', '\' and every control
// character (below U+0020) escaped, \b \f \n \r \t by name and others as
// \u00XX; valid UTF-8 as it is. A byte that does not begin or continue a
// valid UTF-8 sequence (an overlong form, a surrogate, past U+10FFFF, a
// truncated sequence) becomes \ufffd, one for each such byte, so the output
// is always valid UTF-8 and a path from another code page still shows
// where it differs.
std::string QuoteJsonString(std::string_view text);

// The report as JSON: one object, keys in a fixed order, two spaces of
// indentation a level, arrays of numbers or strings on one line, LF line
// breaks, one at the end.
std::string FormatJsonReport(const RunReport& report);
