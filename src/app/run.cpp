#include "app/run.h"

#include <cstdint>
#include <utility>

#include "app/arguments.h"
#include "app/command_line.h"
#include "app/output_bytes.h"
#include "app/output_table.h"
#include "app/posix_command_line.h"
#include "app/render_command.h"
#include "app/settings_echo.h"
#include "app/setup.h"
#include "cells/build_layout.h"
#include "cells/verify_layout.h"
#include "core/messages.h"
#include "core/records.h"
#include "core/write_result.h"
#include "output/console.h"
#include "output/file_access.h"
#include "output/file_commit.h"
#include "output/format_text.h"
#include "output/platform.h"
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

// A malformed POSIX line exits as other tools do on a usage error.
constexpr int kUsageStatus = 2;

// The system's reason after a failed write's message, in the POSIX grammar;
// the slash grammar's texts stay as they are.
std::string WithReason(const Console& console, std::string message, const std::string& reason) {
  if (!console.separateDiagnostics) return message;
  return WithSystemReason(std::move(message), reason);
}

// The layout drawn back and compared with the picture, before anything is
// written; false with runMessage naming the first differing pixel.
bool VerifyLayout(const Settings& settings, RunState& state, int32_t length, RunOptions& options) {
  const VerifyResult check = VerifyConversion(settings, state, length);
  // The drawing was compared with the mapped picture: cut short meanwhile,
  // it read zeros, and the read failed, not the conversion.
  if (InputBytesLost(state.picture.owner)) {
    state.runMessage = InputReadFailure(settings.inputPath, settings.language);
    return false;
  }
  if (check.matches) return true;
  options.verifyFailed = true;
  if (check.cellPastEntries >= 0) {
    const auto held = static_cast<long long>(check.cellsHeld);
    state.runMessage =
        settings.layoutOffset == 0
            ? FormatMessageText(settings.language, MessageId::VerifyEntryCannotHold,
                                check.cellPastEntries, state.cellCount, held)
            : FormatMessageText(settings.language, MessageId::VerifyEntryCannotHoldOffset,
                                check.cellPastEntries, state.maxCellIndex, state.cellCount,
                                settings.layoutOffset, held);
    return false;
  }
  state.runMessage = check.failure != RenderFailure::None
                         ? FormatMessageText(settings.language, MessageId::VerifyCannotDraw,
                                             static_cast<int>(check.failure))
                         : FormatMessageText(settings.language, MessageId::VerifyMismatch, check.x,
                                             check.y, check.expected, check.drawn);
  return false;
}

// A failed conversion. The slash grammar quotes the code, the pending reason
// following at the end of the run; the POSIX grammar says the reason alone.
std::string ConversionFailure(const Settings& settings, RunState& state, int32_t length) {
  if (!settings.posixGrammar)
    return FormatMessageText(settings.language, MessageId::ConvertFailed, length);
  if (!state.pendingMessage.empty()) return std::exchange(state.pendingMessage, {});
  return MessageText(settings.language, MessageId::ConvertOutOfMemory);
}

// The conversion and the limits of 8-bit entries: the layout length, or 0
// with runMessage set.
int32_t ConvertCells(const Settings& settings, RunState& state) {
  const Language language = settings.language;
  const int32_t length = BuildLayout(settings, state);
  // Every pixel has been read: a mapped input cut short meanwhile read zeros,
  // and nothing built from them may be written.
  if (InputBytesLost(state.picture.owner)) {
    state.runMessage = InputReadFailure(settings.inputPath, language);
    return 0;
  }
  if (length == kLayoutCellInTwoBanks) {
    // A refusal of the picture, not a failure of the conversion: said as it is.
    state.runMessage = std::exchange(state.pendingMessage, {});
    return 0;
  }
  if (length <= 0) {
    state.runMessage = ConversionFailure(settings, state, length);
    return 0;
  }
  // An 8-bit entry cannot name cell 256 or more.
  if (!settings.layoutWide) {
    if (state.cellCount > 255) {
      state.runMessage = FormatMessageText(language, MessageId::TooManyCells, state.cellCount);
      return 0;
    }
    if (state.maxCellIndex >= 256) {
      state.runMessage = MessageText(language, MessageId::OffsetPast255);
      return 0;
    }
  }
  return length;
}

