// BuildLayout on the benchmark inputs, and the plain linear scan of the test
// code beside it on the inputs where that finishes in reasonable time.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_inputs.h"
#include "cells/build_layout.h"
#include "cells/layout_reference.h"
#include "core/bitmap_format.h"

namespace {

using Conversion = LayoutResult (*)(const Settings&, RunState&);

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
void ConvertWith(benchmark::State& bench, const std::vector<uint8_t>& input, Settings settings,
                 Conversion convert) {
  RunState prepared;
  PrepareRun(settings, prepared, input);
  int32_t cells = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    RunState state = prepared;
    bench.ResumeTiming();
    const int32_t length = convert(settings, state).length;
    if (length <= 0) bench.SkipWithError("conversion failed");
    cells = state.cellCount;
    benchmark::DoNotOptimize(state.layout.data());
  }
  bench.counters["cells"] = cells;
  bench.counters["pixels"] = static_cast<double>(prepared.picture.width) * prepared.picture.height;
}

void Convert(benchmark::State& bench, char which, FlipMode flipMode, Conversion convert) {
  Settings settings;
  settings.flipMode = flipMode;
  ConvertWith(bench, Input(which), settings, convert);
}

// Input A drawn bank by bank: every pixel keeps its low 4 bits and takes the
// bank of its 8 x 8 cell, so that per-cell banks accept it.
const std::vector<uint8_t>& BankedInputA() {
  static const std::vector<uint8_t> banked = [] {
    std::vector<uint8_t> image = Input('A');
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    GetBitmapInfo(image, width, height, bits);
    const int64_t pixels = GetBitmapU32(image, kBmpPixelOffsetField);
    const int64_t stride = BitmapRowStride(width, bits);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint8_t& pixel = image[static_cast<size_t>(pixels + (height - 1 - y) * stride + x)];
        const uint32_t bank = ((x / 8) * 2654435761U ^ (y / 8) * 40503U) >> 7 & 0x0F;
        pixel = static_cast<uint8_t>(bank << 4 | (pixel & 0x0F));
      }
    return image;
  }();
  return banked;
}

// The same picture with the low 4 bits alone (--banks) and with each cell's
// bank as well (--banks=cell): the cost of reading the banks.
void CellBanks(benchmark::State& bench, bool perCell) {
  Settings settings;
  settings.flipMode = FlipMode::Both;
  settings.bankedCells = true;
  settings.bankOfEachCell = perCell;
  ConvertWith(bench, BankedInputA(), settings, BuildLayout);
}

void BM_B_Hash(benchmark::State& s) { Convert(s, 'B', FlipMode::Both, BuildLayout); }
void BM_B_Linear(benchmark::State& s) { Convert(s, 'B', FlipMode::Both, BuildLayoutLinear); }
void BM_A_Hash(benchmark::State& s) { Convert(s, 'A', FlipMode::Both, BuildLayout); }
void BM_AHalf_Hash(benchmark::State& s) { Convert(s, 'a', FlipMode::Both, BuildLayout); }
void BM_C_Hash(benchmark::State& s) { Convert(s, 'C', FlipMode::Both, BuildLayout); }
void BM_C_Linear(benchmark::State& s) { Convert(s, 'C', FlipMode::Both, BuildLayoutLinear); }
void BM_A_BanksLow(benchmark::State& s) { CellBanks(s, false); }
void BM_A_BanksCell(benchmark::State& s) { CellBanks(s, true); }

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
BENCHMARK(BM_A_BanksLow)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_A_BanksCell)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
