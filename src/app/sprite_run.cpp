/*
 * Turns a converted layout and its matched cells into sprite objects, then reports on them and
 * checks them. MakeSpriteObjects reads the layout back into a sheet, builds the objects, tests the
 * resulting table against its limits and only then puts table and cells into the run state.
 * PrintSpriteSummary and VerifySprites work on that state, so they come after it. Refusals go to
 * state.diagnostics, with false as the result.
 */
#include "app/sprite_run.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "cells/cell_format.h"
#include "cells/sprite_objects.h"
#include "cells/verify_sprites.h"
#include "core/bytes.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "output/sprite_tables.h"

namespace {

// A layout entry holds 10 index bits: cells past them cannot be read back.
constexpr int32_t kEntryCells = 1024;

MessageId LimitCause(SpriteTableLimit limit) {
  switch (limit) {
    case SpriteTableLimit::Frames:
      return MessageId::SpriteLimitFrames;
    case SpriteTableLimit::Objects:
      return MessageId::SpriteLimitObjects;
    case SpriteTableLimit::Position:
      return MessageId::SpriteLimitPosition;
    case SpriteTableLimit::Bank:
      return MessageId::SpriteLimitBank;
    // None shares this exit only to complete the switch; MakeSpriteObjects asks for a cause only
    // when a limit was hit.
    case SpriteTableLimit::Tile:
    case SpriteTableLimit::None:
      break;
  }
  return MessageId::SpriteLimitTile;
}

SpriteSheet ReadSheet(const Settings& settings, const RunState& state, int32_t layoutLength) {
  SpriteSheet sheet;
  // The span views state.cellTable in place and stops after cellCount cells, so the sheet must not
  // outlive a replacement of that table.
  sheet.cellTable = std::span<const uint8_t>(
      state.cellTable.data(), static_cast<size_t>(state.cellCount) * state.cellBytes);
  sheet.shape = {8, 8, state.cellRowBytes, state.cellBytes,
                 UsesFourBitCells(state.picture.bits, settings.bankedCells)};
  sheet.frameWidth = settings.spriteWidth / 8;
  sheet.frameHeight = settings.spriteHeight / 8;
  const int32_t first = settings.layoutHeader ? LayoutHeaderBytes : 0;
  // Entries are two bytes each; an odd last byte is dropped, so 7 bytes without a header give the
  // entries at 0, 2 and 4.
  for (int32_t at = first; at + 1 < layoutLength; at += 2)
    sheet.cells.push_back(SpriteCellFromEntry(GetU16LE(state.layout.data() + at)));
  return sheet;
}

SpriteOptions OptionsOf(const Settings& settings) {
  SpriteOptions options;
  options.flipMode = settings.flipMode;
  options.keepEmpty = settings.keepEmpty;
  options.pivotGiven = settings.pivotGiven;
  options.pivotX = settings.pivotX;
  options.pivotY = settings.pivotY;
  options.tileOffset = settings.layoutOffset;
  return options;
}

// Each cell drawn in the bank of the first object that shows it, for the cell sheet.
void NoteObjectBanks(RunState& state, int32_t tileOffset) {
  // -1 marks a cell no object has claimed yet; the cell sheet draws those left over in bank 0.
  state.cellBanks.assign(static_cast<size_t>(state.cellCount), -1);
  const int32_t unit = state.sprites->eightBitCells ? 2 : 1;
  for (const auto& list : state.sprites->lists) {
    for (const SpriteObject& object : list) {
      for (const ObjectShape& shape : kObjectShapes) {
        if (shape.shape != object.shape || shape.size != object.size) continue;
        for (int32_t i = 0; i < shape.width * shape.height; ++i) {
          // Undoes the tile numbering: with offset 4 and 8-bit cells, tile 12 gives (12 - 4) / 2 =
          // cell 4, and i steps through the shape's cells from there. A negative result becomes a
          // huge size_t, which the bounds test below rejects.
          const auto cell = static_cast<size_t>((object.tile - tileOffset) / unit + i);
          if (cell < state.cellBanks.size() && state.cellBanks[cell] < 0)
            state.cellBanks[cell] = static_cast<int8_t>(object.bank);
        }
      }
    }
  }
}

}  // namespace

bool MakeSpriteObjects(const Settings& settings, RunState& state, int32_t layoutLength) {
  const Language language = settings.language;
  // Exactly 1024 cells still pass, as their indices end at 1023.
  if (state.cellCount > kEntryCells) {
    Fail(state.diagnostics, MessageId::SpritesTooManyCells,
         FormatMessageText(language, MessageId::SpritesTooManyCells, state.cellCount));
    return false;
  }
  SpriteObjects objects;
  try {
    // The sheet is a temporary that ends with this statement, before the cell table it views is
    // replaced. Reading it also allocates, so it belongs inside the try.
    objects = BuildSpriteObjects(ReadSheet(settings, state, layoutLength), OptionsOf(settings));
  } catch (const std::bad_alloc&) {
    Fail(state.diagnostics, MessageId::ConvertOutOfMemory,
         MessageText(language, MessageId::ConvertOutOfMemory));
    return false;
  }
  // Checked while the objects are still local, so a refusal leaves the old cell table and count in
  // the state.
  const SpriteTableCheck check = CheckSpriteTable(objects.table);
  if (check.limit != SpriteTableLimit::None) {
    Fail(state.diagnostics, MessageId::SpriteTableFull,
         FormatMessageText(language, MessageId::SpriteTableFull,
                           MessageText(language, LimitCause(check.limit)),
                           static_cast<long long>(check.value)));
    return false;
  }
  // Table, count and highest index change together, since later code sizes its reads by them;
  // NoteObjectBanks needs the new count and state.sprites already in place.
  state.cellTable = std::move(objects.cells);
  state.cellCount = objects.cellCount;
  state.maxCellIndex = objects.cellCount > 0 ? objects.cellCount - 1 : 0;
  state.sprites = std::move(objects.table);
  if (state.picture.bits == 8 || settings.bankedCells)
    NoteObjectBanks(state, settings.layoutOffset);
  return true;
}

void PrintSpriteSummary(Console& console, const Settings& settings, const RunState& state) {
  if (!state.sprites) return;
  const SpriteTable& table = *state.sprites;
  long long objects = 0;
  // Each list is counted once, however many frames share it.
  for (const auto& list : table.lists) objects += static_cast<long long>(list.size());
  LogMessage(console, settings.logEnabled,
             FormatMessageText(settings.language, MessageId::SpriteSummary,
                               static_cast<int>(table.frameList.size()),
                               static_cast<int>(table.lists.size()), objects, state.cellCount));
}

bool VerifySprites(const Settings& settings, RunState& state) {
  const SpriteVerifyResult check = VerifySpriteRun(settings, state);
  if (check.matches) return true;
  const Language language = settings.language;
  // Tested before the mismatch report, whose position and colours mean something only once the
  // objects were drawn.
  if (!check.drawn) {
    Fail(state.diagnostics, MessageId::VerifyCannotDraw,
         FormatMessageText(language, MessageId::VerifyCannotDraw,
                           MessageText(language, MessageId::VerifyCauseGeometry)));
    return false;
  }
  Fail(state.diagnostics, MessageId::SpriteVerifyMismatch,
       FormatMessageText(language, MessageId::SpriteVerifyMismatch, check.x, check.y,
                         check.expected, check.found));
  return false;
}
