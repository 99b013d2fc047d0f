#include "app/several_pictures.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/output_table.h"
#include "app/setup.h"
#include "app/verify_report.h"
#include "cells/build_layout.h"
#include "cells/cell_index.h"
#include "cells/picture_indexing.h"
#include "cells/verify_layout.h"
#include "core/diagnostics.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "output/file_access.h"
#include "output/format_text.h"
#include "output/worker_tasks.h"

namespace {

// One picture of the run while it is read: settings of its own (its input,
// region and default names) and a state of its own, so workers share nothing.
struct PictureWork {
  Settings settings;
  RunState state;
  PictureColourSets colours;
  int64_t positions = 0;
};

// work(i) for every i below count, on up to `jobs` threads (this one among
// them); each i once. A worker that throws is the caller's bug, so none does.
void ForEachPicture(size_t count, int32_t jobs, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  const size_t threads = std::min<size_t>(count, static_cast<size_t>(std::max(1, jobs)));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
}

int32_t WorkersOf(const Settings& settings) { return WorkersFor(settings.jobs); }

bool Refuse(RunState& state, std::string text) {
  Fail(state.diagnostics, std::move(text));
  return false;
}

std::string InPicture(const Settings& settings, const std::string& text) {
  return FormatMessageText(settings.language, MessageId::InPicture, settings.inputPath.c_str(),
                           text.c_str());
}

// A picture's own reports into the run's, in picture order, each naming it;
// false when the picture failed.
bool TakeReports(RunState& state, PictureWork& work) {
  for (const Diagnostic& report : work.state.diagnostics.reports) {
    Diagnostic named = report;
    named.text = InPicture(work.settings, report.text);
    state.diagnostics.reports.push_back(std::move(named));
  }
  work.state.diagnostics = {};
  return !Failed(state.diagnostics);
}

// Each picture's colours, cell by cell; the pixels let go after.
void CollectColours(PictureWork& work, const IndexingRequest& shared) {
  Settings& s = work.settings;
  if (!LoadPictureOfRun(s, work.state)) return;
  IndexingRequest request = MakeIndexingRequest(s);
  request.paletteGiven = shared.paletteGiven;
  request.strict = shared.strict;
  std::string refusal;
  try {
    if (!CollectPictureColours(work.state.picture, request, s.language, work.colours, refusal))
      Refuse(work.state, refusal);
  } catch (const std::bad_alloc&) {
    Refuse(work.state,
           FormatText(MessageText(s.language, MessageId::AnyTooLarge), s.inputPath.c_str(),
                      static_cast<long long>(work.state.picture.width),
                      static_cast<long long>(work.state.picture.height)));
  }
  if (InputBytesLost(work.state.picture.owner))
    Refuse(work.state, InputReadFailure(s.inputPath, s.language));
  work.positions = RegionPositions(s);
  work.state.picture = {};
}

// The picture read again and drawn in the shared palette, its layout made room for.
void DrawPicture(PictureWork& work, const IndexingRequest& shared, const SharedPalette& palette,
                 size_t which) {
  Settings& s = work.settings;
  if (!LoadPictureOfRun(s, work.state)) return;
  IndexingRequest request = MakeIndexingRequest(s);
  request.depth = shared.depth;
  IndexingResult indexed;
  try {
    DrawInSharedPalette(work.state.picture, request, palette, which, indexed);
  } catch (const std::bad_alloc&) {
    Refuse(work.state,
           FormatText(MessageText(s.language, MessageId::AnyTooLarge), s.inputPath.c_str(),
                      static_cast<long long>(work.state.picture.width),
                      static_cast<long long>(work.state.picture.height)));
    return;
  }
  if (InputBytesLost(work.state.picture.owner)) {
    Refuse(work.state, InputReadFailure(s.inputPath, s.language));
    return;
  }
  if (!TakeIndexedPicture(s, work.state, std::move(indexed))) return;
  if (!SetCellGeometry(s, work.state)) return;
  ReserveLayout(s, work.state);
}

// A per-picture output cannot take one name for several layouts.
bool CheckNamedOutputs(const Settings& settings, RunState& state) {
  for (const OutputRow& row : OutputRows()) {
    if (!row.eachPicture || row.path == nullptr || !OutputEnabled(row, settings)) continue;
    if ((settings.*row.path).empty()) continue;
    return Refuse(state, FormatMessageText(settings.language, MessageId::OneNameSeveralPictures,
                                           std::string(row.option).c_str()));
  }
  if (settings.saveIndexed)
    return Refuse(state, MessageText(settings.language, MessageId::SaveIndexedOnePicture));
  return true;
}

// The run's pictures, each with the first's options and its own input.
bool PrepareSeveral(Settings& settings, RunState& state, std::vector<PictureWork>& works) {
  if (!CheckNamedOutputs(settings, state)) return false;
  std::vector<Settings> pictures;
  for (const std::string& path : settings.inputPaths) {
    pictures.push_back(settings);
    pictures.back().inputPath = path;
  }
  if (!PrepareRun(pictures, state)) return false;
  settings = pictures.front();
  works.resize(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) works[i].settings = std::move(pictures[i]);
  return true;
}

// The colours of every picture and the one palette made for them.
bool PlanPalette(const Settings& settings, RunState& state, std::vector<PictureWork>& works,
                 IndexingRequest& request, SharedPalette& palette) {
  request = MakeIndexingRequest(settings);
  if (!ReadGivenPalette(settings, state, request)) return false;
  ForEachPicture(works.size(), WorkersOf(settings),
                 [&](size_t i) { CollectColours(works[i], request); });
  std::vector<PictureColourSets> colours;
  for (PictureWork& work : works) {
    if (!TakeReports(state, work)) return false;
    state.filesRead.push_back(work.settings.inputPath);
    colours.push_back(std::move(work.colours));
  }
  std::string refusal;
  if (PlanSharedPalette(colours, request, settings.language, palette, refusal)) return true;
  if (palette.failedPicture >= 0)
    refusal = InPicture(works[static_cast<size_t>(palette.failedPicture)].settings, refusal);
  return Refuse(state, refusal);
}

}  // namespace

