#include "app/run.h"

#include <cstdint>
#include <functional>

#include "app/command_line.h"
#include "app/posix_command_line.h"
#include "core/records.h"
#include "app/setup.h"
#include "bitmap/bitmap_writer.h"
#include "cells/build_layout.h"
#include "output/console.h"
#include "output/file_access.h"
#include "output/format_text.h"
#include "output/palette_output.h"
#include "output/reports.h"
#include "output/source_writer.h"

namespace {

constexpr const char* kProgramName = "quarvel";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 4;
constexpr const char* kVersionSuffix = "a";

constexpr const char* kSuccess = "正常に終了しました。\n";
constexpr const char* kDeclined = "書き込みを中止しました。\n";

// One output of the sequence: runs when enabled; false ends the sequence, with
// the reason in runMessage.
struct OutputStep {
  bool enabled;
  std::function<bool()> write;
};

// A writer's result as the sequence sees it: -3 is a declined overwrite, any
// other negative value the step's own failure.
bool Accept(RunState& state, int32_t result, const std::string& failure) {
  if (result >= 0) return true;
  state.runMessage = result == -3 ? kDeclined : failure;
  return false;
}

// Conversion steps 1-4: the echo, the conversion, the 8-bit limits and the
// summary. Returns the layout length, or 0 with runMessage set.
int32_t Convert(Console& console, const Settings& settings, RunState& state) {
  PrintSettings(console, settings, state);
  LogMessage(console, settings.logEnabled, "\nセル分割実行開始…");
  const int32_t length = BuildLayout(settings, state);
  if (length <= 0) {
    state.runMessage = FormatText("セルデータ生成に失敗しました。(%d)\n", length);
    return 0;
  }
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
  // Indices of 1024 and more spill into the flip and bank bits of a 16-bit
  // entry; the bytes stay as they are, but the map is not what it seems.
  if (settings.layoutWide && state.maxCellIndex >= 1024)
    LogMessage(console, settings.logEnabled,
               FormatText("警告:セル番号と追加値の和が1024以上のエントリがあります。(max=%d)\n",
                          state.maxCellIndex));
  return length;
}

// The outputs, in their fixed order; the first failure or decline ends them.
void WriteOutputs(Console& console, const Settings& settings, RunState& state, int32_t length) {
  const bool ask = settings.confirmOverwrite;
  const int32_t tableLength = state.cellCount * state.cellBytes;
  const OutputStep steps[] = {
      {settings.writeLayout,
       [&] {
         return Accept(
             state, WriteBinaryFile(console, ask, settings.layoutPath, state.layout.data(), length),
             "レイアウトの出力に失敗しました。\n(" + settings.layoutPath + ")");
       }},
      {settings.writeLayoutSource,
       [&] {
         return Accept(
             state,
             WriteSourceFile(console, ask, settings.sourceBits, settings.layoutSourcePath,
                             state.layout.data(), length),
             "レイアウトソースの出力に失敗しました。\n(" + settings.layoutSourcePath + ")");
       }},
      {settings.cellMode != CellMode::Reference,
       [&] {
         const int32_t result =
             WriteBinaryFile(console, ask, settings.cellPath, state.cellTable.data(), tableLength);
         return Accept(state, result,
                       FormatText("セルデータの出力に失敗しました。\n(%d:", result) +
                           settings.cellPath + ")");
       }},
      {settings.cellSheetBitmap,
       [&] {
         LogMessage(
             console, settings.logEnabled,
             FormatText("セルシートのビットマップを作成します(items=%d)｡\n", state.cellCount));
         if (WriteCellSheetBitmap(settings.cellPath, state.cellCount, settings, state) >= 0)
           return true;
         state.runMessage = "セルシートのビットマップ化に失敗しました。\n";
         return false;
       }},
      {settings.writeCellSource,
       [&] {
         return Accept(state,
                       WriteSourceFile(console, ask, settings.sourceBits, settings.cellSourcePath,
                                       state.cellTable.data(), tableLength),
                       "セルソースの出力に失敗しました。\n(" + settings.cellSourcePath + ")");
       }},
      {settings.writePalette || settings.writePaletteSource,
       [&] { return WritePaletteOutputs(console, settings, state); }},
  };
  for (const OutputStep& step : steps) {
    if (step.enabled && !step.write()) return;
  }
  state.runMessage = kSuccess;
}

// The end of every run that got past the command line's usage text.
int EndRun(Console& console, const Settings& settings, RunState& state) {
  if (!state.runMessage.empty()) PrintMessage(console, state.runMessage);
  if (!state.pendingMessage.empty()) LogMessage(console, settings.logEnabled, state.pendingMessage);
  state.image = {};
  state.cellTable = {};
  state.layout = {};
  return state.runMessage == kSuccess ? 0 : 1;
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
      break;
    case ParseOutcome::Run:
      if (RunSetup(settings, state)) {
        const int32_t length = Convert(console, settings, state);
        if (length > 0) WriteOutputs(console, settings, state, length);
      }
      break;
  }
  return EndRun(console, settings, state);
}
