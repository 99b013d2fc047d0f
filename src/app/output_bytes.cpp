#include "app/output_bytes.h"

#include <new>
#include <string>
#include <vector>

#include "output/compress.h"
#include "output/format_text.h"
#include "output/palette_output.h"
#include "output/worker_tasks.h"

namespace {

const CompressionOption& OwnOption(const Settings& settings, OutputData which) {
  switch (which) {
    case OutputData::Cells:
      return settings.compressCells;
    case OutputData::Layout:
      return settings.compressLayout;
    case OutputData::Palette:
      break;
  }
  return settings.compressPalette;
}

std::string_view OwnOptionName(OutputData which) {
  switch (which) {
    case OutputData::Cells:
      return "--compress-cells";
    case OutputData::Layout:
      return "--compress-layout";
    case OutputData::Palette:
      break;
  }
  return "--compress-palette";
}

// The data's uncompressed bytes: cells and layout where the conversion left
// them, the palette built into `palette`.
WriteResult PlainBytes(OutputJob& job, OutputData which, std::vector<uint8_t>& palette,
                       std::span<const uint8_t>& bytes) {
  const RunState& state = job.state;
  switch (which) {
    case OutputData::Cells:
      // The table may hold more than is used, so the length comes from the cell count: 100 cells
      // of 32 bytes give 3200. Both factors are widened before the multiplication.
      bytes = std::span<const uint8_t>(
          state.cellTable.data(),
          static_cast<size_t>(state.cellCount) * static_cast<size_t>(state.cellBytes));
      return Written();
    case OutputData::Layout:
      bytes = std::span<const uint8_t>(state.layout.data(), static_cast<size_t>(job.layoutLength));
      return Written();
    case OutputData::Palette:
      break;
  }
  // `bytes` views the caller's vector, so that vector must outlive the span. It is set even when
  // the build failed; callers look at the status first.
  const WriteResult built = BuildRunPalette(job.settings, state, palette);
  bytes = palette;
  return built;
}

// The closing message for data the codec refused: the limit of the header's
// 24-bit size, or (never seen) no Huffman tree that fits.
std::string PackFailure(const Settings& settings, OutputData which, CompressionFormat format,
                        size_t size) {
  // The message names the data's own option even when the format came from --compress or from the
  // appended cell file.
  const std::string name =
      std::string(OwnOptionName(which)) + "=" + std::string(GetCompressionName(format));
  if (size > kMaxUncompressedSize)
    return FormatText(MessageText(settings.language, MessageId::PackTooLarge), name.c_str(),
                      static_cast<long long>(size));
  const std::string shown(GetCompressionName(format));
  return FormatText(MessageText(settings.language, MessageId::PackFailed),
                    std::string(OwnOptionName(which)).c_str(), shown.c_str());
}

// Makes state.packed[which]: the plain palette, or any data's stream, on up to
// `threads` threads. Touches nothing of the state but that one record, so the
// data can be packed side by side.
WriteResult PackData(OutputJob& job, OutputData which, int32_t threads) {
  PackedData& packed = job.state.packed[static_cast<size_t>(which)];
  std::vector<uint8_t> palette;
  std::span<const uint8_t> plain;
  const WriteResult built = PlainBytes(job, which, palette, plain);
  if (built.status != WriteStatus::Written) return built;
  packed.plainSize = static_cast<int64_t>(plain.size());
  const std::optional<CompressionFormat> format = ChosenCompression(job.settings, job.state, which);
  if (!format) {
    packed.bytes = std::move(palette);
    packed.ready = true;
    return Written();
  }
  CompressionResult result;
  try {
    result = CompressBytes(*format, plain, threads);
  } catch (const std::bad_alloc&) {
    result.ok = false;
  }
  if (!result.ok)
    return Failed(WriteFailure::CannotWrite,
                  PackFailure(job.settings, which, *format, plain.size()));
  packed.format = result.format;
  packed.autoChosen = *format == CompressionFormat::Auto;
  packed.bytes = std::move(result.bytes);
  packed.ready = true;
  return Written();
}

// The bytes `which` is compressed from, as far as they are known before it is
// packed: the palette is small, whatever it holds.
size_t PlainSizeOf(const OutputJob& job, OutputData which) {
  switch (which) {
    case OutputData::Cells:
      return static_cast<size_t>(job.state.cellCount) * static_cast<size_t>(job.state.cellBytes);
    case OutputData::Layout:
      return static_cast<size_t>(job.layoutLength);
    case OutputData::Palette:
      break;
  }
  return 0;
}

// The run's threads shared among the data to pack by their sizes, one at
// least each; the shares change how fast, never what is packed.
std::vector<int32_t> ThreadShares(const OutputJob& job, const std::vector<OutputData>& data) {
  std::vector<int32_t> shares(data.size(), 1);
  const int32_t spare = WorkersFor(job.settings.jobs) - static_cast<int32_t>(data.size());
  size_t total = 0;
  for (const OutputData which : data) total += PlainSizeOf(job, which);
  if (spare <= 0 || total == 0) return shares;
  int32_t left = spare;
  for (size_t k = 0; k < data.size(); ++k) {
    const auto more = static_cast<int32_t>(static_cast<double>(spare) *
                                           static_cast<double>(PlainSizeOf(job, data[k])) /
                                           static_cast<double>(total));
    shares[k] += more;
    left -= more;
  }
  shares[0] += left;  // what rounding down left over
  return shares;
}

}  // namespace

