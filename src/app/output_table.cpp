/*
 * Holds the table of what a run can write and drives the writing from it. A row ties a settings
 * flag and path to a write function, and the functions stage their files in a shared FileStaging
 * instead of placing them. WriteOutputs runs the enabled rows in table order;
 * WriteOutputsOfPictures swaps each picture's part into the one state for the per-picture rows,
 * then runs the shared rows once. Only when all of them have succeeded does CommitOutputs place
 * the files and send the one stream; a row that is not written discards the staging.
 */
#include "app/output_table.h"

#include <algorithm>
#include <utility>

#include "app/output_bytes.h"
#include "app/run_report.h"
#include "app/settings_echo.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/palette_files.h"
#include "bitmap/picture_writer.h"
#include "cells/cell_format.h"
#include "core/messages.h"
#include "output/build_output.h"
#include "output/file_access.h"
#include "output/format_text.h"
#include "output/palette_output.h"
#include "output/source_writer.h"
#include "output/sprite_tables.h"
#include "output/worker_tasks.h"

namespace {

// The binary output of `which` at `path`, holding the data as the run
// writes it (plain or compressed); `failure` is its message.
WriteResult WriteDataFile(OutputJob& job, OutputData which, const std::string& path,
                          MessageId failure) {
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, which, bytes);
  // A failure here concerns the data and not the file, and it brings its own message, so it goes
  // back without `failure` put over it.
  if (made.status != WriteStatus::Written) return made;
  const Settings& s = job.settings;
  const WriteResult result = WriteBinaryFile(job.console, job.staging, s.confirmOverwrite, path,
                                             bytes.data(), static_cast<int32_t>(bytes.size()));
  // The slash grammar's cell file message also names the kind of failure by
  // its number; the POSIX grammar gives the system's reason instead.
  if (failure == MessageId::CellWriteFailed && s.posixGrammar) failure = MessageId::CellWriteNamed;
  // The arguments must fit the text: CellWriteFailed takes the number of the failure before the
  // path, the others take the path alone.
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
  // 0 or more is success. A negative return becomes the sheet's own message, with whatever was
  // left in `reason` attached to it.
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

// The GIMP palette's name: the file's own, without folder or extension.
std::string PaletteName(const std::string& path) {
  // Both separators count on every system, so a path typed with backslashes loses its folder too.
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // Only the last extension goes, and a dot in first place belongs to the name: "hero.v2.pal"
  // gives "hero.v2", while ".pal" stays ".pal".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The run's palette as a paint program's file at `path`. Never compressed:
// those formats hold colours, not a stream.
WriteResult WritePaletteAs(OutputJob& job, PaletteFormat format, const std::string& path,
                           bool confirm, std::string failure) {
  // Built afresh rather than taken from state.packed, because the record there may hold a
  // compressed stream and the encoder needs the plain colours.
  std::vector<uint8_t> words;
  const WriteResult built = BuildRunPalette(job.settings, job.state, words);
  if (built.status != WriteStatus::Written) return built;
  const std::vector<uint8_t> file = EncodePaletteFile(format, words, PaletteName(path));
  // An empty result counts as a refusal by the encoder; without this test a file of 0 bytes would
  // be staged as if it were a palette.
  if (file.empty()) return Failed(WriteFailure::CannotWrite, std::move(failure));
  return Explained(WriteBinaryFile(job.console, job.staging, confirm, path, file.data(),
                                   static_cast<int32_t>(file.size())),
                   std::move(failure));
}

WriteResult WritePalette(OutputJob& job) {
  const Settings& s = job.settings;
  // The format is settled before any bytes are asked for: only the run's own format goes through
  // OutputBytes, and so only that one can come out compressed.
  const PaletteFormat format = PaletteOutputFormat(s);
  if (format != PaletteFormat::Quarvel)
    return WritePaletteAs(
        job, format, s.palettePath, s.confirmOverwrite,
        FormatMessageText(s.language, MessageId::PaletteWriteFailed, s.palettePath.c_str()));
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Palette, bytes);
  if (made.status != WriteStatus::Written) return made;
  return WritePaletteBytes(job.console, job.staging, job.settings, bytes);
}

WriteResult WritePaletteText(OutputJob& job) {
  // PaletteOutputFormat is not asked here: a paint program's format changes the palette file
  // alone, and the source text keeps the run's own bytes.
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
  // The banks below the base count as well, since the built banks keep their places after them: a
  // base of 2 with 3 built banks gives 16 * 5 = 80 entries. A run that built no banks gets all
  // 256.
  const int32_t entries = state.builtBanks > 0 ? 16 * (s.bankBase + state.builtBanks) : 256;
  // A bank is 16 entries where UsesFourBitCells holds for the picture's depth, and the whole 256
  // otherwise.
  const int32_t bankEntries = UsesFourBitCells(state.picture.bits, s.bankedCells) ? 16 : 256;
  const std::vector<uint8_t> png =
      BuildIndexedPng(state.picture, entries, bankEntries, WorkersFor(s.jobs));
  if (png.empty()) return Failed(WriteFailure::CannotWrite, failed);
  return Explained(WriteBinaryFile(job.console, job.staging, s.confirmOverwrite, s.saveIndexedPath,
                                   png.data(), static_cast<int32_t>(png.size())),
                   failed);
}

// The seeded palette file, grown by the run, written back whole in the
// format it was read in.
WriteResult WriteSeededPalette(OutputJob& job) {
  const Settings& s = job.settings;
  const RunState& state = job.state;
  std::string failure = FormatText(MessageText(s.language, MessageId::AnyPaletteWriteBackFailed),
                                   s.paletteAddPath.c_str());
  std::vector<uint8_t> palette = BuildPaletteBytes(state.picture, false);
  // The file holds the run's banks from its first, whatever --bank-base says,
  // as --palette-in and --palette-add read it.
  if (state.builtBanks > 0) {
    // In bytes, 32 to a bank of 16 colours. With a base of 2 and 3 built banks the palette is set
    // to 160 bytes, then the first 64 are dropped, which leaves the 96 bytes of the three banks.
    // The resize has to come first, because its length is counted from bank 0.
    palette.resize(static_cast<size_t>(32 * (s.bankBase + state.builtBanks)));
    palette.erase(palette.begin(), palette.begin() + 32 * s.bankBase);
  }
  const PaletteFormat format = SeededPaletteFormat(s, state);
  // Encoding follows the trimming, as the cuts above count in plain colour bytes and would not fit
  // an encoded file.
  if (format != PaletteFormat::Quarvel) {
    palette = EncodePaletteFile(format, palette, PaletteName(s.paletteAddPath));
    if (palette.empty()) return Failed(WriteFailure::CannotWrite, std::move(failure));
  }
  // The confirm argument is false whatever confirmOverwrite says: the file named by --palette-add
  // is there to be read and then rewritten, so replacing it is what the option asks for.
  return Explained(WriteBinaryFile(job.console, job.staging, false, s.paletteAddPath,
                                   palette.data(), static_cast<int32_t>(palette.size())),
                   std::move(failure));
}

// The object table of a sprite run, which the run has checked fits.
WriteResult WriteObjectTable(OutputJob& job) {
  const Settings& s = job.settings;
  // Without sprites in the state the table is empty; the test keeps an empty optional from being
  // dereferenced.
  const std::vector<uint8_t> bytes =
      job.state.sprites ? PackSpriteTable(*job.state.sprites) : std::vector<uint8_t>{};
  return Explained(
      WriteBinaryFile(job.console, job.staging, s.confirmOverwrite, s.objectsPath, bytes.data(),
                      static_cast<int32_t>(bytes.size())),
      FormatMessageText(s.language, MessageId::ObjectsWriteFailed, s.objectsPath.c_str()));
}

// The block table or the block map of --metatiles, as a file or source text.
WriteResult WriteBlocks(OutputJob& job, const std::vector<uint8_t>& bytes, const std::string& path,
                        bool source, MessageId failure) {
  const Settings& s = job.settings;
  const auto length = static_cast<int32_t>(bytes.size());
  // The block tables are written as MakeMetatiles packed them. They are none of the OutputData
  // kinds and never pass through OutputBytes, so the compression options do not reach them,
  // neither here nor in the C and assembly arrays.
  const WriteResult result = source ? WriteSourceFile(job.console, job.staging, s.confirmOverwrite,
                                                      s.sourceBits, path, bytes.data(), length)
                                    : WriteBinaryFile(job.console, job.staging, s.confirmOverwrite,
                                                      path, bytes.data(), length);
  return Explained(result, FormatMessageText(s.language, failure, path.c_str()));
}

WriteResult WriteBlockTable(OutputJob& job) {
  return WriteBlocks(job, job.state.blockTable, job.settings.blockTablePath, false,
                     MessageId::BlockTableWriteFailed);
}

WriteResult WriteBlockMap(OutputJob& job) {
  return WriteBlocks(job, job.state.blockMap, job.settings.blockMapPath, false,
                     MessageId::BlockMapWriteFailed);
}

WriteResult WriteBlockTableSource(OutputJob& job) {
  return WriteBlocks(job, job.state.blockTable, job.settings.blockTableSourcePath, true,
                     MessageId::BlockTableSourceWriteFailed);
}

WriteResult WriteBlockMapSource(OutputJob& job) {
  return WriteBlocks(job, job.state.blockMap, job.settings.blockMapSourcePath, true,
                     MessageId::BlockMapSourceWriteFailed);
}

// The C and assembly arrays hold what the binary outputs hold: a data the
// run compresses is its stream there too.
WriteResult CollectOutputArrays(OutputJob& job, const std::string& path, BuildArrays& arrays) {
  arrays = CollectBuildArrays(job.settings, job.state, job.layoutLength, path);
  // Pointers to the fields let one loop replace plain bytes by their stream in place.
  const std::pair<OutputData, std::optional<std::vector<uint8_t>>*> parts[] = {
      {OutputData::Cells, &arrays.cells},
      {OutputData::Layout, &arrays.layout},
      {OutputData::Palette, &arrays.palette}};
  for (const auto& [which, field] : parts) {
    // An array the collecting left out stays out, and one whose data is not compressed keeps the
    // plain bytes it already has.
    if (!field->has_value() || !ChosenCompression(job.settings, job.state, which)) continue;
    std::span<const uint8_t> bytes;
    const WriteResult made = OutputBytes(job, which, bytes);
    // Some arrays may already hold streams while others are still plain, so after a failure the
    // callers return without writing from them.
    if (made.status != WriteStatus::Written) return made;
    // Copied, because the record in state.packed must stay whole for the other outputs of the same
    // data.
    field->emplace(bytes.begin(), bytes.end());
  }
  const RunState& state = job.state;
  // Without --metatiles the block fields keep what CollectBuildArrays gave them.
  if (job.settings.metatileWidth > 0) {
    arrays.blocks = state.blockTable;
    arrays.blockMap = state.blockMap;
    arrays.blockCount = static_cast<int32_t>(state.blockCount);
    arrays.blockWidth = job.settings.metatileWidth;
    arrays.blockHeight = job.settings.metatileHeight;
    arrays.blockMapWidth = state.blockMapWidth;
    arrays.blockMapHeight = state.blockMapHeight;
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
  // job.pictures is filled only by WriteOutputsOfPictures. The one depfile then names the outputs
  // of every picture, not just those of the settings this job carries.
  const std::vector<std::string> targets =
      job.pictures.empty() ? DepfileTargets(job.settings) : DepfileTargets(job.pictures);
  std::vector<std::string> prerequisites;
  // Keeps the order of reading and the first mention of each file: reading a.png, b.pal and a.png
  // again gives a.png and b.pal. Names are compared as text, so two spellings of one path count as
  // two files.
  for (const std::string& file : job.state.filesRead)
    if (std::find(targets.begin(), targets.end(), file) == targets.end() &&
        std::find(prerequisites.begin(), prerequisites.end(), file) == prerequisites.end())
      prerequisites.push_back(file);
  return WriteDepfileOutput(job.console, job.staging, job.settings, targets, prerequisites);
}

// Every file staged before it, with its size. Always LF and UTF-8, so
// written as bytes on every system.
WriteResult WriteJsonReport(OutputJob& job) {
  const Settings& s = job.settings;
  // When WriteOutputs runs the rows, job.written holds the files of the rows before this one. It
  // is extended only after a row returns, so the report cannot list itself.
  const std::string text = FormatJsonReport(
      MakeRunReport(s, job.state, job.layoutLength, ProgramVersion(), job.written));
  return Explained(
      WriteBinaryFile(job.console, job.staging, s.confirmOverwrite, s.jsonPath,
                      reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int32_t>(text.size())),
      FormatMessageText(s.language, MessageId::JsonReportWriteFailed, s.jsonPath.c_str()));
}

void EchoBuildOutput(const OutputRow& row, Console& console, const Settings& settings,
                     const RunState&) {
  // A row that is switched off is passed over silently, so the echo can be called for it without a
  // test beforehand.
  if (!OutputEnabled(row, settings)) return;
  std::string files;
  // The names are joined by single spaces, so the C source and its header share one line.
  for (const std::string& file : OutputFiles(row, settings))
    files += (files.empty() ? "" : " ") + file;
  // The label and the names are two messages, in this order. A row that uses this echo must have
  // an echoLabel, as it is dereferenced here.
  LogMessage(console, settings.logEnabled, MessageText(settings.language, *row.echoLabel));
  LogMessage(console, settings.logEnabled, files + "\n");
}

// The order shows outside: the echo and the depfile's targets list the source before its header.
constexpr FileName kSourceAndHeader[] = {FileName::Path, FileName::HeaderOfPath};
constexpr FileName kSheetOfCells[] = {FileName::SheetOfCells};

// In write order: the layout and its source first, the palette after the
// cells, the outputs for users' builds last, and the depfile after them all,
// as it names every other output.
constexpr OutputRow kOutputs[] = {
    {.name = "layout",
     .slash = "/LB",
     .option = "--layout",
     .help = MessageId::HelpLayout,
     .flag = &Settings::writeLayout,
     .path = &Settings::layoutPath,
     .suffix = ".lay",
     .data = OutputData::Layout,
     .eachPicture = true,
     .echoLabel = MessageId::EchoLayoutLabel,
     .echo = EchoLayout,
     .write = WriteLayoutFile},
    {.name = "layout source",
     .slash = "/LS",
     .option = "--layout-source",
     .help = MessageId::HelpLayoutSource,
     .flag = &Settings::writeLayoutSource,
     .path = &Settings::layoutSourcePath,
     .suffix = "_l.src",
     .data = OutputData::Layout,
     .sourceText = true,
     .eachPicture = true,
     .echoLabel = MessageId::EchoLayoutSourceLabel,
     .echo = EchoSource,
     .write = WriteLayoutSource},
    {.name = "cell file",
     .role = "cells",
     .help = MessageId::HelpCells,
     .when = WrittenWhen::CellTableMade,
     .path = &Settings::cellPath,
     .suffix = ".cel",
     .data = OutputData::Cells,
     .echoLabel = MessageId::EchoNewCellLabel,
     .echo = EchoCellFile,
     .write = WriteCellFile},
    {.name = "cell sheet",
     .slash = "/CG",
     .option = "--sheet",
     .help = MessageId::HelpSheet,
     .flag = &Settings::cellSheetBitmap,
     .files = kSheetOfCells,
     .write = WriteCellSheet},
    {.name = "cell source",
     .slash = "/CS",
     .option = "--cell-source",
     .help = MessageId::HelpCellSource,
     .flag = &Settings::writeCellSource,
     .path = &Settings::cellSourcePath,
     .suffix = "_c.src",
     .data = OutputData::Cells,
     .sourceText = true,
     .echoLabel = MessageId::EchoCellSourceLabel,
     .echo = EchoSource,
     .write = WriteCellSource},
    {.name = "palette",
     .slash = "/PB",
     .option = "--palette",
     .help = MessageId::HelpPalette,
     .flag = &Settings::writePalette,
     .path = &Settings::palettePath,
     .suffix = ".pal",
     .data = OutputData::Palette,
     .echoLabel = MessageId::EchoPaletteLabel,
     .echo = EchoPalette,
     .write = WritePalette},
    {.name = "palette source",
     .slash = "/PS",
     .option = "--palette-source",
     .help = MessageId::HelpPaletteSource,
     .flag = &Settings::writePaletteSource,
     .path = &Settings::paletteSourcePath,
     .suffix = "_p.src",
     .data = OutputData::Palette,
     .sourceText = true,
     .echoLabel = MessageId::EchoPaletteSourceLabel,
     .echo = EchoSource,
     .write = WritePaletteText},
    {.name = "object table",
     .option = "--objects",
     .help = MessageId::HelpObjects,
     .flag = &Settings::writeObjects,
     .path = &Settings::objectsPath,
     .suffix = ".obj",
     .echoLabel = MessageId::EchoObjectsLabel,
     .echo = EchoBuildOutput,
     .write = WriteObjectTable},
    // Switched on together by --metatiles; the sources by their own options.
    {.name = "block table",
     .option = "--block-table",
     .help = MessageId::HelpBlockTable,
     .flag = &Settings::writeBlockTable,
     .path = &Settings::blockTablePath,
     .suffix = ".blk",
     .echoLabel = MessageId::EchoBlockTableLabel,
     .echo = EchoBuildOutput,
     .write = WriteBlockTable},
    {.name = "block map",
     .option = "--block-map",
     .help = MessageId::HelpBlockMap,
     .flag = &Settings::writeBlockMap,
     .path = &Settings::blockMapPath,
     .suffix = ".bmap",
     .echoLabel = MessageId::EchoBlockMapLabel,
     .echo = EchoBuildOutput,
     .write = WriteBlockMap},
    {.name = "block table source",
     .option = "--block-table-source",
     .help = MessageId::HelpBlockTableSource,
     .flag = &Settings::writeBlockTableSource,
     .path = &Settings::blockTableSourcePath,
     .suffix = "_b.src",
     .sourceText = true,
     .echoLabel = MessageId::EchoBlockTableSourceLabel,
     .echo = EchoBuildOutput,
     .write = WriteBlockTableSource},
    {.name = "block map source",
     .option = "--block-map-source",
     .help = MessageId::HelpBlockMapSource,
     .flag = &Settings::writeBlockMapSource,
     .path = &Settings::blockMapSourcePath,
     .suffix = "_m.src",
     .sourceText = true,
     .echoLabel = MessageId::EchoBlockMapSourceLabel,
     .echo = EchoBuildOutput,
     .write = WriteBlockMapSource},
    {.name = "C source",
     .option = "--c",
     .help = MessageId::HelpCSource,
     .flag = &Settings::writeCSource,
     .path = &Settings::cSourcePath,
     .suffix = ".c",
     .files = kSourceAndHeader,
     .depfile = DepfileRole::LeadingTarget,
     .sourceText = true,
     .eachPicture = true,
     .echoLabel = MessageId::EchoCSource,
     .echo = EchoBuildOutput,
     .write = WriteC},
    {.name = "assembly source",
     .option = "--asm",
     .help = MessageId::HelpAsmSource,
     .flag = &Settings::writeAsmSource,
     .path = &Settings::asmSourcePath,
     .suffix = ".s",
     .depfile = DepfileRole::LeadingTarget,
     .sourceText = true,
     .eachPicture = true,
     .echoLabel = MessageId::EchoAsmSource,
     .echo = EchoBuildOutput,
     .write = WriteAsm},
    {.name = "indexed picture",
     .option = "--save-indexed",
     .help = MessageId::HelpSaveIndexed,
     .flag = &Settings::saveIndexed,
     .path = &Settings::saveIndexedPath,
     .suffix = "_indexed.png",
     .eachPicture = true,
     .write = WriteIndexedPicture},
    // Switched on and named by --palette-add, which also reads the file.
    {.name = "seeded palette",
     .role = "palette-add",
     .help = MessageId::HelpPaletteAdd,
     .flag = &Settings::paletteWriteBack,
     .path = &Settings::paletteAddPath,
     .write = WriteSeededPalette},
    {.name = "depfile",
     .option = "--depfile",
     .help = MessageId::HelpDepfile,
     .flag = &Settings::writeDepfile,
     .path = &Settings::depfilePath,
     .suffix = ".d",
     .depfile = DepfileRole::TheDepfile,
     .echoLabel = MessageId::EchoDepfile,
     .echo = EchoBuildOutput,
     .write = WriteDepfile},
    // Last, so that it lists every other file with its size.
    {.name = "JSON report",
     .option = "--json",
     .help = MessageId::HelpJson,
     .flag = &Settings::writeJson,
     .path = &Settings::jsonPath,
     .suffix = ".json",
     .echoLabel = MessageId::EchoJsonLabel,
     .echo = EchoBuildOutput,
     .write = WriteJsonReport},
};

// Changes only a to z, whatever the locale; digits, signs and bytes above 0x7F come back as they
// are.
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Where a row stands in the reading order: the binary outputs of one data,
// then their source texts, by data; then the others by their place in the table.
std::pair<int32_t, int32_t> ReadingPlace(const OutputRow& row) {
  // Pairs compare by the first number and then by the second, so every binary output of a data
  // sorts before any source text. A source text without data, such as the block table source, does
  // not come here and falls into the last group.
  if (row.data) return {row.sourceText ? 1 : 0, static_cast<int32_t>(*row.data)};
  // The place is a distance between pointers, so `row` has to be the element of kOutputs itself
  // and not a copy of it.
  return {2, static_cast<int32_t>(&row - kOutputs)};
}

// The one output named for standard output, once every file is in place: a
// stream cannot be taken back, so it goes last. A dry run sends only the
// JSON report there.
WriteResult SendStandardOutput(Console& console, const Settings& settings, const RunState& state,
                               const FileStaging& staging) {
  const std::string& name = state.standardOutputFile;
  // An empty name means that no output asked for the stream. In a dry run with the palette sent to
  // "-", the bytes are dropped and the result is still Written; with the JSON report sent there,
  // the report goes out.
  if (name.empty() || (settings.dryRun && !(settings.writeJson && settings.jsonPath == name)))
    return Written();
  console.out.write(reinterpret_cast<const char*>(staging.standardOutput.data()),
                    static_cast<std::streamsize>(staging.standardOutput.size()));
  // The stream buffers, so its state tells whether the bytes were taken only after the flush. A
  // full disk or a closed pipe may not show before that.
  console.out.flush();
  if (console.out) return Written();
  return Failed(
      WriteFailure::CannotWrite,
      FormatMessageText(settings.language, MessageId::StandardOutputFailed, name.c_str()));
}

}  // namespace

// The table is constant and lives as long as the program, so pointers and references to its rows
// stay valid and can be kept.
std::span<const OutputRow> OutputRows() { return kOutputs; }

std::string_view OutputRole(const OutputRow& row) {
  // Drops the two dashes, so "--layout" gives "layout". A row without an option of its own, such
  // as the cell file or the seeded palette, must have a `role` instead.
  return row.option.empty() ? row.role : row.option.substr(2);
}

std::vector<const OutputRow*> OutputRowsInReadingOrder() {
  // Pointers are sorted and not rows, because ReadingPlace works from a row's address in the
  // table.
  std::vector<const OutputRow*> rows;
  for (const OutputRow& row : kOutputs) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(), [](const OutputRow* a, const OutputRow* b) {
    return ReadingPlace(*a) < ReadingPlace(*b);
  });
  return rows;
}

