#include "app/run.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/arguments.h"
#include "app/cell_limits.h"
#include "app/command_line.h"
#include "app/metatile_step.h"
#include "app/output_bytes.h"
#include "app/output_table.h"
#include "app/posix_command_line.h"
#include "app/render_command.h"
#include "app/run_report.h"
#include "app/settings_echo.h"
#include "app/setup.h"
#include "app/several_pictures.h"
#include "app/sprite_run.h"
#include "app/verify_report.h"
#include "cells/build_layout.h"
#include "cells/verify_layout.h"
#include "core/diagnostics.h"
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

// The run's failure when the mapped input was cut short while it was read:
// what was built from its zeros is no refusal of the picture, so this says it
// first, anything already reported following as detail.
void ReportInputLost(const Settings& settings, RunState& state) {
  Restate(state.diagnostics, MessageId::InputRead,
          InputReadFailure(settings.inputPath, settings.language));
}

// The layout drawn back and compared with the picture, before anything is
// written; false with the first difference reported.
bool VerifyLayout(const Settings& settings, RunState& state, int32_t length, RunOptions& options) {
  const VerifyResult check = VerifyConversion(settings, state, length);
  // The drawing was compared with the mapped picture: cut short meanwhile,
  // it read zeros, and the read failed, not the conversion.
  if (InputBytesLost(state.picture.owner)) {
    ReportInputLost(settings, state);
    return false;
  }
  if (check.matches) return true;
  options.verifyFailed = true;
  ReportVerifyFailure(settings, state, check);
  return false;
}

// A conversion that failed or found a position without a match. The slash
// grammar's closing line quotes the conversion's code (-1 failed, -2 no
// match), the position's own report following it; the POSIX grammar says the
// reason alone.
void ReportConversionFailure(const Settings& settings, RunState& state, LayoutOutcome outcome) {
  const Language language = settings.language;
  if (settings.posixGrammar) {
    if (outcome == LayoutOutcome::Failed)
      Fail(state.diagnostics, MessageId::ConvertOutOfMemory,
           MessageText(language, MessageId::ConvertOutOfMemory));
    return;
  }
  const int code = outcome == LayoutOutcome::NoMatch ? -2 : -1;
  Restate(state.diagnostics, MessageId::ConvertFailed,
          FormatMessageText(language, MessageId::ConvertFailed, code));
}

// The conversion and the limits of 8-bit entries: the layout length, or 0
// with the failure reported.
int32_t ConvertCells(const Settings& settings, RunState& state) {
  const Language language = settings.language;
  // A sprite run matches cells with no offset: the objects' tile indices take it.
  Settings matching = settings;
  if (settings.spriteWidth > 0) matching.layoutOffset = 0;
  const LayoutResult built = BuildLayout(matching, state);
  // Every pixel has been read: a mapped input cut short meanwhile read zeros,
  // and nothing built from them may be written.
  if (InputBytesLost(state.picture.owner)) {
    ReportInputLost(settings, state);
    return 0;
  }
  switch (built.outcome) {
    case LayoutOutcome::Built:
      break;
    case LayoutOutcome::CellInTwoBanks:
      return 0;  // a refusal of the picture, not a failure of the conversion: said as it is
    case LayoutOutcome::NoMatch:
    case LayoutOutcome::Failed:
      ReportConversionFailure(settings, state, built.outcome);
      return 0;
  }
  if (settings.spriteWidth > 0)
    return MakeSpriteObjects(settings, state, built.length) ? built.length : 0;
  if (!CheckCellLimits(settings, state)) return 0;
  // An 8-bit entry cannot name cell 256 or more.
  if (!settings.layoutWide) {
    if (state.cellCount > 255) {
      Fail(state.diagnostics, MessageId::TooManyCells,
           FormatMessageText(language, MessageId::TooManyCells, state.cellCount));
      return 0;
    }
    if (state.maxCellIndex >= 256) {
      Fail(state.diagnostics, MessageId::OffsetPast255,
           MessageText(language, MessageId::OffsetPast255));
      return 0;
    }
  }
  return built.length;
}

