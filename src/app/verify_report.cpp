/*
 * Turns a failed layout check into one reported message. ReportVerifyFailure tests the causes in
 * order: a cell the entries cannot name, then a layout that could not be drawn, then a differing
 * pixel.
 */
#include "app/verify_report.h"

#include "core/diagnostics.h"
#include "core/messages.h"
#include "output/format_text.h"

namespace {

// Why a layout could not be drawn back, in words.
MessageId DrawFailureCause(RenderFailure failure) {
  switch (failure) {
    case RenderFailure::BadGeometry:
      return MessageId::VerifyCauseGeometry;
    case RenderFailure::PictureTooLarge:
      return MessageId::VerifyCauseTooLarge;
    case RenderFailure::LayoutTooShort:
      return MessageId::VerifyCauseLayoutShort;
    // None is here only to complete the switch; the caller has ruled it out.
    case RenderFailure::OutOfMemory:
    case RenderFailure::None:
      break;
  }
  return MessageId::VerifyCauseOutOfMemory;
}

}  // namespace

void ReportVerifyFailure(const Settings& settings, RunState& state, const VerifyResult& check) {
  const Language language = settings.language;
  Diagnostics& diagnostics = state.diagnostics;
  // A negative value means no such cell; 0 is a real index and is reported. The return below keeps
  // this to a single message.
  if (check.cellPastEntries >= 0) {
    const auto held = static_cast<long long>(check.cellsHeld);
    // With an offset, entry values no longer equal cell indices, so the other message also gives
    // the offset and the highest index.
    if (settings.layoutOffset == 0)
      Fail(diagnostics, MessageId::VerifyEntryCannotHold,
           FormatMessageText(language, MessageId::VerifyEntryCannotHold, check.cellPastEntries,
                             state.cellCount, held));
    else
      Fail(
          diagnostics, MessageId::VerifyEntryCannotHoldOffset,
          FormatMessageText(language, MessageId::VerifyEntryCannotHoldOffset, check.cellPastEntries,
                            state.maxCellIndex, state.cellCount, settings.layoutOffset, held));
    return;
  }
  // The pixel position and values are used only when drawing succeeded.
  if (check.failure != RenderFailure::None)
    Fail(diagnostics, MessageId::VerifyCannotDraw,
         FormatMessageText(language, MessageId::VerifyCannotDraw,
                           MessageText(language, DrawFailureCause(check.failure))));
  else
    Fail(diagnostics, MessageId::VerifyMismatch,
         FormatMessageText(language, MessageId::VerifyMismatch, check.x, check.y, check.expected,
                           check.drawn));
}
