// CompressBytes on the outputs of 4096 x 4096 pictures: the layouts of inputs
// A and C (512 KiB behind a 16-byte header), the cell tables of inputs B
// (8 MiB: every cell distinct, random pixels) and C (half the cells few-colour
// tiles used again, the rest one-off); and two 8 MiB cell tables at the
// extremes for a match finder: two-colour random pixels (short matches
// everywhere) and all zeros. Each run also counts the stream's size, and for
// LZ77 the size a greedy encoder (the test code's) gets beside it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_inputs.h"
#include "cells/build_layout.h"
#include "cells/layout_reference.h"
#include "output/compress.h"
#include "output/compress_reference.h"
#include "output/worker_tasks.h"

namespace {

enum class Output { LayoutA, LayoutC, CellsB, CellsC, CellsTwoColour, CellsZero };

RunState Converted(std::vector<uint8_t> image) {
  Settings settings;
  settings.flipMode = FlipMode::Both;
  RunState state;
  PrepareRun(settings, state, std::move(image));
  BuildLayout(settings, state);
  state.cellTable.resize(static_cast<size_t>(state.cellCount) *
                         static_cast<size_t>(state.cellBytes));
  return state;
}

// 4-bit pixels of colours 0 and 1 only, from a fixed linear congruential walk.
std::vector<uint8_t> TwoColourCells() {
  std::vector<uint8_t> cells(size_t{8} << 20);
  uint32_t state = 1;
  for (uint8_t& b : cells) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(((state >> 28) & 1) | ((state >> 25) & 0x10));
  }
  return cells;
}

const std::vector<uint8_t>& Bytes(Output output) {
  static const std::vector<uint8_t> layoutA = Converted(MakeInputA()).layout;
  static const RunState c = Converted(MakeInputC(4096));
  static const std::vector<uint8_t> cellsB = Converted(MakeInputB(4096)).cellTable;
  static const std::vector<uint8_t> twoColour = TwoColourCells();
  static const std::vector<uint8_t> zero(size_t{8} << 20, 0);
  switch (output) {
    case Output::LayoutA:
      return layoutA;
    case Output::LayoutC:
      return c.layout;
    case Output::CellsB:
      return cellsB;
    case Output::CellsC:
      return c.cellTable;
    case Output::CellsTwoColour:
      return twoColour;
    default:
      return zero;
  }
}

void Compress(benchmark::State& bench, Output output, CompressionFormat format, int32_t threads) {
  const std::vector<uint8_t>& data = Bytes(output);
  CompressionResult result;
  for (auto _ : bench) {
    result = CompressBytes(format, data, threads);
    if (!result.ok) bench.SkipWithError("compression failed");
    benchmark::DoNotOptimize(result.bytes.data());
  }
  bench.counters["in"] = static_cast<double>(data.size());
  bench.counters["out"] = static_cast<double>(result.bytes.size());
  if (format == CompressionFormat::Lz77 || format == CompressionFormat::Lz77Vram) {
    const int32_t minDistance = format == CompressionFormat::Lz77 ? 1 : 2;
    bench.counters["greedy"] = static_cast<double>(GreedyLz77(data, minDistance).size());
  }
  bench.SetLabel(std::string(GetCompressionName(result.format)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, Output> outputs[] = {{"LayoutA", Output::LayoutA},
                                                    {"LayoutC", Output::LayoutC},
                                                    {"CellsB", Output::CellsB},
                                                    {"CellsC", Output::CellsC},
                                                    {"CellsTwoColour", Output::CellsTwoColour},
                                                    {"CellsZero", Output::CellsZero}};
  const CompressionFormat formats[] = {CompressionFormat::Lz77,  CompressionFormat::Lz77Vram,
                                       CompressionFormat::Rle,   CompressionFormat::Huff4,
                                       CompressionFormat::Huff8, CompressionFormat::Auto};
  // One thread, and as many as a run would use.
  const int32_t threadCounts[] = {1, WorkersFor(0)};
  for (const auto& [outputName, output] : outputs)
    for (const CompressionFormat format : formats)
      for (const int32_t threads : threadCounts) {
        const std::string name = std::string("BM_") + outputName + "/" +
                                 std::string(GetCompressionName(format)) +
                                 "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(name.c_str(), Compress, output, format, threads)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
      }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
