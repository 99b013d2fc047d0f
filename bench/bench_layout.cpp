// BuildLayout on the benchmark inputs, and the plain linear scan of the test
// code beside it on the inputs where that finishes in reasonable time.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_inputs.h"
#include "cells/build_layout.h"
#include "cells/layout_reference.h"

namespace {

using Conversion = int32_t (*)(const Settings&, RunState&);

const std::vector<uint8_t>& Input(char which) {
  static const std::vector<uint8_t> a = MakeInputA();
  static const std::vector<uint8_t> aHalf = MakeInputA(2048);
  static const std::vector<uint8_t> b = MakeInputB();
  static const std::vector<uint8_t> c = MakeInputC();
  switch (which) {
    case 'A':
      return a;
    case 'a':
      return aHalf;
    case 'B':
      return b;
    default:
      return c;
  }
}

// One conversion per iteration, each on freshly prepared buffers (not timed).
void Convert(benchmark::State& bench, char which, FlipMode flipMode, Conversion convert) {
  Settings settings;
  settings.flipMode = flipMode;
  RunState prepared;
  PrepareRun(settings, prepared, Input(which));
  int32_t cells = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    RunState state = prepared;
    bench.ResumeTiming();
    const int32_t length = convert(settings, state);
    if (length <= 0) bench.SkipWithError("conversion failed");
    cells = state.cellCount;
    benchmark::DoNotOptimize(state.layout.data());
  }
  bench.counters["cells"] = cells;
  bench.counters["pixels"] = static_cast<double>(prepared.imageWidth) * prepared.imageHeight;
}

void BM_B_Hash(benchmark::State& s) { Convert(s, 'B', FlipMode::Both, BuildLayout); }
void BM_B_Linear(benchmark::State& s) { Convert(s, 'B', FlipMode::Both, BuildLayoutLinear); }
void BM_A_Hash(benchmark::State& s) { Convert(s, 'A', FlipMode::Both, BuildLayout); }
void BM_AHalf_Hash(benchmark::State& s) { Convert(s, 'a', FlipMode::Both, BuildLayout); }
void BM_C_Hash(benchmark::State& s) { Convert(s, 'C', FlipMode::Both, BuildLayout); }
void BM_C_Linear(benchmark::State& s) { Convert(s, 'C', FlipMode::Both, BuildLayoutLinear); }

}  // namespace

BENCHMARK(BM_B_Hash)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_B_Linear)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_A_Hash)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AHalf_Hash)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_C_Hash)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_C_Linear)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