bool OutputEnabled(const OutputRow& row, const Settings& settings) {
  // `flag` is read for Switched rows alone. The cell file has no flag and goes by the cell mode:
  // it is written in every mode but Reference.
  switch (row.when) {
    case WrittenWhen::Switched:
      return settings.*row.flag;
    case WrittenWhen::CellTableMade:
      return settings.cellMode != CellMode::Reference;
  }
  return false;
}

bool OutputWantsDefaultName(const OutputRow& row, const Settings& settings) {
  // No suffix means no default name: the cell sheet takes its name from the cell file, and the
  // seeded palette is named by the option that switches it on.
  if (row.suffix.empty()) return false;
  // Narrower than OutputEnabled: an Append run writes the cell table too, but into the file it was
  // read from, so a made-up name would be wrong there.
  if (row.when == WrittenWhen::CellTableMade) return settings.cellMode == CellMode::New;
  return OutputEnabled(row, settings);
}

PaletteFormat PaletteOutputFormat(const Settings& settings) {
  // The slash grammar's palette file is the run's own, whatever its name.
  if (!settings.posixGrammar) return PaletteFormat::Quarvel;
  // A format set by option beats the one the file name suggests, and a name that suggests none
  // falls back to the run's own format.
  if (settings.paletteFormat) return *settings.paletteFormat;
  return PaletteFormatOfPath(settings.palettePath).value_or(PaletteFormat::Quarvel);
}

