// Drawing a 4096 x 4096 map back from its cell table and layout, beside the
// conversion that made them, on the same picture: A (4096 distinct 8-bit
// cells, most positions repeats, many flipped) and B at 4096 (4-bit, every
// cell new); A's drawing encoded as a BMP and as a PNG, and drawn straight
// into a BMP's rows as the render command does.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "bench_inputs.h"
#include "bitmap/picture_writer.h"
#include "cells/build_layout.h"
#include "cells/layout_reference.h"
#include "cells/render_layout.h"

namespace {

// A converted picture: the settings and the state BuildLayout left.
struct Converted {
  Settings settings;
  RunState prepared;  // before the conversion
  RunState done;      // after it
  int32_t length = 0;
};

Converted ConvertOnce(const std::vector<uint8_t>& image) {
  Converted c;
  c.settings.flipMode = FlipMode::Both;
  PrepareRun(c.settings, c.prepared, image);
  c.done = c.prepared;
  c.length = BuildLayout(c.settings, c.done).length;
  return c;
}

const Converted& Input(char which) {
  static const Converted a = ConvertOnce(MakeInputA(4096));
  static const Converted b = ConvertOnce(MakeInputB(4096));
  return which == 'A' ? a : b;
}

// What a drawing of a converted picture reads.
struct DrawInputs {
  std::span<const uint8_t> cells;
  std::span<const uint8_t> layout;
  RenderGeometry geometry;
};

DrawInputs DrawInputsOf(const Converted& c) {
  return DrawInputs{
      std::span(c.done.cellTable)
          .first(static_cast<size_t>(c.done.cellCount) * static_cast<size_t>(c.done.cellBytes)),
      std::span(c.done.layout).first(static_cast<size_t>(c.length)),
      MakeRenderGeometry(c.settings, c.done)};
}

void Render(benchmark::State& bench, char which) {
  const Converted& c = Input(which);
  if (c.length <= 0) bench.SkipWithError("conversion failed");
  const DrawInputs in = DrawInputsOf(c);
  for (auto _ : bench) {
    const RenderResult r = RenderLayout(in.cells, in.layout, in.geometry);
    if (r.failure != RenderFailure::None || r.missingCells != 0) bench.SkipWithError("render");
    benchmark::DoNotOptimize(r.pixels.data());
  }
  bench.counters["cells"] = c.done.cellCount;
}

// The drawing encoded as the render command writes it, in memory (no disk);
// a PNG on `threads` workers.
void RenderAndEncode(benchmark::State& bench, char which, bool png, int32_t threads = 1) {
  const DrawInputs in = DrawInputsOf(Input(which));
  const RenderResult r = RenderLayout(in.cells, in.layout, in.geometry);
  const std::vector<PaletteEntry> colours(256);
  const IndexedPicture picture{r.width, r.height, r.pixels, colours};
  std::vector<uint8_t> file;
  for (auto _ : bench) {
    const bool encoded =
        png ? EncodeIndexedPng(picture, threads, file) : EncodeIndexedBmp(picture, file);
    if (!encoded) bench.SkipWithError("encode");
    benchmark::DoNotOptimize(file.data());
  }
  bench.counters["bytes"] = static_cast<double>(file.size());
}

// What the render command does for a BMP: the file laid out and the map
// drawn straight into its rows, a fresh file each run as in a process.
void RenderIntoBmp(benchmark::State& bench, char which) {
  const DrawInputs in = DrawInputsOf(Input(which));
  const std::vector<PaletteEntry> colours(256);
  for (auto _ : bench) {
    RenderResult r;
    BmpCanvas canvas;
    if (CheckRenderSizes(in.layout, in.geometry, r) != RenderFailure::None ||
        !StartIndexedBmp(r.width, r.height, colours, canvas))
      bench.SkipWithError("canvas");
    DrawLayoutInto(in.cells, in.layout, in.geometry, RenderTarget{canvas.topRow, canvas.rowStep},
                   r);
    if (r.missingCells != 0) bench.SkipWithError("render");
    benchmark::DoNotOptimize(canvas.bytes.get());
  }
}

// The conversion of the same picture, each run on freshly prepared buffers (not timed).
void Convert(benchmark::State& bench, char which) {
  const Converted& c = Input(which);
  for (auto _ : bench) {
    bench.PauseTiming();
    RunState state = c.prepared;
    bench.ResumeTiming();
    if (BuildLayout(c.settings, state).outcome != LayoutOutcome::Built)
      bench.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(state.layout.data());
  }
  bench.counters["cells"] = c.done.cellCount;
}

void BM_A_Render(benchmark::State& s) { Render(s, 'A'); }
void BM_A_Convert(benchmark::State& s) { Convert(s, 'A'); }
void BM_A_EncodeBmp(benchmark::State& s) { RenderAndEncode(s, 'A', false); }
void BM_A_RenderIntoBmp(benchmark::State& s) { RenderIntoBmp(s, 'A'); }
void BM_A_EncodePng(benchmark::State& s) { RenderAndEncode(s, 'A', true); }
void BM_A_EncodePng4(benchmark::State& s) { RenderAndEncode(s, 'A', true, 4); }
void BM_B4096_Render(benchmark::State& s) { Render(s, 'B'); }
void BM_B4096_Convert(benchmark::State& s) { Convert(s, 'B'); }

}  // namespace

BENCHMARK(BM_A_Render)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_A_Convert)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_A_EncodeBmp)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_A_RenderIntoBmp)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_A_EncodePng)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_A_EncodePng4)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_B4096_Render)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_B4096_Convert)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