namespace {

// What the run carries from one picture's conversion to the next.
struct SharedRun {
  CellIndex index;
  bool tableReady = false;
  int64_t positions = 0;  // of every picture: the room the new cells may take
  int32_t cellsBefore = 0;
};

// The layout drawn back before anything is written; a failure names the
// picture. A mapped input cut short meanwhile read zeros: the read failed.
bool CheckVerified(const Settings& s, RunState& state, int32_t length) {
  const VerifyResult check = VerifyConversion(s, state, length);
  if (InputBytesLost(state.picture.owner))
    return Refuse(state, InputReadFailure(s.inputPath, s.language));
  if (check.matches) return true;
  ReportVerifyFailure(s, state, check);
  Diagnostic& last = state.diagnostics.reports.back();
  last.text = InPicture(s, last.text);
  return false;
}

// The picture's cells into the shared table and its layout, in picture order.
bool ConvertPicture(PictureWork& work, RunState& state, SharedRun& run, bool verify,
                    PictureOutputs& out) {
  const Settings& s = work.settings;
  if (!run.tableReady) {
    // A picture is verified against the table so far, which may not hold N yet.
    if (s.blankCells && s.blankCell > 0 && s.cellMode == CellMode::New)
      return Refuse(state, MessageText(s.language, MessageId::BlankSeveralPictures));
    state.cellBytes = work.state.cellBytes;
    state.cellRowBytes = work.state.cellRowBytes;
    state.picture = work.state.picture;
    if (!PrepareCellTable(s, state, run.positions)) return false;
    run.tableReady = true;
  }
  state.builtBanks = work.state.builtBanks;
  state.readByColours = true;
  std::swap(state.picture, work.state.picture);
  std::swap(state.layout, work.state.layout);
  run.cellsBefore = state.cellCount;
  const LayoutResult built = BuildLayout(s, state, run.index);
  if (built.outcome == LayoutOutcome::Failed)
    return Refuse(state, InPicture(s, MessageText(s.language, MessageId::ConvertOutOfMemory)));
  if (built.outcome != LayoutOutcome::Built) {
    Diagnostic& last = state.diagnostics.reports.back();
    last.text = InPicture(s, last.text);
    return false;
  }
  if (!s.layoutWide && state.cellCount > 255)
    return Refuse(state, FormatMessageText(s.language, MessageId::TooManyCells, state.cellCount));
  if (verify && !CheckVerified(s, state, built.length)) return false;
  out.layoutLength = built.length;
  out.maxCellIndex = state.maxCellIndex;
  std::swap(state.layout, out.layout);
  out.picture = state.picture;
  // Only the palette and the size are read from here on.
  out.picture.top = nullptr;
  out.picture.owner = nullptr;
  state.picture = {};
  return true;
}

void PrintPictureLine(Console& console, const PictureWork& work, const RunState& state,
                      int32_t cellsBefore) {
  const Settings& s = work.settings;
  LogMessage(console, s.logEnabled,
             FormatMessageText(s.language, MessageId::PictureSummary, s.inputPath.c_str(),
                               state.cellCount - cellsBefore,
                               static_cast<int>(CeilDiv(s.regionWidth, s.cellWidth)),
                               static_cast<int>(CeilDiv(s.regionHeight, s.cellHeight))));
}

// Pictures read and drawn `jobs` at a time, each batch converted in order;
// never more than `jobs` pictures in memory at once.
bool ConvertAll(Console& console, std::vector<PictureWork>& works, RunState& state,
                const IndexingRequest& request, const SharedPalette& palette, bool verify,
                std::vector<PictureOutputs>& outputs) {
  SharedRun run;
  for (const PictureWork& work : works) run.positions += work.positions;
  const auto jobs = static_cast<size_t>(WorkersOf(works.front().settings));
  outputs.resize(works.size());
  for (size_t first = 0; first < works.size(); first += jobs) {
    const size_t count = std::min(jobs, works.size() - first);
    ForEachPicture(count, static_cast<int32_t>(jobs),
                   [&](size_t i) { DrawPicture(works[first + i], request, palette, first + i); });
    for (size_t i = first; i < first + count; ++i) {
      if (!TakeReports(state, works[i])) return false;
      if (!ConvertPicture(works[i], state, run, verify, outputs[i])) return false;
      PrintPictureLine(console, works[i], state, run.cellsBefore);
      works[i].state = {};
    }
  }
  return true;
}

}  // namespace