PaletteFormat SeededPaletteFormat(const Settings& settings, const RunState& state) {
  // The format found on reading beats the file name, so a palette under a misleading extension is
  // written back as the kind of file it was.
  if (state.paletteAddFormat) return *state.paletteAddFormat;
  return PaletteFormatOfPath(settings.paletteAddPath).value_or(PaletteFormat::Quarvel);
}

const OutputRow* FindSlashOutput(char letter, char sub) {
  for (const OutputRow& row : kOutputs) {
    // The size test must stand first: rows without a slash command have an empty `slash`, and
    // indexing it would read past its end. Either case matches, so 'l' and 'b' find "/LB"; a pair
    // that no row has gives null.
    if (row.slash.size() == 3 && row.slash[1] == ToUpperAscii(letter) &&
        row.slash[2] == ToUpperAscii(sub))
      return &row;
  }
  return nullptr;
}

std::vector<std::string> OutputFiles(const OutputRow& row, const Settings& settings) {
  std::vector<std::string> files;
  for (const FileName name : row.files) {
    // The first two cases read the row's path member, so a row that lists them must have one. The
    // sheet goes by cellPath instead, which is why its row can do without.
    switch (name) {
      case FileName::Path:
        files.push_back(settings.*row.path);
        break;
      case FileName::HeaderOfPath:
        files.push_back(HeaderPathFor(settings.*row.path));
        break;
      case FileName::SheetOfCells:
        files.push_back(CellSheetPath(settings.cellPath));
        break;
    }
  }
  return files;
}

