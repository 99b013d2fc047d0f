/*
 * Compares the finished cell table with up to three limits in turn and stops at the first that
 * decides. It reads the counts already in the run state, so it has to run after the conversion has
 * set them. A refusal is recorded in the state's diagnostics.
 */
#include "app/cell_limits.h"

#include <algorithm>
#include <cstdint>

#include "core/diagnostics.h"
#include "core/messages.h"

bool CheckCellLimits(const Settings& settings, RunState& state) {
  const Language language = settings.language;
  // --blank=N on a new table: the blank cell is added once the table holds N.
  if (settings.blankCells && settings.cellMode == CellMode::New &&
      state.cellCount <= settings.blankCell) {
    Fail(state.diagnostics, MessageId::BlankPastTable,
         FormatMessageText(language, MessageId::BlankPastTable, settings.blankCell, state.cellCount,
                           settings.blankCell));
    return false;
  }
  // A positive budget settles the answer either way, so the index field is not checked after it. A
  // table of exactly maxCells passes.
  if (settings.maxCells > 0) {
    if (state.cellCount <= settings.maxCells) return true;
    Fail(state.diagnostics, MessageId::CellBudgetExceeded,
         FormatMessageText(language, MessageId::CellBudgetExceeded, state.cellCount,
                           settings.maxCells));
    return false;
  }
  const int64_t field = settings.layoutWide ? 1024 : 256;
  if (!settings.posixGrammar || state.maxCellIndex < field) return true;
  // Counted as the cells the entries name, from cell 0 to the highest.
  const auto needed = static_cast<int>(int64_t{state.maxCellIndex} - settings.layoutOffset + 1);
  // The highest index includes the offset. With 8-bit entries, offset 100 and highest index 299,
  // needed is 200 and limit 156. An offset beyond the field gives 0 instead of a negative limit.
  const auto limit = static_cast<int>(std::max<int64_t>(0, field - settings.layoutOffset));
  const MessageId id =
      settings.layoutWide ? MessageId::CellsPastEntries16 : MessageId::CellsPastEntries8;
  Fail(state.diagnostics, id, FormatMessageText(language, id, needed, limit, needed));
  return false;
}
