/*
 * Prints the closing report of a run as a chain of LogMessage calls that receive the log switch
 * from the settings. PrintSummary goes from the region and cell size to the active modes, the cell
 * count, the banks, the reduction figures and the layout size, leaving out parts whose setting or
 * state does not apply. Several output lines are assembled from more than one call, so the order
 * of the calls is also the order of the text within a line. PrintPackedSummary works separately on
 * the packed results in the run state.
 */
#include "output/reports.h"

#include <string>

#include "core/messages.h"
#include "output/compress.h"
#include "output/format_text.h"

namespace {

// Rounds up, so a partly covered cell still counts: 20 pixels in cells of 8 give (20 + 7) / 8 = 3.
// A cell size of zero or less yields 0 instead of a division by zero.
int32_t CellsAcross(int32_t pixels, int32_t cellSize) {
  return cellSize > 0 ? (pixels + cellSize - 1) / cellSize : 0;
}

// "(#0 blank mode,No compress mode,VH-flip)", or nothing without either of the
// first two. In Japanese, vertical (upside-down) matching is labelled H-flip
// and horizontal (left-right) V-flip; the English labels say what they mean.
void PrintModeList(Console& console, const Settings& settings) {
  // A flip mode on its own prints nothing, not even the parentheses.
  if (!settings.blankFirstCell && !settings.noMerge) return;
  const bool log = settings.logEnabled;
  const bool flips = settings.flipMode != FlipMode::None;
  const auto label = [&](MessageId id) {
    LogMessage(console, log, MessageText(settings.language, id));
  };
  LogMessage(console, log, "(");
  if (settings.blankFirstCell) {
    label(MessageId::ModeBlankFirst);
    // A comma is written only when another label is sure to follow. Blank mode with a flip gives
    // "(blank,flip)", and with no flip and no merge switch it gives "(blank)". A new mode has to
    // be added to these tests as well as to the labels.
    if (settings.noMerge || flips) LogMessage(console, log, ",");
  }
  if (settings.noMerge) {
    label(MessageId::ModeNoMerge);
    if (flips) LogMessage(console, log, ",");
  }
  switch (settings.flipMode) {
    case FlipMode::Vertical:
      label(MessageId::ModeFlipVertical);
      break;
    case FlipMode::Horizontal:
      label(MessageId::ModeFlipHorizontal);
      break;
    case FlipMode::Both:
      label(MessageId::ModeFlipBoth);
      break;
    case FlipMode::None:
      break;
  }
  LogMessage(console, log, ")");
}

// A reduced picture: how close it is to the one read.
void PrintReductionSummary(Console& console, const Settings& settings, const RunState& state) {
  const ReductionReport& report = state.reduction;
  if (!report.reduced) return;
  const bool log = settings.logEnabled;
  const Language language = settings.language;
  LogMessage(console, log, FormatMessageText(language, MessageId::SummaryPsnr, report.psnr));
  LogMessage(console, log,
             FormatMessageText(language, MessageId::SummaryMeanError, report.meanSquaredError));
  // A negative X marks that there is no worst cell to report, so the line is dropped.
  if (report.worstCellX >= 0)
    LogMessage(console, log,
               FormatMessageText(language, MessageId::SummaryWorstCell, report.worstCellX,
                                 report.worstCellY, report.worstCellError));
}

}  // namespace

void PrintSummary(Console& console, const Settings& settings, const RunState& state,
                  int32_t layoutLength) {
  const bool log = settings.logEnabled;
  // Products in 64 bits: a large table's byte count may pass INT32_MAX.
  const auto cellBytes = static_cast<long long>(state.cellBytes);

  const Language language = settings.language;
  LogMessage(console, log, MessageText(language, MessageId::SummaryDone));
  // The end corner is inclusive: X 8 with width 16 ends at 8 + 16 - 1 = 23. The start is widened
  // before the addition, so the sum cannot overflow 32 bits.
  LogMessage(
      console, log,
      FormatMessageText(language, MessageId::SummaryRegion, settings.regionX, settings.regionY,
                        static_cast<long long>(settings.regionX) + settings.regionWidth - 1,
                        static_cast<long long>(settings.regionY) + settings.regionHeight - 1,
                        settings.regionWidth, settings.regionHeight));
  LogMessage(console, log,
             FormatMessageText(language, MessageId::SummaryCellSize, settings.cellWidth,
                               settings.cellHeight, settings.groupWidth, settings.groupHeight));

  LogMessage(console, log, MessageText(language, MessageId::SummaryCellHeader));
  LogMessage(console, log, MessageText(language, MessageId::SummaryNone));
  PrintModeList(console, settings);
  LogMessage(console, log, "\n");

  // Any mode other than New or Append prints no cell count.
  if (settings.cellMode == CellMode::New) {
    LogMessage(console, log,
               FormatMessageText(language, MessageId::SummaryCells, state.cellCount,
                                 state.cellBytes, state.cellCount, state.cellCount * cellBytes));
  } else if (settings.cellMode == CellMode::Append) {
    LogMessage(console, log, MessageText(language, MessageId::SummaryAddedLabel));
    // Only the growth over the starting count is reported: 120 cells after starting from 100 are
    // 20 added, or 640 bytes at 32 bytes a cell.
    const int32_t added = state.cellCount - state.initialCellCount;
    if (added == 0) {
      LogMessage(console, log, MessageText(language, MessageId::SummaryNoneAdded));
    } else {
      LogMessage(console, log,
                 FormatMessageText(language, MessageId::SummaryAdded, added, added * cellBytes));
    }
  }

  // A picture read by its colours gets banks made for it: how many it took.
  if (settings.bankOfEachCell && state.builtBanks > 0)
    LogMessage(console, log,
               FormatMessageText(language, MessageId::SummaryBanksUsed, state.builtBanks));
  PrintReductionSummary(console, settings, state);

  if (settings.writeLayout || settings.writeLayoutSource) {
    // This line is finished by the pieces below, and the last one carries the line break. With
    // both a wide layout and a header the tail reads "x2)+16)", with neither it reads "))".
    LogMessage(console, log,
               FormatMessageText(language, MessageId::SummaryLayoutSize, layoutLength,
                                 CellsAcross(settings.regionWidth, settings.cellWidth),
                                 CellsAcross(settings.regionHeight, settings.cellHeight)));
    if (settings.layoutWide) LogMessage(console, log, "x2");
    LogMessage(console, log, ")");
    if (settings.layoutHeader) LogMessage(console, log, FormatText("+%d", 16));
    LogMessage(console, log, ")\n");
  }
}

void PrintPackedSummary(Console& console, const Settings& settings, const RunState& state) {
  // Indexed in step with state.packed, so the order here must match the order of the entries
  // there. The texts serve as format strings: every translation must take the name, the auto note
  // and two 64-bit sizes, in that order.
  static constexpr MessageId kLines[kOutputDataCount] = {
      MessageId::PackedCellsLine, MessageId::PackedLayoutLine, MessageId::PackedPaletteLine};
  for (size_t i = 0; i < state.packed.size(); ++i) {
    const PackedData& packed = state.packed[i];
    // The format is optional and is dereferenced just below, so an entry without one must be
    // skipped here.
    if (!packed.ready || !packed.format) continue;
    const std::string name(GetCompressionName(*packed.format));
    const char* chosen =
        packed.autoChosen ? MessageText(settings.language, MessageId::AutoChosen) : "";
    LogMessage(console, settings.logEnabled,
               FormatText(MessageText(settings.language, kLines[i]), name.c_str(), chosen,
                          static_cast<long long>(packed.plainSize),
                          static_cast<long long>(packed.bytes.size())));
  }
}
