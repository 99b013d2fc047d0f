#include "app/output_table.h"

#include <algorithm>

#include "app/output_bytes.h"
#include "app/settings_echo.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/picture_writer.h"
#include "cells/cell_format.h"
#include "core/messages.h"
#include "output/build_output.h"
#include "output/file_access.h"
#include "output/format_text.h"
#include "output/palette_output.h"
#include "output/source_writer.h"

namespace {

constexpr uint32_t kCells = 1u << static_cast<int32_t>(OutputData::Cells);
constexpr uint32_t kLayout = 1u << static_cast<int32_t>(OutputData::Layout);
constexpr uint32_t kPalette = 1u << static_cast<int32_t>(OutputData::Palette);

// The binary output of `which` at `path`, holding the data as the run
// writes it (plain or compressed); `failure` is its message.
WriteResult WriteDataFile(OutputJob& job, OutputData which, const std::string& path,
                          MessageId failure) {
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, which, bytes);
  if (made.status != WriteStatus::Written) return made;
  const Settings& s = job.settings;
  const WriteResult result = WriteBinaryFile(job.console, job.staging, s.confirmOverwrite, path,
                                             bytes.data(), static_cast<int32_t>(bytes.size()));
  // The slash grammar's cell file message also names the kind of failure by
  // its number; the POSIX grammar gives the system's reason instead.
  if (failure == MessageId::CellWriteFailed && s.posixGrammar) failure = MessageId::CellWriteNamed;
  return Explained(result,
                   failure == MessageId::CellWriteFailed
                       ? FormatMessageText(s.language, failure, FailureCode(result), path.c_str())
                       : FormatMessageText(s.language, failure, path.c_str()));
}

// The source text of `which` at `path`, likewise.
WriteResult WriteDataSource(OutputJob& job, OutputData which, const std::string& path,
                            MessageId failure) {
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, which, bytes);
  if (made.status != WriteStatus::Written) return made;
  const Settings& s = job.settings;
  return Explained(WriteSourceFile(job.console, job.staging, s.confirmOverwrite, s.sourceBits, path,
                                   bytes.data(), static_cast<int32_t>(bytes.size())),
                   FormatMessageText(s.language, failure, path.c_str()));
}

WriteResult WriteLayoutFile(OutputJob& job) {
  return WriteDataFile(job, OutputData::Layout, job.settings.layoutPath,
                       MessageId::LayoutWriteFailed);
}

WriteResult WriteLayoutSource(OutputJob& job) {
  return WriteDataSource(job, OutputData::Layout, job.settings.layoutSourcePath,
                         MessageId::LayoutSourceWriteFailed);
}

WriteResult WriteCellFile(OutputJob& job) {
  return WriteDataFile(job, OutputData::Cells, job.settings.cellPath, MessageId::CellWriteFailed);
}

WriteResult WriteCellSheet(OutputJob& job) {
  LogMessage(
      job.console, job.settings.logEnabled,
      FormatMessageText(job.settings.language, MessageId::SheetStarting, job.state.cellCount));
  std::string reason;
  if (WriteCellSheetBitmap(job.staging, job.settings.cellPath, job.state.cellCount, job.settings,
                           job.state, &reason) >= 0)
    return Written();
  WriteResult result =
      Failed(WriteFailure::CannotWrite, MessageText(job.settings.language, MessageId::SheetFailed));
  result.reason = reason;
  return result;
}

WriteResult WriteCellSource(OutputJob& job) {
  return WriteDataSource(job, OutputData::Cells, job.settings.cellSourcePath,
                         MessageId::CellSourceWriteFailed);
}

WriteResult WritePalette(OutputJob& job) {
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Palette, bytes);
  if (made.status != WriteStatus::Written) return made;
  return WritePaletteBytes(job.console, job.staging, job.settings, bytes);
}

WriteResult WritePaletteText(OutputJob& job) {
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Palette, bytes);
  if (made.status != WriteStatus::Written) return made;
  return WritePaletteSourceBytes(job.console, job.staging, job.settings, bytes);
}

// The picture as the run indexed it. Only a picture without a palette is
// indexed; any other is written as it was read, so the file still shows
// what the run converted.
WriteResult WriteIndexedPicture(OutputJob& job) {
  const Settings& s = job.settings;
  const RunState& state = job.state;
  const std::string failed = FormatText(MessageText(s.language, MessageId::AnySaveIndexedFailed),
                                        s.saveIndexedPath.c_str());
  const int32_t entries = state.builtBanks > 0 ? 16 * state.builtBanks : 256;
  const int32_t bankEntries = UsesFourBitCells(state.picture.bits, s.bankedCells) ? 16 : 256;
  const std::vector<uint8_t> png = BuildIndexedPng(state.picture, entries, bankEntries);
  if (png.empty()) return Failed(WriteFailure::CannotWrite, failed);
  return Explained(WriteBinaryFile(job.console, job.staging, s.confirmOverwrite, s.saveIndexedPath,
                                   png.data(), static_cast<int32_t>(png.size())),
                   failed);
}

