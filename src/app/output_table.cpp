#include "app/output_table.h"

#include <algorithm>

#include "app/output_bytes.h"
#include "app/settings_echo.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/png_writer.h"
#include "output/file_access.h"
#include "output/format_text.h"
#include "output/palette_output.h"
#include "output/source_writer.h"

namespace {

constexpr uint32_t kCells = 1u << static_cast<int32_t>(OutputData::Cells);
constexpr uint32_t kLayout = 1u << static_cast<int32_t>(OutputData::Layout);
constexpr uint32_t kPalette = 1u << static_cast<int32_t>(OutputData::Palette);

WriteResult WriteLayoutFile(OutputJob& job) {
  const Settings& s = job.settings;
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Layout, bytes);
  if (made.status != WriteStatus::Written) return made;
  return Explained(WriteBinaryFile(job.console, s.confirmOverwrite, s.layoutPath, bytes.data(),
                                   static_cast<int32_t>(bytes.size())),
                   "レイアウトの出力に失敗しました。\n(" + s.layoutPath + ")");
}

WriteResult WriteLayoutSource(OutputJob& job) {
  const Settings& s = job.settings;
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Layout, bytes);
  if (made.status != WriteStatus::Written) return made;
  return Explained(
      WriteSourceFile(job.console, s.confirmOverwrite, s.sourceBits, s.layoutSourcePath,
                      bytes.data(), static_cast<int32_t>(bytes.size())),
      "レイアウトソースの出力に失敗しました。\n(" + s.layoutSourcePath + ")");
}

WriteResult WriteCellFile(OutputJob& job) {
  const Settings& s = job.settings;
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Cells, bytes);
  if (made.status != WriteStatus::Written) return made;
  const WriteResult result = WriteBinaryFile(job.console, s.confirmOverwrite, s.cellPath,
                                             bytes.data(), static_cast<int32_t>(bytes.size()));
  return Explained(
      result,
      FormatText("セルデータの出力に失敗しました。\n(%d:", FailureCode(result)) + s.cellPath + ")");
}

WriteResult WriteCellSheet(OutputJob& job) {
  LogMessage(job.console, job.settings.logEnabled,
             FormatText("セルシートのビットマップを作成します(items=%d)｡\n", job.state.cellCount));
  if (WriteCellSheetBitmap(job.settings.cellPath, job.state.cellCount, job.settings, job.state) >=
      0)
    return Written();
  return Failed(WriteFailure::CannotWrite, "セルシートのビットマップ化に失敗しました。\n");
}

WriteResult WriteCellSource(OutputJob& job) {
  const Settings& s = job.settings;
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Cells, bytes);
  if (made.status != WriteStatus::Written) return made;
  return Explained(WriteSourceFile(job.console, s.confirmOverwrite, s.sourceBits, s.cellSourcePath,
                                   bytes.data(), static_cast<int32_t>(bytes.size())),
                   "セルソースの出力に失敗しました。\n(" + s.cellSourcePath + ")");
}

WriteResult WritePalette(OutputJob& job) {
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Palette, bytes);
  if (made.status != WriteStatus::Written) return made;
  return WritePaletteBytes(job.console, job.settings, bytes);
}

WriteResult WritePaletteText(OutputJob& job) {
  std::span<const uint8_t> bytes;
  const WriteResult made = OutputBytes(job, OutputData::Palette, bytes);
  if (made.status != WriteStatus::Written) return made;
  return WritePaletteSourceBytes(job.console, job.settings, bytes);
}

// The picture as the run indexed it. Only a picture without a palette is
// indexed; any other is written as it was read, so the file still shows
// what the run converted.
WriteResult WriteIndexedPicture(OutputJob& job) {
  const Settings& s = job.settings;
  const RunState& state = job.state;
  const std::string failed = FormatText(MessageText(s.language, MessageId::AnySaveIndexedFailed),
                                        s.saveIndexedPath.c_str());
  const int32_t entries = state.paletteBanks > 0 ? 16 * state.paletteBanks : 256;
  const std::vector<uint8_t> png = BuildIndexedPng(state.image, entries);
  if (png.empty()) return Failed(WriteFailure::CannotWrite, failed);
  return Explained(WriteBinaryFile(job.console, s.confirmOverwrite, s.saveIndexedPath, png.data(),
                                   static_cast<int32_t>(png.size())),
                   failed);
}