bool RunSeveralPictures(Console& console, Settings& settings, RunState& state, bool verifyAlways,
                        CommitFaults* faults) {
  std::vector<PictureWork> works;
  if (!PrepareSeveral(settings, state, works)) return false;
  IndexingRequest request;
  SharedPalette palette;
  if (!PlanPalette(settings, state, works, request, palette)) return false;
  ShowDiagnostics(console, settings.logEnabled, state.diagnostics);
  std::vector<PictureOutputs> outputs;
  if (!ConvertAll(console, works, state, request, palette, settings.verify || verifyAlways,
                  outputs))
    return false;
  LogMessage(console, settings.logEnabled,
             FormatMessageText(settings.language, MessageId::RunTotals, state.cellCount,
                               palette.banksUsed, palette.lowerBound));
  std::vector<Settings> pictures;
  for (PictureWork& work : works) pictures.push_back(std::move(work.settings));
  settings = pictures.front();
  state.picture = outputs.front().picture;
  const WriteResult result = WriteOutputsOfPictures(console, pictures, state, outputs, faults);
  if (result.status == WriteStatus::Written) return true;
  if (result.status == WriteStatus::Declined)
    return Refuse(state, MessageText(settings.language, MessageId::WriteDeclined));
  return Refuse(state, WithSystemReason(result.message, result.reason));
}
