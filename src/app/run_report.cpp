/*
 * Gathers the settings and state of a finished conversion into one record for the JSON report.
 * MakeRunReport does the assembly, taking the input list and the colour banks from two local
 * helpers. It changes neither settings nor state, so counts and warnings are those that stand when
 * it is called.
 */
#include "app/run_report.h"

#include <utility>

#include "cells/cell_format.h"
#include "core/numbers.h"
#include "output/format_text.h"
#include "output/palette_output.h"

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 4;
constexpr const char* kVersionSuffix = "a";

std::vector<ReportInput> ReportInputs(const Settings& settings, const RunState& state) {
  std::vector<ReportInput> inputs;
  for (const std::string& file : state.filesRead) {
    // The picture's path is compared first, so a file matching both names is listed as the
    // picture; one matching neither counts as a palette.
    const char* role = file == settings.inputPath  ? "picture"
                       : file == settings.cellPath ? "cells"
                                                   : "palette";
    inputs.push_back({role, file});
  }
  // A palette file read for its colours, which the depfile does not list.
  for (const std::string* palette : {&settings.paletteInPath, &settings.paletteAddPath}) {
    if (palette->empty()) continue;
    // Keeps a palette already among the files read from appearing twice. One that --palette-add
    // found missing was not recorded there and gets its entry here.
    bool listed = false;
    for (const ReportInput& input : inputs) listed = listed || input.path == *palette;
    if (!listed) inputs.push_back({"palette", *palette});
  }
  return inputs;
}

// The colours as the .pal holds them, 16 a bank.
std::vector<ReportBank> ReportBanks(const Settings& settings, const RunState& state) {
  const std::vector<uint8_t> bytes = RunPaletteBytes(settings, state);
  std::vector<ReportBank> banks;
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    // Two bytes a colour make 32 bytes a bank, so offset 64 opens bank 2. Offset 0 opens the
    // first, which back() below relies on.
    if (at % 32 == 0) banks.push_back({static_cast<int32_t>(at / 32), {}});
    banks.back().colours.push_back(static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8));
  }
  return banks;
}

}  // namespace

std::string ProgramVersion() {
  return FormatText("%d.%02d", kVersionMajor, kVersionMinor) + kVersionSuffix;
}

RunReport MakeRunReport(const Settings& settings, const RunState& state, int32_t layoutLength,
                        const std::string& programVersion, std::vector<ReportOutput> written) {
  RunReport report;
  report.programVersion = programVersion;
  report.inputs = ReportInputs(settings, state);
  report.outputs = std::move(written);
  ReportSettings& s = report.settings;
  s.cellWidth = settings.cellWidth;
  s.cellHeight = settings.cellHeight;
  s.flips = settings.flipMode;
  s.entryBits = settings.layoutWide ? 16 : 8;
  s.header = settings.layoutHeader;
  s.offset = settings.layoutOffset;
  s.bank = settings.bankOfEachCell ? 0 : settings.entryBank;
  s.depth = UsesFourBitCells(state.picture.bits, settings.bankedCells) ? 4 : 8;
  s.maxBanks = settings.maxBanks;
  report.cellsNew = state.cellCount - state.initialCellCount;
  report.cellsTotal = state.cellCount;
  // Rounded up: a region 100 pixels wide in cells of 8 gives 13 columns.
  report.layoutWidth = static_cast<int32_t>(CeilDiv(settings.regionWidth, settings.cellWidth));
  report.layoutHeight = static_cast<int32_t>(CeilDiv(settings.regionHeight, settings.cellHeight));
  const int32_t header = settings.layoutHeader ? 16 : 0;
  // A wide layout of 216 bytes with its header gives (216 - 16) / 2 = 100 entries. A length within
  // the header gives 0, not a negative count.
  report.layoutEntries = layoutLength > header ? (layoutLength - header) / (s.entryBits / 8) : 0;
  report.banks = ReportBanks(settings, state);
  if (state.packingLowerBound >= 0) report.packingLowerBound = state.packingLowerBound;
  for (const Diagnostic& d : state.diagnostics.reports) {
    // Warnings without an id are left out, since each reported one is stored under its id.
    if (d.severity != Severity::Warning || !d.id) continue;
    std::string text = d.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    report.warnings.push_back({*d.id, text});
  }
  if (settings.quantize && state.readByColours) report.reduction = state.reduction;
  if (state.sprites) {
    // Without a given pivot the frame's centre is used, rounded down: width 15 gives 7.
    const int32_t pivotX = settings.pivotGiven ? settings.pivotX : settings.spriteWidth / 2;
    const int32_t pivotY = settings.pivotGiven ? settings.pivotY : settings.spriteHeight / 2;
    report.sprites =
        ReportSprites{settings.spriteWidth, settings.spriteHeight, pivotX, pivotY, *state.sprites};
  }
  return report;
}