std::vector<std::string> DepfileTargets(const Settings& settings) {
  std::vector<std::string> files;
  // One pass for each role puts the C and assembly sources first, although their rows stand late
  // in the table.
  for (const DepfileRole role : {DepfileRole::LeadingTarget, DepfileRole::Target}) {
    for (const OutputRow& row : kOutputs) {
      // The depfile's own row has the role TheDepfile, which matches neither pass, so the file
      // never becomes its own target.
      if (row.depfile != role || !OutputEnabled(row, settings)) continue;
      const std::vector<std::string> written = OutputFiles(row, settings);
      files.insert(files.end(), written.begin(), written.end());
    }
  }
  return files;
}

std::vector<std::string> DepfileTargets(std::span<const Settings> pictures) {
  std::vector<std::string> files;
  for (const DepfileRole role : {DepfileRole::LeadingTarget, DepfileRole::Target}) {
    for (const OutputRow& row : kOutputs) {
      // The pictures form the inner loop, so the files of one row stand together: with two
      // pictures and --c, the first picture's source and header come first, then the second's,
      // before any other row.
      for (const Settings& settings : pictures) {
        // A shared output is listed once, from the first picture's settings; the break leaves the
        // pictures and goes on with the next row. Comparing addresses keeps pictures with equal
        // settings apart.
        if (!row.eachPicture && &settings != &pictures.front()) break;
        if (row.depfile != role || !OutputEnabled(row, settings)) continue;
        const std::vector<std::string> written = OutputFiles(row, settings);
        files.insert(files.end(), written.begin(), written.end());
      }
    }
  }
  return files;
}