std::optional<CompressionFormat> ChosenCompression(const Settings& settings, const RunState& state,
                                                   OutputData which) {
  const CompressionOption& own = OwnOption(settings, which);
  // `given` decides, not the format: an own option wins even when --compress names another format.
  if (own.given) return own.format;
  if (settings.compressAll.given) return settings.compressAll.format;
  if (which == OutputData::Cells && settings.cellMode == CellMode::Append && state.cellFileFormat) {
    if (*state.cellFileFormat == CompressionFormat::Lz77) return CompressionFormat::Lz77Vram;
    return state.cellFileFormat;
  }
  return std::nullopt;
}

bool DataWritten(const Settings& settings, OutputData which) {
  for (const OutputRow& row : OutputRows())
    if (row.data == which && OutputEnabled(row, settings)) return true;
  return false;
}

WriteResult OutputBytes(OutputJob& job, OutputData which, std::span<const uint8_t>& bytes) {
  const PackedData& packed = job.state.packed[static_cast<size_t>(which)];
  if (!packed.ready) {
    // Plain cells and layout are read where they lie: no copy of a large table.
    if (which != OutputData::Palette && !ChosenCompression(job.settings, job.state, which)) {
      std::vector<uint8_t> unused;
      return PlainBytes(job, which, unused, bytes);
    }
    const WriteResult made = PackData(job, which, WorkersFor(job.settings.jobs));
    if (made.status != WriteStatus::Written) return made;
  }
  bytes = packed.bytes;
  return Written();
}

WriteResult PackOutputs(Console& console, const Settings& settings, RunState& state,
                        int32_t layoutLength) {
  FileStaging nothingWritten;  // making the streams writes no file
  OutputJob job{console, settings, state, layoutLength, nothingWritten};
  // Plain cells and layout are read in place when written; the rest is made
  // here, each data on its share of the threads, all side by side.
  std::vector<OutputData> data;
  for (const OutputData which : {OutputData::Cells, OutputData::Layout, OutputData::Palette}) {
    if (!DataWritten(settings, which) || state.packed[static_cast<size_t>(which)].ready) continue;
    if (which != OutputData::Palette && !ChosenCompression(settings, state, which)) continue;
    data.push_back(which);
  }
  const std::vector<int32_t> shares = ThreadShares(job, data);
  std::vector<WriteResult> results(data.size());
  RunTasks(data.size(), WorkersFor(settings.jobs),
           [&](size_t k) { results[k] = PackData(job, data[k], shares[k]); });
  // The first failure in the order the data were once packed one by one.
  for (const WriteResult& result : results)
    if (result.status != WriteStatus::Written) return result;
  return Written();
}
