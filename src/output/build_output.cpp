/*
 * Gathers a run's tables into one BuildArrays value and writes texts made from it: a C source with
 * its header, and an assembly source. CollectBuildArrays must run first, since WriteCOutput and
 * WriteAsmOutput both format its result and so agree on names and lengths. The make rule needs
 * only lists of paths. Each text goes out through WriteText, which ties a failure to the output's
 * own message.
 */
#include "output/build_output.h"

#include <algorithm>

#include "core/messages.h"
#include "core/numbers.h"
#include "output/file_access.h"
#include "output/format_text.h"
#include "output/palette_output.h"

namespace {

bool IsFolderSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  // A backslash can be part of a file name here, so "a\b.c" is one name.
  return c == '/';
#endif
}

// Where the file name of `path` begins.
size_t FileNameStart(const std::string& path) {
  // Without a separator this ends at 0; after a trailing one it stays at the path's size, giving
  // an empty name.
  size_t start = path.size();
  while (start > 0 && !IsFolderSeparator(path[start - 1])) --start;
  return start;
}

// The message is formatted before the outcome is known, but Explained keeps it only for a failure;
// a declined write passes through unchanged.
WriteResult WriteText(Console& console, FileStaging& staging, const Settings& settings,
                      const std::string& path, const std::string& text, MessageId failure) {
  return Explained(WriteBinaryFile(console, staging, settings.confirmOverwrite, path,
                                   reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<int32_t>(text.size())),
                   FormatText(MessageText(settings.language, failure), path.c_str()));
}

}  // namespace

std::string BaseNameOf(const std::string& path) {
  const std::string name = path.substr(FileNameStart(path));
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "a.tar.gz" gives "a.tar". A name whose only dot comes first,
  // such as ".tiles", stays whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string HeaderPathFor(const std::string& cPath) {
  return cPath.substr(0, FileNameStart(cPath)) + BaseNameOf(cPath) + ".h";
}

BuildArrays CollectBuildArrays(const Settings& settings, const RunState& state,
                               int32_t layoutLength, const std::string& outputPath) {
  BuildArrays arrays;
  arrays.symbol =
      settings.symbol.empty() ? MakeCIdentifier(BaseNameOf(outputPath)) : settings.symbol;
  // The lengths the binary outputs write, never past the buffers.
  const size_t cellLength = std::min(
      static_cast<size_t>(std::max<int64_t>(0, int64_t{state.cellCount} * state.cellBytes)),
      state.cellTable.size());
  // The product is taken in 64 bits so that it cannot overflow: 10 cells of 32 bytes give 320, cut
  // to the table's size if that is smaller.
  arrays.cells = std::vector<uint8_t>(state.cellTable.begin(),
                                      state.cellTable.begin() + static_cast<ptrdiff_t>(cellLength));
  if (settings.writeLayout || settings.writeLayoutSource) {
    const size_t layoutEnd =
        std::min(static_cast<size_t>(std::max(0, layoutLength)), state.layout.size());
    arrays.layout = std::vector<uint8_t>(state.layout.begin(),
                                         state.layout.begin() + static_cast<ptrdiff_t>(layoutEnd));
    arrays.layoutWidth = static_cast<int32_t>(CeilDiv(settings.regionWidth, settings.cellWidth));
    arrays.layoutHeight = static_cast<int32_t>(CeilDiv(settings.regionHeight, settings.cellHeight));
  }
  if (settings.writePalette || settings.writePaletteSource)
    arrays.palette = RunPaletteBytes(settings, state);
  arrays.sprites = state.sprites;
  // Any setting other than 8 means 16, matching the formatters, which test only for 8.
  arrays.elementBits = settings.sourceBits == 8 ? 8 : 16;
  arrays.provenance = settings.commandLine;
  return arrays;
}

WriteResult WriteCOutput(Console& console, FileStaging& staging, const Settings& settings,
                         const BuildArrays& arrays) {
  const std::string header = HeaderPathFor(settings.cSourcePath);
  // The header goes first, and the source is attempted only once it is written.
  const WriteResult written = WriteText(console, staging, settings, header, FormatCHeader(arrays),
                                        MessageId::CSourceFailed);
  if (written.status != WriteStatus::Written) return written;
  // Both files share a folder, so "out/tiles.c" includes plain "tiles.h".
  const std::string include = header.substr(FileNameStart(header));
  return WriteText(console, staging, settings, settings.cSourcePath, FormatCSource(arrays, include),
                   MessageId::CSourceFailed);
}

WriteResult WriteAsmOutput(Console& console, FileStaging& staging, const Settings& settings,
                           const BuildArrays& arrays) {
  return WriteText(console, staging, settings, settings.asmSourcePath, FormatAsmSource(arrays),
                   MessageId::AsmSourceFailed);
}

// Paths are not checked with MakeCanName here. Without targets the text is empty, yet it is still
// written.
WriteResult WriteDepfileOutput(Console& console, FileStaging& staging, const Settings& settings,
                               const std::vector<std::string>& targets,
                               const std::vector<std::string>& prerequisites) {
  return WriteText(console, staging, settings, settings.depfilePath,
                   FormatDepfile(targets, prerequisites), MessageId::DepfileFailed);
}