// The seeded palette file, grown by the run, written back whole.
WriteResult WriteSeededPalette(OutputJob& job) {
  const Settings& s = job.settings;
  const RunState& state = job.state;
  std::vector<uint8_t> palette = BuildPaletteBytes(state.picture, false);
  if (state.builtBanks > 0) palette.resize(static_cast<size_t>(32 * state.builtBanks));
  return Explained(WriteBinaryFile(job.console, job.staging, false, s.paletteAddPath,
                                   palette.data(), static_cast<int32_t>(palette.size())),
                   FormatText(MessageText(s.language, MessageId::AnyPaletteWriteBackFailed),
                              s.paletteAddPath.c_str()));
}

// The C and assembly arrays hold what the binary outputs hold: a data the
// run compresses is its stream there too.
WriteResult CollectOutputArrays(OutputJob& job, const std::string& path, BuildArrays& arrays) {
  arrays = CollectBuildArrays(job.settings, job.state, job.layoutLength, path);
  const std::pair<OutputData, std::optional<std::vector<uint8_t>>*> parts[] = {
      {OutputData::Cells, &arrays.cells},
      {OutputData::Layout, &arrays.layout},
      {OutputData::Palette, &arrays.palette}};
  for (const auto& [which, field] : parts) {
    if (!field->has_value() || !ChosenCompression(job.settings, job.state, which)) continue;
    std::span<const uint8_t> bytes;
    const WriteResult made = OutputBytes(job, which, bytes);
    if (made.status != WriteStatus::Written) return made;
    field->emplace(bytes.begin(), bytes.end());
  }
  return Written();
}

WriteResult WriteC(OutputJob& job) {
  BuildArrays arrays;
  const WriteResult collected = CollectOutputArrays(job, job.settings.cSourcePath, arrays);
  if (collected.status != WriteStatus::Written) return collected;
  return WriteCOutput(job.console, job.staging, job.settings, arrays);
}

WriteResult WriteAsm(OutputJob& job) {
  BuildArrays arrays;
  const WriteResult collected = CollectOutputArrays(job, job.settings.asmSourcePath, arrays);
  if (collected.status != WriteStatus::Written) return collected;
  return WriteAsmOutput(job.console, job.staging, job.settings, arrays);
}

// A file the run rewrites (an appended cell table) is one of its targets and
// not a prerequisite: make would drop the cycle with a warning, and every
// output written before the table would stay out of date for ever.
WriteResult WriteDepfile(OutputJob& job) {
  const std::vector<std::string> targets = RunOutputFiles(job.settings);
  std::vector<std::string> prerequisites;
  for (const std::string& file : job.state.filesRead)
    if (std::find(targets.begin(), targets.end(), file) == targets.end() &&
        std::find(prerequisites.begin(), prerequisites.end(), file) == prerequisites.end())
      prerequisites.push_back(file);
  return WriteDepfileOutput(job.console, job.staging, job.settings, targets, prerequisites);
}

void EchoBuildOutput(Console& console, const Settings& settings, MessageId label,
                     const std::string& path) {
  LogMessage(console, settings.logEnabled, MessageText(settings.language, label));
  LogMessage(console, settings.logEnabled, path + "\n");
}

void EchoC(const OutputRow& row, Console& console, const Settings& settings, const RunState&) {
  if (settings.writeCSource)
    EchoBuildOutput(console, settings, MessageId::EchoCSource,
                    settings.cSourcePath + " " + row.secondFile(settings.cSourcePath));
}

void EchoAsm(const OutputRow&, Console& console, const Settings& settings, const RunState&) {
  if (settings.writeAsmSource)
    EchoBuildOutput(console, settings, MessageId::EchoAsmSource, settings.asmSourcePath);
}

void EchoDepfile(const OutputRow&, Console& console, const Settings& settings, const RunState&) {
  if (settings.writeDepfile)
    EchoBuildOutput(console, settings, MessageId::EchoDepfile, settings.depfilePath);
}