// A write that did not happen, as the run's failure: the one place where the
// writers' results become a report. The POSIX grammar adds the system's reason.
void ReportUnwritten(const Console& console, const Settings& settings, RunState& state,
                     const WriteResult& result) {
  if (result.status == WriteStatus::Declined)
    return Fail(state.diagnostics, MessageId::WriteDeclined,
                MessageText(settings.language, MessageId::WriteDeclined));
  Fail(state.diagnostics, WithReason(console, result.message, result.reason));
}

// The echo, the conversion, the summary and, when asked, the check. Returns
// the layout length, or 0 with the failure reported.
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
  PrintSpriteSummary(console, settings, state);
  if (!MakeMetatiles(console, settings, state, length)) return 0;
  // Compressed before anything is written: data the codec refuses stops the
  // run with every file as it was.
  const WriteResult packed = PackOutputs(console, settings, state, length);
  if (packed.status != WriteStatus::Written) {
    ReportUnwritten(console, settings, state, packed);
    return 0;
  }
  PrintPackedSummary(console, settings, state);
  // Indices of 1024 and more spill into the flip and bank bits of a 16-bit
  // entry; the bytes stay as they are, but the map is not what it seems.
  const bool spilled =
      settings.spriteWidth == 0 && settings.layoutWide && state.maxCellIndex >= 1024;
  if (spilled)
    WarnNow(console, settings.logEnabled, state.diagnostics, MessageId::IndexPast1023,
            FormatMessageText(language, MessageId::IndexPast1023, state.maxCellIndex));
  // A caller's standing check leaves out layouts the run has just warned do
  // not draw back; --verify asked for by hand fails them too.
  const bool check = settings.verify || (options.verifyAlways && !spilled);
  if (check && settings.spriteWidth > 0 && !VerifySprites(settings, state)) {
    options.verifyFailed = true;
    return 0;
  }
  if (check && settings.spriteWidth == 0 && !VerifyLayout(settings, state, length, options))
    return 0;
  // A reduced run draws back the reduced picture, not the file's colours.
  if (settings.verify)
    LogMessage(console, settings.logEnabled,
               MessageText(language, state.reduction.reduced ? MessageId::VerifyPassedReduced
                                                             : MessageId::VerifyPassed));
  return length;
}

// Options given that this run has no use for, so a mistyped line does not
// pass for one that did what it says.
void WarnIdleOptions(Console& console, const Settings& settings, RunState& state) {
  const Language language = settings.language;
  const auto warn = [&](MessageId id, std::string text) {
    WarnNow(console, settings.logEnabled, state.diagnostics, id, std::move(text));
  };
  if (!settings.renderOutputPath.empty())
    warn(MessageId::IdleWithoutRender,
         FormatMessageText(language, MessageId::IdleWithoutRender, "-o"));
  if (settings.renderMapWidth != 0)
    warn(MessageId::IdleWithoutRender,
         FormatMessageText(language, MessageId::IdleWithoutRender, "--map"));
  if (settings.spriteWidth == 0 && settings.pivotGiven)
    warn(MessageId::IdleWithoutSprites,
         FormatMessageText(language, MessageId::IdleWithoutSprites, "--pivot"));
  if (settings.spriteWidth == 0 && settings.keepEmpty)
    warn(MessageId::IdleWithoutSprites,
         FormatMessageText(language, MessageId::IdleWithoutSprites, "--keep-empty"));
  if (!settings.symbol.empty() && !settings.writeCSource && !settings.writeAsmSource)
    warn(MessageId::IdleSymbol, MessageText(language, MessageId::IdleSymbol));
  // Banks are built only for a picture read by its colours into 4-bit cells.
  if (settings.maxBanksGiven && (!state.readByColours || settings.depth == 8))
    warn(MessageId::IdleMaxBanks, MessageText(language, MessageId::IdleMaxBanks));
  if (settings.quantize && !state.readByColours)
    warn(MessageId::IdleQuantize, MessageText(language, MessageId::IdleQuantize));
  if (settings.ditherGiven && !settings.quantize)
    warn(MessageId::IdleDither, MessageText(language, MessageId::IdleDither));
}