namespace {

// The staged outputs put in place together, or the one that could not be.
WriteResult CommitOutputs(Console& console, const Settings& settings, const RunState& state,
                          FileStaging& staging) {
  // The names are copied out before the commit, so that a failure can still be named whatever the
  // commit does to the staging's own list.
  std::vector<std::string> targets;
  for (const StagedFile& staged : staging.files) targets.push_back(staged.target);
  std::string reason;
  const int32_t failed = CommitStaging(staging, &reason);
  // Negative means that every file is in place; any other value is the index in `targets` of the
  // file that could not be placed. Standard output is written on the first path alone, so a failed
  // commit sends nothing.
  if (failed < 0) return SendStandardOutput(console, settings, state, staging);
  WriteResult result = Failed(WriteFailure::CannotWrite,
                              FormatMessageText(settings.language, MessageId::OutputNotPlaced,
                                                targets[static_cast<size_t>(failed)].c_str()));
  result.reason = reason;
  return result;
}

// The rows of `job`'s settings that `each` selects, staged in write order;
// false with `result` set at the first that is not written.
bool StageRows(OutputJob& job, bool each, WriteResult& result) {
  for (const OutputRow& row : kOutputs) {
    // One call covers one part of the table: the rows that each picture has, or the rows the
    // pictures share. Discarding the staging after a false return is left to the caller.
    if (row.eachPicture != each || !OutputEnabled(row, job.settings)) continue;
    result = row.write(job);
    if (result.status != WriteStatus::Written) return false;
  }
  return true;
}

// One picture's part swapped into the shared state, or back out of it.
void SwapPicture(RunState& state, PictureOutputs& picture) {
  // Swapping exchanges the layout's buffer instead of copying it, and a second call with the same
  // arguments undoes the first.
  std::swap(state.picture, picture.picture);
  std::swap(state.layout, picture.layout);
  std::swap(state.maxCellIndex, picture.maxCellIndex);
  // Only the layout's packed record moves with the picture. Left in the state, the first picture's
  // stream would be marked ready and written for the second one as well. The records of the cells
  // and the palette stay, since the pictures share them.
  std::swap(state.packed[static_cast<size_t>(OutputData::Layout)],
            picture.packed[static_cast<size_t>(OutputData::Layout)]);
}

}  // namespace