// The echo lists the cell file first and the sources after the palette; the
// layout and its source are written first, the palette last.
constexpr OutputRow kOutputs[] = {
    {"", "", MessageId::HelpCells, nullptr, &Settings::cellPath, ".cel",
     MessageId::EchoNewCellLabel, EchoCellFile, false, 2, WriteCellFile, kCells},
    {"/LB", "--layout", MessageId::HelpLayout, &Settings::writeLayout, &Settings::layoutPath,
     ".lay", MessageId::EchoLayoutLabel, EchoLayout, false, 0, WriteLayoutFile, kLayout},
    {"/PB", "--palette", MessageId::HelpPalette, &Settings::writePalette, &Settings::palettePath,
     ".pal", MessageId::EchoPaletteLabel, EchoPalette, false, 5, WritePalette, kPalette},
    {"/CS", "--cell-source", MessageId::HelpCellSource, &Settings::writeCellSource,
     &Settings::cellSourcePath, "_c.src", MessageId::EchoCellSourceLabel, EchoSource, true, 4,
     WriteCellSource, kCells},
    {"/LS", "--layout-source", MessageId::HelpLayoutSource, &Settings::writeLayoutSource,
     &Settings::layoutSourcePath, "_l.src", MessageId::EchoLayoutSourceLabel, EchoSource, true, 1,
     WriteLayoutSource, kLayout},
    {"/PS", "--palette-source", MessageId::HelpPaletteSource, &Settings::writePaletteSource,
     &Settings::paletteSourcePath, "_p.src", MessageId::EchoPaletteSourceLabel, EchoSource, true, 6,
     WritePaletteText, kPalette},
    {"/CG", "--sheet", MessageId::HelpSheet, &Settings::cellSheetBitmap, nullptr, "", std::nullopt,
     nullptr, false, 3, WriteCellSheet},
    // Outputs for users' builds: POSIX options only. The depfile comes last,
    // as it names every other output.
    {"", "--c", MessageId::HelpCSource, &Settings::writeCSource, &Settings::cSourcePath, ".c",
     std::nullopt, EchoC, true, 7, WriteC, 0, HeaderPathFor},
    {"", "--asm", MessageId::HelpAsmSource, &Settings::writeAsmSource, &Settings::asmSourcePath,
     ".s", std::nullopt, EchoAsm, true, 8, WriteAsm},
    {"", "--save-indexed", MessageId::HelpSaveIndexed, &Settings::saveIndexed,
     &Settings::saveIndexedPath, "_indexed.png", std::nullopt, nullptr, false, 9,
     WriteIndexedPicture},
    // Switched on and named by --palette-add, which also reads the file.
    {"", "", MessageId::HelpPaletteAdd, &Settings::paletteWriteBack, &Settings::paletteAddPath, "",
     std::nullopt, nullptr, false, 10, WriteSeededPalette},
    {"", "--depfile", MessageId::HelpDepfile, &Settings::writeDepfile, &Settings::depfilePath, ".d",
     std::nullopt, EchoDepfile, false, 11, WriteDepfile},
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

std::vector<std::string> OutputFiles(const OutputRow& row, const Settings& settings) {
  std::vector<std::string> files{OutputPath(row, settings)};
  if (row.secondFile != nullptr) files.push_back(row.secondFile(files.front()));
  return files;
}

std::vector<std::string> RunOutputFiles(const Settings& settings) {
  const auto compiled = [](const OutputRow* row) {
    return row->path == &Settings::cSourcePath || row->path == &Settings::asmSourcePath;
  };
  std::vector<const OutputRow*> rows = OutputRowsInWriteOrder();
  std::stable_partition(rows.begin(), rows.end(), compiled);
  std::vector<std::string> files;
  for (const OutputRow* row : rows) {
    if (!OutputEnabled(*row, settings) || row->path == &Settings::depfilePath) continue;
    const std::vector<std::string> written = OutputFiles(*row, settings);
    files.insert(files.end(), written.begin(), written.end());
  }
  return files;
}

std::string OutputPath(const OutputRow& row, const Settings& settings) {
  return row.path != nullptr ? settings.*row.path : CellSheetPath(settings.cellPath);
}

WriteResult WriteOutputs(Console& console, const Settings& settings, RunState& state,
                         int32_t layoutLength, CommitFaults* faults) {
  FileStaging staging;
  staging.faults = faults;
  OutputJob job{console, settings, state, layoutLength, staging};
  for (const OutputRow* row : OutputRowsInWriteOrder()) {
    if (!OutputEnabled(*row, settings)) continue;
    WriteResult result = row->write(job);
    if (result.status != WriteStatus::Written) {
      DiscardStaging(staging);
      return result;
    }
  }
  std::vector<std::string> targets;
  for (const StagedFile& staged : staging.files) targets.push_back(staged.target);
  std::string reason;
  const int32_t failed = CommitStaging(staging, &reason);
  if (failed < 0) return Written();
  WriteResult result = Failed(WriteFailure::CannotWrite,
                              FormatMessageText(settings.language, MessageId::OutputNotPlaced,
                                                targets[static_cast<size_t>(failed)].c_str()));
  result.reason = reason;
  return result;
}
