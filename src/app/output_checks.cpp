/*
 * Decides whether the requested outputs can go together and which one, if any, takes standard
 * output. CheckStreamAndBlockOutputs walks the output table, refuses through the diagnostics, and
 * leaves the chosen name in the state for the writing stage. AnyOutputToStandardOutput answers a
 * similar question from the settings alone; it reports and changes nothing, so it works out
 * default names itself.
 */
#include "app/output_checks.h"

#include <string>

#include "app/output_table.h"
#include "app/setup.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "output/platform.h"

namespace {

bool Refuse(RunState& state, MessageId id, std::string text) {
  Fail(state.diagnostics, id, std::move(text));
  return false;
}

std::string OptionOf(const OutputRow& row) { return "--" + std::string(OutputRole(row)); }

// Only a whole output of one file, written and not read back, can stream.
bool CanStream(const OutputRow& row, const Settings& settings) {
  // The C source writes a header too, so it has two files; the cell sheet has no path of its own.
  if (row.files.size() != 1 || row.path == nullptr) return false;
  if (row.path == &Settings::paletteAddPath) return false;
  return row.path != &Settings::cellPath || settings.cellMode == CellMode::New;
}

bool CheckBlockOutputs(const Settings& settings, RunState& state) {
  if (settings.metatileWidth > 0) return true;
  for (const OutputRow& row : OutputRows()) {
    // Rows are recognised by their path member, so a further block output has to be added here as
    // well.
    const bool block =
        row.path == &Settings::blockTablePath || row.path == &Settings::blockMapPath ||
        row.path == &Settings::blockTableSourcePath || row.path == &Settings::blockMapSourcePath;
    if (block && OutputEnabled(row, settings))
      return Refuse(
          state, MessageId::MetatilesNeeded,
          FormatMessageText(settings.language, MessageId::MetatilesNeeded, OptionOf(row).c_str()));
  }
  return true;
}

}  // namespace

bool CheckStreamAndBlockOutputs(Settings& settings, RunState& state) {
  if (!CheckBlockOutputs(settings, state)) return false;
  // Nothing is replaced, so there is nothing to ask.
  if (settings.dryRun) settings.confirmOverwrite = false;
  // The slash grammar's "-" is a file of that name, as it always was.
  if (!settings.posixGrammar) return true;
  const Language language = settings.language;
  std::string taker;
  for (const OutputRow& row : OutputRows()) {
    if (!OutputEnabled(row, settings)) continue;
    for (const std::string& file : OutputFiles(row, settings)) {
      // "-" is stream 1 outright; other names are looked up, so a path that leads to the standard
      // output's own file is caught too.
      const int32_t stream = file == "-" ? 1 : StandardStreamAt(file);
      if (stream == 2)
        return Refuse(state, MessageId::StandardErrorTarget,
                      FormatMessageText(language, MessageId::StandardErrorTarget, file.c_str()));
      if (stream != 1) continue;
      if (!CanStream(row, settings))
        return Refuse(
            state, MessageId::StandardOutputOneFile,
            FormatMessageText(language, MessageId::StandardOutputOneFile, OptionOf(row).c_str()));
      // Table order decides who is named first: with "-" for both palette and layout, the message
      // names --layout, then --palette.
      if (!taker.empty())
        return Refuse(state, MessageId::StandardOutputTwice,
                      FormatMessageText(language, MessageId::StandardOutputTwice, taker.c_str(),
                                        OptionOf(row).c_str()));
      taker = OptionOf(row);
      // Kept exactly as written, because the writing stage compares names as text.
      state.standardOutputFile = file;
    }
  }
  return true;
}

bool AnyOutputToStandardOutput(const Settings& settings) {
  if (settings.render || settings.inputPath.empty()) return false;
  for (const OutputRow& row : OutputRows()) {
    if (!OutputEnabled(row, settings) || row.path == nullptr) continue;
    std::string path = settings.*row.path;
    // Setup has not filled in default names yet, so the name is made on a copy. It matters when
    // standard output is redirected to that very file.
    if (path.empty() && OutputWantsDefaultName(row, settings))
      path = MakeOutputName(settings.inputPath, std::string(row.suffix));
    if (path == "-" || StandardStreamAt(path) == 1) return true;
  }
  return false;
}