// The seeded palette file, grown by the run, written back whole.
WriteResult WriteSeededPalette(OutputJob& job) {
  const Settings& s = job.settings;
  const RunState& state = job.state;
  std::vector<uint8_t> palette = BuildPaletteBytes(state.image, state.imageBits, false);
  if (state.paletteBanks > 0) palette.resize(static_cast<size_t>(32 * state.paletteBanks));
  return Explained(WriteBinaryFile(job.console, false, s.paletteAddPath, palette.data(),
                                   static_cast<int32_t>(palette.size())),
                   FormatText(MessageText(s.language, MessageId::AnyPaletteWriteBackFailed),
                              s.paletteAddPath.c_str()));
}

// The echo lists the cell file first and the sources after the palette; the
// layout and its source are written first, the palette last.
constexpr OutputRow kOutputs[] = {
    {"", "", "", nullptr, &Settings::cellPath, ".cel", "新規セルファイル : ", EchoCellFile, false,
     2, WriteCellFile, kCells},
    {"/LB", "--layout", "レイアウトを出力", &Settings::writeLayout, &Settings::layoutPath, ".lay",
     "出力レイアウト   : ", EchoLayout, false, 0, WriteLayoutFile, kLayout},
    {"/PB", "--palette", "パレットを出力", &Settings::writePalette, &Settings::palettePath, ".pal",
     "出力パレット     : ", EchoPalette, false, 5, WritePalette, kPalette},
    {"/CS", "--cell-source", "セルデータをソースファイルとして出力", &Settings::writeCellSource,
     &Settings::cellSourcePath, "_c.src", "セルソース       : ", EchoSource, true, 4,
     WriteCellSource, kCells},
    {"/LS", "--layout-source", "レイアウトをソースファイルとして出力", &Settings::writeLayoutSource,
     &Settings::layoutSourcePath, "_l.src", "レイアウトソース : ", EchoSource, true, 1,
     WriteLayoutSource, kLayout},
    {"/PS", "--palette-source", "パレットをソースファイルとして出力", &Settings::writePaletteSource,
     &Settings::paletteSourcePath, "_p.src", "パレットソース   : ", EchoSource, true, 6,
     WritePaletteText, kPalette},
    {"/CG", "--sheet", "セルデータをビットマップでも出力", &Settings::cellSheetBitmap, nullptr, "",
     "", nullptr, false, 3, WriteCellSheet},
    // The POSIX grammar's only: no slash command.
    {"", "--save-indexed", "変換した色番号(バンク×16＋色)の画像をPNGで出力", &Settings::saveIndexed,
     &Settings::saveIndexedPath, "_indexed.png", "", nullptr, false, 7, WriteIndexedPicture},
    // Switched on and named by --palette-add, which also reads the file.
    {"", "", "", &Settings::paletteWriteBack, &Settings::paletteAddPath, "", "", nullptr, false, 8,
     WriteSeededPalette},
};

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::span<const OutputRow> OutputRows() { return kOutputs; }

std::vector<const OutputRow*> OutputRowsInWriteOrder() {
  std::vector<const OutputRow*> rows;
  for (const OutputRow& row : kOutputs) rows.push_back(&row);
  std::sort(rows.begin(), rows.end(),
            [](const OutputRow* a, const OutputRow* b) { return a->writePlace < b->writePlace; });
  return rows;
}

bool OutputEnabled(const OutputRow& row, const Settings& settings) {
  if (row.flag == nullptr) return settings.cellMode != CellMode::Reference;
  return settings.*row.flag;
}

bool OutputWantsDefaultName(const OutputRow& row, const Settings& settings) {
  if (row.path == nullptr) return false;
  if (row.flag == nullptr) return settings.cellMode == CellMode::New;
  return settings.*row.flag;
}

const OutputRow* FindSlashOutput(char letter, char sub) {
  for (const OutputRow& row : kOutputs) {
    if (row.slash.size() == 3 && row.slash[1] == ToUpperAscii(letter) &&
        row.slash[2] == ToUpperAscii(sub))
      return &row;
  }
  return nullptr;
}

WriteResult WriteOutputs(Console& console, const Settings& settings, RunState& state,
                         int32_t layoutLength) {
  OutputJob job{console, settings, state, layoutLength};
  for (const OutputRow* row : OutputRowsInWriteOrder()) {
    if (!OutputEnabled(*row, settings)) continue;
    WriteResult result = row->write(job);
    if (result.status != WriteStatus::Written) return result;
  }
  return Written();
}
