// The run's outputs, one row each. The slash and POSIX parsers, the default
// names, the settings echo, the --help text and the output sequence all read
// these rows, so a new output is one row and one writer.
#pragma once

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

// What a writer is given: the run, and the layout length the conversion made.
struct OutputJob {
  Console& console;
  const Settings& settings;
  RunState& state;
  int32_t layoutLength;
  FileStaging& staging;  // every output waits here until the last is written
};

struct OutputRow {
  // Switch the output on: the slash command (a name may follow it when the
  // output has a path) and the POSIX option ("--opt[=FILE]"). Both empty for
  // the cell file, whose commands also choose the cell mode and so stay with
  // the parsers.
  std::string_view slash;
  std::string_view option;
  MessageId help;        // the option's help line, ahead of its slash command and default name
  bool Settings::*flag;  // nullptr: the cell file, written unless it is the reference
  std::string Settings::*path;         // nullptr: the cell sheet, named after the cell file
  std::string_view suffix;             // the default name: the input's extension replaced by this
  std::optional<MessageId> echoLabel;  // its line of the settings echo; none: no line
  void (*echo)(const OutputRow& row, Console& console, const Settings& settings,
               const RunState& state);
  bool sourceText;     // written as source text: the echo then names the element width
  int32_t writePlace;  // 0 is written first
  WriteResult (*write)(OutputJob& job);
  // The data the output holds, bit 1 << OutputData each: the run compresses
  // them for it and reports them (OutputBytes).
  uint32_t carries = 0;
  // A second file the output writes, named after its path (the C source's
  // header); nullptr: the output writes one file.
  std::string (*secondFile)(const std::string& path) = nullptr;
};

// Every output, in the order of the settings echo and the --help text.
std::span<const OutputRow> OutputRows();

// The same rows in the order they are written.
std::vector<const OutputRow*> OutputRowsInWriteOrder();

// Whether the run writes this output.
bool OutputEnabled(const OutputRow& row, const Settings& settings);

// Whether setup gives this output the default name when none was given: the
// cell file only when it is new, for Reference and Append name an existing file.
bool OutputWantsDefaultName(const OutputRow& row, const Settings& settings);

// The row whose slash command is "/" + letter + sub (either case); nullptr when none.
const OutputRow* FindSlashOutput(char letter, char sub);

// Every file the row's output writes, its own path first. The same-file
// check, the depfile and the settings echo walk this list, so no file an
// output writes escapes them.
std::vector<std::string> OutputFiles(const OutputRow& row, const Settings& settings);

// The files the enabled outputs write: the C source, its header and the
// assembly first (ninja checks a depfile's first target against the first
// output of its build step, and a build lists the source it compiles first),
// then the others in write order. The depfile itself is not among them.
std::vector<std::string> RunOutputFiles(const Settings& settings);

// The path an output is written to: its field, or for the sheet the name
// made from the cell file's.
std::string OutputPath(const OutputRow& row, const Settings& settings);

// The enabled outputs in their write order, each staged beside its target.
// The first that is not written ends the sequence, its result is the
// sequence's and nothing is replaced; when all are written they are put in
// place in the same order.
WriteResult WriteOutputs(Console& console, const Settings& settings, RunState& state,
                         int32_t layoutLength, CommitFaults* faults = nullptr);
