#include "app/output_table.h"

#include <algorithm>

#include "app/settings_echo.h"
#include "bitmap/bitmap_writer.h"
#include "core/messages.h"
#include "output/file_access.h"
#include "output/palette_output.h"
#include "output/source_writer.h"

namespace {

int32_t CellTableLength(const RunState& state) { return state.cellCount * state.cellBytes; }

WriteResult WriteLayoutFile(OutputJob& job) {
  const Settings& s = job.settings;
  return Explained(
      WriteBinaryFile(job.console, s.confirmOverwrite, s.layoutPath, job.state.layout.data(),
                      job.layoutLength),
      FormatMessageText(s.language, MessageId::LayoutWriteFailed, s.layoutPath.c_str()));
}

WriteResult WriteLayoutSource(OutputJob& job) {
  const Settings& s = job.settings;
  return Explained(WriteSourceFile(job.console, s.confirmOverwrite, s.sourceBits,
                                   s.layoutSourcePath, job.state.layout.data(), job.layoutLength),
                   FormatMessageText(s.language, MessageId::LayoutSourceWriteFailed,
                                     s.layoutSourcePath.c_str()));
}

WriteResult WriteCellFile(OutputJob& job) {
  const Settings& s = job.settings;
  const WriteResult result =
      WriteBinaryFile(job.console, s.confirmOverwrite, s.cellPath, job.state.cellTable.data(),
                      CellTableLength(job.state));
  return Explained(result, FormatMessageText(s.language, MessageId::CellWriteFailed,
                                             FailureCode(result), s.cellPath.c_str()));
}

WriteResult WriteCellSheet(OutputJob& job) {
  LogMessage(
      job.console, job.settings.logEnabled,
      FormatMessageText(job.settings.language, MessageId::SheetStarting, job.state.cellCount));
  std::string reason;
  if (WriteCellSheetBitmap(job.settings.cellPath, job.state.cellCount, job.settings, job.state,
                           &reason) >= 0)
    return Written();
  WriteResult result =
      Failed(WriteFailure::CannotWrite, MessageText(job.settings.language, MessageId::SheetFailed));
  result.reason = reason;
  return result;
}

WriteResult WriteCellSource(OutputJob& job) {
  const Settings& s = job.settings;
  return Explained(
      WriteSourceFile(job.console, s.confirmOverwrite, s.sourceBits, s.cellSourcePath,
                      job.state.cellTable.data(), CellTableLength(job.state)),
      FormatMessageText(s.language, MessageId::CellSourceWriteFailed, s.cellSourcePath.c_str()));
}

WriteResult WritePalette(OutputJob& job) {
  return WritePaletteFile(job.console, job.settings, job.state);
}

WriteResult WritePaletteText(OutputJob& job) {
  return WritePaletteSource(job.console, job.settings, job.state);
}

// The echo lists the cell file first and the sources after the palette; the
// layout and its source are written first, the palette last.
constexpr OutputRow kOutputs[] = {
    {"", "", MessageId::HelpCells, nullptr, &Settings::cellPath, ".cel",
     MessageId::EchoNewCellLabel, EchoCellFile, false, 2, WriteCellFile},
    {"/LB", "--layout", MessageId::HelpLayout, &Settings::writeLayout, &Settings::layoutPath,
     ".lay", MessageId::EchoLayoutLabel, EchoLayout, false, 0, WriteLayoutFile},
    {"/PB", "--palette", MessageId::HelpPalette, &Settings::writePalette, &Settings::palettePath,
     ".pal", MessageId::EchoPaletteLabel, EchoPalette, false, 5, WritePalette},
    {"/CS", "--cell-source", MessageId::HelpCellSource, &Settings::writeCellSource,
     &Settings::cellSourcePath, "_c.src", MessageId::EchoCellSourceLabel, EchoSource, true, 4,
     WriteCellSource},
    {"/LS", "--layout-source", MessageId::HelpLayoutSource, &Settings::writeLayoutSource,
     &Settings::layoutSourcePath, "_l.src", MessageId::EchoLayoutSourceLabel, EchoSource, true, 1,
     WriteLayoutSource},
    {"/PS", "--palette-source", MessageId::HelpPaletteSource, &Settings::writePaletteSource,
     &Settings::paletteSourcePath, "_p.src", MessageId::EchoPaletteSourceLabel, EchoSource, true, 6,
     WritePaletteText},
    {"/CG", "--sheet", MessageId::HelpSheet, &Settings::cellSheetBitmap, nullptr, "", std::nullopt,
     nullptr, false, 3, WriteCellSheet},
};

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::span<const OutputRow> OutputRows() { return kOutputs; }

std::vector<const OutputRow*> OutputRowsInWriteOrder() {
  std::vector<const OutputRow*> rows;
  for (const OutputRow& row : kOutputs) rows.push_back(&row);
  std::sort(rows.begin(), rows.end(),
            [](const OutputRow* a, const OutputRow* b) { return a->writePlace < b->writePlace; });
  return rows;
}

bool OutputEnabled(const OutputRow& row, const Settings& settings) {
  if (row.flag == nullptr) return settings.cellMode != CellMode::Reference;
  return settings.*row.flag;
}

bool OutputWantsDefaultName(const OutputRow& row, const Settings& settings) {
  if (row.path == nullptr) return false;
  if (row.flag == nullptr) return settings.cellMode == CellMode::New;
  return settings.*row.flag;
}

const OutputRow* FindSlashOutput(char letter, char sub) {
  for (const OutputRow& row : kOutputs) {
    if (row.slash.size() == 3 && row.slash[1] == ToUpperAscii(letter) &&
        row.slash[2] == ToUpperAscii(sub))
      return &row;
  }
  return nullptr;
}

WriteResult WriteOutputs(Console& console, const Settings& settings, RunState& state,
                         int32_t layoutLength) {
  OutputJob job{console, settings, state, layoutLength};
  for (const OutputRow* row : OutputRowsInWriteOrder()) {
    if (!OutputEnabled(*row, settings)) continue;
    WriteResult result = row->write(job);
    if (result.status != WriteStatus::Written) return result;
  }
  return Written();
}
