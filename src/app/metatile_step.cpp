/*
 * Turns the finished layout into the tables of blocks that the block outputs later write. The
 * layout is clamped, cut into blocks, packed into two byte tables and counted in the run state. A
 * failure travels as a value in MetatileResult, running out of memory included, so one place after
 * the try block turns it into a message. The counts and the map size reach the state only on
 * success.
 */
#include "app/metatile_step.h"

#include <algorithm>
#include <new>
#include <span>

#include "cells/metatiles.h"
#include "cells/render_layout.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "output/metatile_files.h"

namespace {

void ReportMetatileFailure(const Settings& settings, RunState& state, const RenderGeometry& map,
                           const MetatileResult& result) {
  const Language language = settings.language;
  const int32_t w = settings.metatileWidth;
  const int32_t h = settings.metatileHeight;
  switch (result.failure) {
    case MetatileFailure::TooManyBlocks:
      return Fail(state.diagnostics, MessageId::MetatilesTooMany,
                  FormatMessageText(language, MessageId::MetatilesTooMany,
                                    static_cast<long long>(result.distinctBlocks), w, h));
    case MetatileFailure::OutOfMemory:
      return Fail(state.diagnostics, MessageId::MetatilesOutOfMemory,
                  MessageText(language, MessageId::MetatilesOutOfMemory));
    default:
      // A map not of whole blocks; a geometry the conversion made always holds.
      return Fail(state.diagnostics, MessageId::MetatilesNotWhole,
                  FormatMessageText(language, MessageId::MetatilesNotWhole, map.mapWidth,
                                    map.mapHeight, w, h));
  }
}

}  // namespace

bool MakeMetatiles(Console& console, const Settings& settings, RunState& state,
                   int32_t layoutLength) {
  // A width of 0 means no --metatiles: the step succeeds and leaves the state untouched.
  if (settings.metatileWidth <= 0) return true;
  const RenderGeometry geometry = MakeRenderGeometry(settings, state);
  // Clamped at both ends, so the span never leaves the vector: a negative length counts as 0, and
  // 2048 asked of a layout of 1800 bytes gives 1800.
  const size_t length =
      std::min(static_cast<size_t>(std::max(0, layoutLength)), state.layout.size());
  MetatileResult result;
  try {
    result = BuildMetatiles(std::span<const uint8_t>(state.layout.data(), length), geometry,
                            settings.metatileWidth, settings.metatileHeight);
    // Packing allocates as well, so it belongs inside the try. If only the second table runs out
    // of memory, blockTable is already filled, so the tables count only after a true return.
    if (result.failure == MetatileFailure::None) {
      state.blockTable = PackBlockTable(result.set);
      state.blockMap = PackBlockMap(result.set);
    }
  } catch (const std::bad_alloc&) {
    result.failure = MetatileFailure::OutOfMemory;
  }
  if (result.failure != MetatileFailure::None) {
    ReportMetatileFailure(settings, state, geometry, result);
    return false;
  }
  state.blockCount = MetatileCount(result.set);
  state.blockMapWidth = result.set.mapWidth;
  state.blockMapHeight = result.set.mapHeight;
  LogMessage(console, settings.logEnabled,
             FormatMessageText(settings.language, MessageId::MetatilesMade,
                               static_cast<long long>(state.blockCount), settings.metatileWidth,
                               settings.metatileHeight, state.blockMapWidth, state.blockMapHeight));
  return true;
}