// The echo, the conversion, the summary and, when asked, the check. Returns
// the layout length, or 0 with runMessage set.
int32_t ConvertAndReport(Console& console, const Settings& settings, RunState& state,
                         RunOptions& options) {
  const Language language = settings.language;
  PrintSettings(console, settings, state);
  LogMessage(console, settings.logEnabled, MessageText(language, MessageId::Converting));
  const int32_t length = ConvertCells(settings, state);
  if (length == 0) {
    // The progress line ends before an error shown beside it on one terminal.
    if (settings.posixGrammar) LogMessage(console, settings.logEnabled, "\n");
    return 0;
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
    PrintWarning(console, settings.logEnabled,
                 FormatMessageText(language, MessageId::IndexPast1023, state.maxCellIndex));
  // A caller's standing check leaves out layouts the run has just warned do
  // not draw back; --verify asked for by hand fails them too.
  const bool spilled = settings.layoutWide && state.maxCellIndex >= 1024;
  const bool check = settings.verify || (options.verifyAlways && !spilled);
  if (check && !VerifyLayout(settings, state, length, options)) return 0;
  if (settings.verify)
    LogMessage(console, settings.logEnabled, MessageText(language, MessageId::VerifyPassed));
  return length;
}

// Options given that this run has no use for, so a mistyped line does not
// pass for one that did what it says.
void WarnIdleOptions(Console& console, const Settings& settings, const RunState& state) {
  const Language language = settings.language;
  const auto warn = [&](const std::string& text) {
    PrintWarning(console, settings.logEnabled, text);
  };
  if (!settings.renderOutputPath.empty())
    warn(FormatMessageText(language, MessageId::IdleWithoutRender, "-o"));
  if (settings.renderMapWidth != 0)
    warn(FormatMessageText(language, MessageId::IdleWithoutRender, "--map"));
  if (!settings.symbol.empty() && !settings.writeCSource && !settings.writeAsmSource)
    warn(MessageText(language, MessageId::IdleSymbol));
  // Banks are built only for a picture read by its colours into 4-bit cells.
  if (settings.maxBanksGiven && (!state.readByColours || settings.depth == 8))
    warn(MessageText(language, MessageId::IdleMaxBanks));
}

// --recover: the folder's interrupted commits settled, its leftovers removed.
RunOutcome Recover(Console& console, const Settings& settings, RunState& state) {
  const Language language = settings.language;
  const std::string& folder = settings.recoverFolder;
  if (!IsFolderAt(folder)) {
    state.runMessage = FormatMessageText(language, MessageId::RecoverNoFolder, folder.c_str());
    return RunOutcome::Failed;
  }
  const RecoveryReport report = RecoverFolder(folder);
  LogMessage(console, settings.logEnabled,
             FormatMessageText(language, MessageId::RecoverDone, folder.c_str(), report.finished,
                               report.undone, report.removed));
  if (report.unsettled == 0) return RunOutcome::Succeeded;
  state.runMessage =
      FormatMessageText(language, MessageId::RecoverUnsettled, folder.c_str(), report.unsettled);
  return RunOutcome::Failed;
}

// Setup, conversion and outputs, with the closing message left in runMessage.
RunOutcome ConvertAndWrite(Console& console, Settings& settings, RunState& state,
                           RunOptions& options) {
  if (!settings.recoverFolder.empty()) return Recover(console, settings, state);
  if (settings.render)
    return RunRender(console, settings, state) ? RunOutcome::Succeeded : RunOutcome::Failed;
  if (!RunSetup(settings, state)) return RunOutcome::Failed;
  if (!state.inputWarning.empty()) PrintWarning(console, settings.logEnabled, state.inputWarning);
  WarnIdleOptions(console, settings, state);
  const int32_t length = ConvertAndReport(console, settings, state, options);
  if (length <= 0) return RunOutcome::Failed;
  const WriteResult result = WriteOutputs(console, settings, state, length, options.faults);
  switch (result.status) {
    case WriteStatus::Written:
      state.runMessage = MessageText(settings.language, MessageId::Success);
      return RunOutcome::Succeeded;
    case WriteStatus::Declined:
      state.runMessage = MessageText(settings.language, MessageId::WriteDeclined);
      return RunOutcome::Failed;
    case WriteStatus::Failed:
      state.runMessage = WithReason(console, result.message, result.reason);
      return RunOutcome::Failed;
  }
  return RunOutcome::Failed;
}

// The end of every run that got past the command line's usage text.
// The POSIX grammar prints a success like the summary (hidden by -q) and a
// failure, with the conversion's own detail, as errors.
int EndRun(Console& console, const Settings& settings, RunState& state, RunOutcome outcome) {
  const bool posix = console.separateDiagnostics;
  if (!state.runMessage.empty()) {
    if (!posix)
      PrintMessage(console, state.runMessage);
    else if (outcome == RunOutcome::Succeeded)
      LogMessage(console, settings.logEnabled, state.runMessage);
    else
      PrintDiagnostic(console, state.runMessage);
  }
  if (!state.pendingMessage.empty()) {
    if (posix)
      PrintDiagnostic(console, state.pendingMessage);
    else
      LogMessage(console, settings.logEnabled, state.pendingMessage);
  }
  // A palette file made only to be locked goes again when nothing was added.
  if (state.paletteCreated && GetFileSizeByName(settings.paletteAddPath) == 0)
    RemovePath(settings.paletteAddPath);
  for (intptr_t* held : {&state.tableLock, &state.paletteLock}) {
    PlatformFile lock{*held};
    CloseFile(lock);
    *held = -1;
  }
  state.picture = {};
  state.cellTable = {};
  state.layout = {};
  return outcome == RunOutcome::Succeeded ? 0 : 1;
}

}  // namespace