WriteResult WriteOutputs(Console& console, const Settings& settings, RunState& state,
                         int32_t layoutLength, CommitFaults* faults) {
  FileStaging staging;
  staging.faults = faults;
  staging.dryRun = settings.dryRun;
  staging.standardOutputFile = state.standardOutputFile;
  OutputJob job{console, settings, state, layoutLength, staging};
  for (const OutputRow& row : kOutputs) {
    if (!OutputEnabled(row, settings)) continue;
    // Marks where this row's files begin, as a row can stage more than one. With 3 entries before
    // --c and 5 after it, entries 3 and 4 are recorded under the role "c".
    const size_t before = staging.staged.size();
    WriteResult result = row.write(job);
    if (result.status != WriteStatus::Written) {
      // Any status but Written ends the writing here. No file has been put in place yet, so the
      // earlier rows' outputs go with the staging and no half set of files is left.
      DiscardStaging(staging);
      return result;
    }
    for (size_t i = before; i < staging.staged.size(); ++i)
      job.written.push_back(
          {std::string(OutputRole(row)), staging.staged[i].first, staging.staged[i].second});
  }
  return CommitOutputs(console, settings, state, staging);
}

// `settings` and `pictures` run in parallel, settings[i] belonging to pictures[i]. Both need at
// least one entry, because the shared rows use the first of each.
WriteResult WriteOutputsOfPictures(Console& console, std::span<const Settings> settings,
                                   RunState& state, std::span<PictureOutputs> pictures,
                                   CommitFaults* faults) {
  FileStaging staging;
  staging.faults = faults;
  staging.dryRun = settings.front().dryRun;
  staging.standardOutputFile = state.standardOutputFile;
  // Has to start as Written: StageRows leaves it alone when no row applies.
  WriteResult result = Written();
  for (size_t i = 0; i < pictures.size(); ++i) {
    SwapPicture(state, pictures[i]);
    // The last member hands over the settings of all pictures, while settings[i] is what the rows
    // themselves go by.
    OutputJob job{console, settings[i], state, pictures[i].layoutLength, staging, settings};
    const bool staged = StageRows(job, true, result);
    // Swapped back before the result is looked at, so `state` and `pictures` are whole again on
    // the failing path too.
    SwapPicture(state, pictures[i]);
    if (!staged) {
      DiscardStaging(staging);
      return result;
    }
  }
  // Each picture is swapped out again by now, so the shared rows see the state's own picture and
  // layout, next to whatever was packed for the shared data on the way.
  OutputJob job{console, settings.front(), state, pictures.front().layoutLength, staging, settings};
  if (!StageRows(job, false, result)) {
    DiscardStaging(staging);
    return result;
  }
  return CommitOutputs(console, settings.front(), state, staging);
}
