#include "app/run.h"

#include <cstdint>
#include <utility>

#include "app/arguments.h"
#include "app/command_line.h"
#include "app/output_bytes.h"
#include "app/output_table.h"
#include "app/posix_command_line.h"
#include "app/settings_echo.h"
#include "app/setup.h"
#include "cells/build_layout.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/write_result.h"
#include "output/console.h"
#include "output/format_text.h"
#include "output/reports.h"

namespace {

constexpr const char* kProgramName = "quarvel";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 4;
constexpr const char* kVersionSuffix = "a";

enum class RunOutcome {
  Succeeded,  // every output written: exit status 0
  Failed,     // refused, failed or declined somewhere: exit status 1
};

// The echo, the conversion, the limits of 8-bit entries and the summary.
// Returns the layout length, or 0 with runMessage set.
int32_t ConvertAndReport(Console& console, const Settings& settings, RunState& state) {
  PrintSettings(console, settings, state);
  LogMessage(console, settings.logEnabled, "\nセル分割実行開始…");
  const int32_t length = BuildLayout(settings, state);
  if (length == kLayoutCellInTwoBanks) {
    // A refusal of the picture, not a failure of the conversion: said as it is.
    state.runMessage = std::exchange(state.pendingMessage, {});
    return 0;
  }
  if (length <= 0) {
    state.runMessage = FormatText("セルデータ生成に失敗しました。(%d)\n", length);
    return 0;
  }
  // An 8-bit entry cannot name cell 256 or more.
  if (!settings.layoutWide) {
    if (state.cellCount > 255) {
      state.runMessage = FormatText("256個以上のセルが存在します。(%d)\n", state.cellCount);
      return 0;
    }
    if (state.maxCellIndex >= 256) {
      state.runMessage = "追加値により、256番以上のデータが発生しました。\n";
      return 0;
    }
  }
  PrintSummary(console, settings, state, length);
  // Compressed before anything is written: data the codec refuses stops the
  // run with every file as it was.
  const WriteResult packed = PackOutputs(console, settings, state, length);
  if (packed.status != WriteStatus::Written) {
    state.runMessage = packed.message;
    return 0;
  }
  PrintPackedSummary(console, settings, state);
  // Indices of 1024 and more spill into the flip and bank bits of a 16-bit
  // entry; the bytes stay as they are, but the map is not what it seems.
  if (settings.layoutWide && state.maxCellIndex >= 1024)
    LogMessage(console, settings.logEnabled,
               FormatText("警告:セル番号と追加値の和が1024以上のエントリがあります。(max=%d)\n",
                          state.maxCellIndex));
  return length;
}

// Setup, conversion and outputs, with the closing message left in runMessage.
RunOutcome ConvertAndWrite(Console& console, Settings& settings, RunState& state) {
  if (!RunSetup(settings, state)) return RunOutcome::Failed;
  if (!state.inputWarning.empty()) LogMessage(console, settings.logEnabled, state.inputWarning);
  const int32_t length = ConvertAndReport(console, settings, state);
  if (length <= 0) return RunOutcome::Failed;
  const WriteResult result = WriteOutputs(console, settings, state, length);
  switch (result.status) {
    case WriteStatus::Written:
      state.runMessage = MessageText(Language::Japanese, MessageId::Success);
      return RunOutcome::Succeeded;
    case WriteStatus::Declined:
      state.runMessage = MessageText(Language::Japanese, MessageId::WriteDeclined);
      return RunOutcome::Failed;
    case WriteStatus::Failed:
      state.runMessage = result.message;
      return RunOutcome::Failed;
  }
  return RunOutcome::Failed;
}

// The end of every run that got past the command line's usage text.
int EndRun(Console& console, const Settings& settings, RunState& state, RunOutcome outcome) {
  if (!state.runMessage.empty()) PrintMessage(console, state.runMessage);
  if (!state.pendingMessage.empty()) LogMessage(console, settings.logEnabled, state.pendingMessage);
  state.image = {};
  state.cellTable = {};
  state.layout = {};
  return outcome == RunOutcome::Succeeded ? 0 : 1;
}

}  // namespace

int RunQuarvel(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  Console console{in, out};
  Settings settings;
  RunState state;
  const std::string version = FormatText("%d.%02d", kVersionMajor, kVersionMinor) + kVersionSuffix;
  const std::string banner = "** " + std::string(kProgramName) + " version " + version + " **\n";
  switch (ParseArguments(args, settings, console, banner)) {
    case ParseOutcome::Usage:
      PrintUsage(console);
      return 0;
    case ParseOutcome::Help:
      PrintPosixUsage(console);
      return 0;
    case ParseOutcome::Version:
      PrintMessage(console, std::string(kProgramName) + " " + version + "\n");
      return 0;
    case ParseOutcome::Malformed:
      state.runMessage = "処理を中止します。";
      return EndRun(console, settings, state, RunOutcome::Failed);
    case ParseOutcome::Run:
      break;
  }
  console.language = settings.language;
  return EndRun(console, settings, state, ConvertAndWrite(console, settings, state));
}
