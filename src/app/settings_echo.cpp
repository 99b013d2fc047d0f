/*
 * Logs the chosen settings piece by piece, as labels, names and values in the user's language.
 * PrintSettings sets the order: the input, the cell banks, each output row through the echo
 * function its table entry points to, then the source element width. The row functions share one
 * signature for that reason, and find their file name through the row's pointer to a settings
 * member. The picture must be loaded and the cell table prepared beforehand, because sizes, bank
 * counts and cell counts come from the run state.
 */
#include "app/settings_echo.h"

#include <string>

#include "core/messages.h"
#include "output/format_text.h"

namespace {

void EchoInput(Console& console, const Settings& settings, const RunState& state) {
  const bool log = settings.logEnabled;
  LogMessage(console, log, MessageText(settings.language, MessageId::EchoInputLabel));
  LogMessage(console, log, settings.inputPath);
  // A picture read by its colours has no colour count of its own to show.
  if (state.readByColours) {
    LogMessage(console, log,
               FormatMessageText(settings.language, MessageId::EchoInputByColour,
                                 state.picture.width, state.picture.height));
    return;
  }
  // A depth of 4 gives 16 colours and 8 gives 256. A 32-bit picture has no palette size, so 0 is
  // passed instead.
  const long long colours = state.picture.bits < 32 ? 1LL << state.picture.bits : 0;
  LogMessage(console, log,
             FormatMessageText(settings.language, MessageId::EchoInputSize, state.picture.width,
                               state.picture.height, colours));
}

// Only per-cell banks have a line: every other run echoes as it always has.
// The banks are the picture's own colours' high 4 bits, or those built from
// the colours of a picture read by them.
void EchoCellBanks(Console& console, const Settings& settings, const RunState& state) {
  if (!settings.bankOfEachCell) return;
  LogMessage(console, settings.logEnabled,
             state.builtBanks > 0 ? FormatMessageText(settings.language,
                                                      MessageId::IndexedBanksEcho, state.builtBanks)
                                  : MessageText(settings.language, MessageId::CellBanksEcho));
}

void EchoSourceBits(Console& console, const Settings& settings) {
  for (const OutputRow& row : OutputRows()) {
    // The element width is one setting for all sources, so the first enabled source row prints it
    // and the loop ends; with no source written, nothing is printed.
    if (row.sourceText && OutputEnabled(row, settings)) {
      LogMessage(
          console, settings.logEnabled,
          FormatMessageText(settings.language, MessageId::EchoSourceBits, settings.sourceBits));
      return;
    }
  }
}

}  // namespace

void EchoCellFile(const OutputRow& row, Console& console, const Settings& settings,
                  const RunState& state) {
  const bool log = settings.logEnabled;
  // Only a new table uses the row's own label; the other two modes replace it with one that tells
  // how the existing file is used.
  switch (settings.cellMode) {
    case CellMode::New:
      LogMessage(console, log, MessageText(settings.language, *row.echoLabel));
      break;
    case CellMode::Reference:
      LogMessage(console, log, MessageText(settings.language, MessageId::EchoReferenceLabel));
      break;
    case CellMode::Append:
      LogMessage(console, log, MessageText(settings.language, MessageId::EchoAppendLabel));
      break;
  }
  LogMessage(console, log, settings.*row.path);
  // A new table has no earlier cells worth counting. For the other modes the count was set when
  // the file was loaded, whole cells only: 100 bytes at 32 a cell count as 3.
  if (settings.cellMode != CellMode::New)
    LogMessage(console, log,
               FormatMessageText(settings.language, MessageId::EchoCellCount, state.cellCount));
  LogMessage(console, log, "\n");
}

void EchoLayout(const OutputRow& row, Console& console, const Settings& settings, const RunState&) {
  // Either output is enough to show the entry. The name printed is this row's path even when only
  // the layout source is written.
  if (!settings.writeLayout && !settings.writeLayoutSource) return;
  const bool log = settings.logEnabled;
  LogMessage(console, log, MessageText(settings.language, *row.echoLabel));
  LogMessage(console, log, settings.*row.path);
  const Language language = settings.language;
  LogMessage(console, log,
             MessageText(language, settings.layoutWide ? MessageId::EchoWideEntries
                                                       : MessageId::EchoNarrowEntries));
  if (settings.layoutHeader) LogMessage(console, log, MessageText(language, MessageId::EchoHeader));
  LogMessage(console, log,
             FormatMessageText(language, MessageId::EchoCellSize, settings.cellWidth,
                               settings.cellHeight));
  // The option checks have already raised a group smaller than a cell to the cell's size, so this
  // can differ from what was typed.
  LogMessage(console, log,
             FormatMessageText(language, MessageId::EchoGroupSize, settings.groupWidth,
                               settings.groupHeight));
  if (settings.blankFirstCell)
    LogMessage(console, log, MessageText(language, MessageId::EchoBlankFirst));
  LogMessage(console, log, "\n");
}

void EchoPalette(const OutputRow& row, Console& console, const Settings& settings,
                 const RunState&) {
  const std::string& path = settings.*row.path;
  // The name alone decides here, not whether the palette is written, so a path that is set shows
  // up either way.
  if (path.empty()) return;
  const bool log = settings.logEnabled;
  LogMessage(console, log, MessageText(settings.language, *row.echoLabel));
  LogMessage(console, log, path);
  if (settings.paletteZeroBlack)
    LogMessage(console, log, MessageText(settings.language, MessageId::EchoBlackZero));
  LogMessage(console, log, "\n");
}

void EchoSource(const OutputRow& row, Console& console, const Settings& settings, const RunState&) {
  // Unlike the palette, a source with a name set stays out of the echo unless it is enabled.
  if (!OutputEnabled(row, settings)) return;
  const bool log = settings.logEnabled;
  LogMessage(console, log, MessageText(settings.language, *row.echoLabel));
  LogMessage(console, log, settings.*row.path);
  LogMessage(console, log, "\n");
}

void PrintSettings(Console& console, const Settings& settings, const RunState& state) {
  EchoInput(console, settings, state);
  EchoCellBanks(console, settings, state);
  // Rows without an echo function print nothing, so the null test must come before the call
  // through the pointer.
  for (const OutputRow* row : OutputRowsInReadingOrder())
    if (row->echo != nullptr) row->echo(*row, console, settings, state);
  EchoSourceBits(console, settings);
}
