// The run's outputs, one named row each, in the order they are written. The
// slash and POSIX parsers, the default names, the same-file check, the
// depfile, the settings echo, the --help text and the output sequence all
// read these rows, so a new output is one row and one writer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/write_result.h"
#include "output/console.h"
#include "output/file_access.h"
#include "output/json_report.h"

// What a writer is given: the run, and the layout length the conversion made.
struct OutputJob {
  Console& console;
  const Settings& settings;
  RunState& state;
  int32_t layoutLength;
  FileStaging& staging;  // every output waits here until the last is written
  // A run of several pictures: each picture's settings, for the depfile;
  // empty: the run's one picture.
  std::span<const Settings> pictures{};
  std::vector<ReportOutput> written{};  // the files staged so far, for the JSON report
};

// When the run writes an output.
enum class WrittenWhen {
  Switched,       // its `flag` is on
  CellTableMade,  // the cell file: a new or appended table, not a reference one
};

// How an output names one of its files.
enum class FileName {
  Path,          // the output's own `path` field
  HeaderOfPath,  // the C header beside it: the path's extension made ".h"
  SheetOfCells,  // the cell sheet, named after the cell file
};

// Where the depfile names an output's files.
enum class DepfileRole {
  Target,
  // Ahead of every other target: ninja checks a depfile's first target
  // against the first output of its build step, and a build lists the
  // source it compiles first.
  LeadingTarget,
  TheDepfile,  // the depfile itself, which names the others
};

inline constexpr FileName kItsPath[] = {FileName::Path};

struct OutputRow {
  std::string_view name{};  // for traces and tests
  // The slash command ("/LB"; a name may follow it when the output has a
  // path) and the POSIX option ("--layout[=FILE]") that switch it on; empty:
  // none of its own (the cell file's commands choose the cell mode, and
  // --palette-add names a file it also reads).
  std::string_view slash{};
  std::string_view option{};
  std::string_view role{};  // the JSON report's name of an output without an option of its own
  MessageId help;           // the option's help line, ahead of its slash command and default name
  WrittenWhen when = WrittenWhen::Switched;
  bool Settings::*flag = nullptr;
  std::string Settings::*path = nullptr;  // none: every file is named after another output's
  // The default name: the input's extension replaced by this; empty: the
  // output is never named by default.
  std::string_view suffix{};
  std::span<const FileName> files = kItsPath;  // every file it writes, its path first
  DepfileRole depfile = DepfileRole::Target;
  // The one data it holds (a binary or source text output): the run
  // compresses that data for it and reports it (OutputBytes).
  std::optional<OutputData> data{};
  bool sourceText = false;  // written as source text: the echo then names the element width
  // Written for each picture of a run of several, named after it; otherwise
  // once for the run, named after its first picture.
  bool eachPicture = false;
  std::optional<MessageId> echoLabel{};  // for `echo`
  // Its part of the settings echo; nullptr: it has none.
  void (*echo)(const OutputRow& row, Console& console, const Settings& settings,
               const RunState& state) = nullptr;
  WriteResult (*write)(OutputJob& job) = nullptr;
};

// The JSON report's name of the row: its option without "--", else its role.
std::string_view OutputRole(const OutputRow& row);

// Every output, in the order they are written (and the overwrite questions asked).
std::span<const OutputRow> OutputRows();

// The same rows in the order users read them, in the settings echo and the
// --help text: the binary outputs of the cells, the layout and the palette,
// then their source texts in the same order, then the others as written.
std::vector<const OutputRow*> OutputRowsInReadingOrder();

// Whether the run writes this output.
bool OutputEnabled(const OutputRow& row, const Settings& settings);

// Whether setup gives this output the default name when none was given: the
// cell file only when it is new, for Reference and Append name an existing file.
bool OutputWantsDefaultName(const OutputRow& row, const Settings& settings);

// The format the palette output is written in: --palette-format, else the
// one its name's extension asks for, else the run's own.
PaletteFormat PaletteOutputFormat(const Settings& settings);

// The format --palette-add writes its file back in: the one it was read in,
// else (a new file) the one its name asks for, else the run's own.
PaletteFormat SeededPaletteFormat(const Settings& settings, const RunState& state);

// The row whose slash command is "/" + letter + sub (either case); nullptr when none.
const OutputRow* FindSlashOutput(char letter, char sub);

// Every file the row's output writes, its own path first. The same-file
// check, the depfile and the settings echo walk this list, so no file an
// output writes escapes them.
std::vector<std::string> OutputFiles(const OutputRow& row, const Settings& settings);

// The files the depfile names as its targets: those of every enabled output
// but itself, its leading targets first, then the others in write order.
std::vector<std::string> DepfileTargets(const Settings& settings);
// Likewise for several pictures: every picture's own outputs, the shared ones once.
std::vector<std::string> DepfileTargets(std::span<const Settings> pictures);

// The enabled outputs in their write order, each staged beside its target.
// The first that is not written ends the sequence, its result is the
// sequence's and nothing is replaced; when all are written they are put in
// place in the same order.
WriteResult WriteOutputs(Console& console, const Settings& settings, RunState& state,
                         int32_t layoutLength, CommitFaults* faults = nullptr);

// One picture's part of a run of several: what the per-picture outputs read.
struct PictureOutputs {
  Picture picture;  // its indexed picture's palette and size; the rows may be gone
  std::vector<uint8_t> layout;
  int32_t layoutLength = 0;
  int32_t maxCellIndex = 0;
  std::array<PackedData, kOutputDataCount> packed;  // its layout's bytes as written
};

// Every output of a run of several pictures staged at once, each picture's
// own outputs first, picture by picture, then the shared ones, and put in
// place together: a failure anywhere replaces nothing. `state` holds the
// shared table and palette; pictures[i] goes with settings[i].
WriteResult WriteOutputsOfPictures(Console& console, std::span<const Settings> settings,
                                   RunState& state, std::span<PictureOutputs> pictures,
                                   CommitFaults* faults = nullptr);
