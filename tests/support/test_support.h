// Shared test helpers: a BMP builder for fixtures, temporary folders, file
// reading and writing, and running the program in-process or as a binary.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A palettised BMP described by a few parameters.
struct BmpSpec {
  int bits = 4;  // bits per pixel written in the header
  int32_t width = 8;
  int32_t height = 8;           // written as is; negative stores rows top-down
  uint32_t headerSize = 40;     // info-header size: 40, 108, 124, or 12 for a core header
  uint32_t colourCount = 0;     // bytes 46-49; also how many entries are stored when 1..2^bits-1
  uint32_t compression = 0;     // bytes 30-33
  uint32_t gap = 0;             // extra bytes between the colour table and the pixels
  std::vector<uint8_t> pixels;  // colour indices, row-major from the top, width x |height|
  std::vector<std::array<uint8_t, 3>> palette;  // blue, green, red; missing entries are grey ramps
  size_t truncateTo = 0;                        // cut the file to this many bytes when non-zero
};

std::vector<uint8_t> BuildBmp(const BmpSpec& spec);

// Pixels for a width x height picture from a function of (x, y).
template <typename F>
std::vector<uint8_t> MakePixels(int32_t width, int32_t height, F f) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(f(x, y));
  return pixels;
}

// A fresh folder under the system's temporary folder, removed with its contents.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
  std::string operator/(const std::string& name) const;  // `name` and the result are UTF-8
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
bool FileExists(const std::string& path);

// Files in a folder, names only, sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

// The console text behind bytes the program wrote: unchanged on POSIX; on
// Windows the Shift_JIS and CR LF of the console turned back into UTF-8 and
// LF, so one expected text serves both.
std::string ConsoleTextOf(const std::string& bytes);

struct RunResult {
  int exitStatus = -1;
  // Everything the run wrote to standard output, as UTF-8 with LF line breaks.
  // Windows builds write Shift_JIS with CR LF; this is that, turned back.
  std::string console;
  std::string consoleBytes;  // the bytes exactly as written
};

// The whole run in-process, with `input` as standard input. The run's working
// folder is `folder` (restored afterwards), so relative names land there.
RunResult RunInProcess(const std::vector<std::string>& args, const std::string& input = "",
                       const std::filesystem::path& folder = {});

// The built binary as a child process, in `folder`, stdin from `input`.
RunResult RunBinary(const std::vector<std::string>& args, const std::string& input = "",
                    const std::filesystem::path& folder = {});

#ifndef _WIN32
// `s` as one word for the POSIX shell, in single quotes.
std::string ShellQuote(const std::string& s);
#endif

// The folder of the BMP Suite corpus, or empty when it is absent.
std::filesystem::path CorpusDir();