// --recover: the folder's interrupted commits settled, its leftovers removed.
RunOutcome Recover(Console& console, const Settings& settings, RunState& state) {
  const Language language = settings.language;
  const std::string& folder = settings.recoverFolder;
  if (!IsFolderAt(folder)) {
    Fail(state.diagnostics, MessageId::RecoverNoFolder,
         FormatMessageText(language, MessageId::RecoverNoFolder, folder.c_str()));
    return RunOutcome::Failed;
  }
  const RecoveryReport report = RecoverFolder(folder);
  LogMessage(console, settings.logEnabled,
             FormatMessageText(language, MessageId::RecoverDone, folder.c_str(), report.finished,
                               report.undone, report.removed));
  if (report.unsettled == 0) return RunOutcome::Succeeded;
  Fail(state.diagnostics, MessageId::RecoverUnsettled,
       FormatMessageText(language, MessageId::RecoverUnsettled, folder.c_str(), report.unsettled));
  return RunOutcome::Failed;
}

// Setup, conversion and outputs; a failure is left reported for the end of
// the run.
RunOutcome ConvertAndWrite(Console& console, Settings& settings, RunState& state,
                           RunOptions& options) {
  if (!settings.recoverFolder.empty()) return Recover(console, settings, state);
  if (settings.render)
    return RunRender(console, settings, state) ? RunOutcome::Succeeded : RunOutcome::Failed;
  if (!settings.inputPaths.empty()) {
    if (!RunSeveralPictures(console, settings, state, options.verifyAlways, options.faults))
      return RunOutcome::Failed;
    PrintClosingLine(console, settings.logEnabled,
                     MessageText(settings.language, MessageId::Success));
    return RunOutcome::Succeeded;
  }
  if (!RunSetup(settings, state)) return RunOutcome::Failed;
  console.textToError = console.textToError || !state.standardOutputFile.empty();
  // Setup's warnings about the picture come before the echo.
  ShowDiagnostics(console, settings.logEnabled, state.diagnostics);
  WarnIdleOptions(console, settings, state);
  const int32_t length = ConvertAndReport(console, settings, state, options);
  if (length <= 0) return RunOutcome::Failed;
  const WriteResult result = WriteOutputs(console, settings, state, length, options.faults);
  if (result.status != WriteStatus::Written) {
    ReportUnwritten(console, settings, state, result);
    return RunOutcome::Failed;
  }
  if (settings.dryRun)
    LogMessage(console, settings.logEnabled, MessageText(settings.language, MessageId::DryRunDone));
  PrintClosingLine(console, settings.logEnabled,
                   MessageText(settings.language, MessageId::Success));
  return RunOutcome::Succeeded;
}

// The end of every run that got past the command line's usage text: what
// was reported and not yet shown (the failure, its detail), then the files
// and locks let go.
int EndRun(Console& console, const Settings& settings, RunState& state, RunOutcome outcome) {
  ShowDiagnostics(console, settings.logEnabled, state.diagnostics);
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

// A malformed POSIX line, refused as other tools refuse a usage error.
int RefuseLine(Console& console, RunState& state, std::initializer_list<MessageId> ids) {
  for (const MessageId id : ids) Fail(state.diagnostics, id, MessageText(console.language, id));
  ShowDiagnostics(console, true, state.diagnostics);
  return kUsageStatus;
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
  const std::string version = ProgramVersion();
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
      if (console.separateDiagnostics) return RefuseLine(console, state, {MessageId::SeePosixHelp});
      Fail(state.diagnostics, MessageId::Aborted,
           MessageText(Language::Japanese, MessageId::Aborted));
      return EndRun(console, settings, state, RunOutcome::Failed);
    case ParseOutcome::Run:
      break;
  }
  // A POSIX line that names no picture to convert is as malformed as any
  // other; --render reads the files it names instead, --recover a folder.
  if (console.separateDiagnostics && settings.inputPath.empty() && !settings.render &&
      settings.recoverFolder.empty())
    return RefuseLine(console, state, {MessageId::NoInputGiven, MessageId::SeePosixHelp});
  console.language = settings.language;
  return EndRun(console, settings, state, ConvertAndWrite(console, settings, state, options));
}