int RunQuarvel(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream* err) {
  RunOptions options;
  return RunQuarvel(args, in, out, err, options);
}

int RunQuarvel(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream* err, RunOptions& options) {
  Console console{in, out};
  console.err = err;
  Settings settings;
  RunState state;
  const std::string version = FormatText("%d.%02d", kVersionMajor, kVersionMinor) + kVersionSuffix;
  // Both grammars print the same banner and version line, in any language.
  const std::string banner =
      FormatMessageText(Language::Japanese, MessageId::Banner, kProgramName, version.c_str());
  switch (ParseArguments(args, settings, console, banner)) {
    case ParseOutcome::Usage:
      PrintUsage(console);
      return 0;
    case ParseOutcome::Help:
      PrintPosixUsage(console);
      return 0;
    case ParseOutcome::Version:
      PrintMessage(console, FormatMessageText(console.language, MessageId::VersionLine,
                                              kProgramName, version.c_str()));
      return 0;
    case ParseOutcome::Malformed:
      if (console.separateDiagnostics) {
        PrintDiagnostic(console, MessageText(console.language, MessageId::SeePosixHelp));
        return kUsageStatus;
      }
      state.runMessage = MessageText(Language::Japanese, MessageId::Aborted);
      return EndRun(console, settings, state, RunOutcome::Failed);
    case ParseOutcome::Run:
      break;
  }
  // A POSIX line that names no picture to convert is as malformed as any
  // other; --render reads the files it names instead, --recover a folder.
  if (console.separateDiagnostics && settings.inputPath.empty() && !settings.render &&
      settings.recoverFolder.empty()) {
    PrintDiagnostic(console, MessageText(console.language, MessageId::NoInputGiven));
    PrintDiagnostic(console, MessageText(console.language, MessageId::SeePosixHelp));
    return kUsageStatus;
  }
  console.language = settings.language;
  return EndRun(console, settings, state, ConvertAndWrite(console, settings, state, options));
}
