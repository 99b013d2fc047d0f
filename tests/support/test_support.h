// Shared test helpers: the BMP builder for fixtures, temporary folders, file
// reading and writing, and running the program in-process or as a binary.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/records.h"
#include "support/bitmap_builder.h"

// Every field of the settings, so EXPECT_EQ shows the whole record on a mismatch.
inline auto SettingsFields(const Settings& s) {
  return std::make_tuple(
      s.inputPath, static_cast<int>(s.cellMode), s.cellPath, s.writeLayout, s.layoutPath,
      s.writeLayoutSource, s.layoutSourcePath, s.writeCellSource, s.cellSourcePath, s.writePalette,
      s.palettePath, s.writePaletteSource, s.paletteSourcePath, s.cellSheetBitmap, s.blankFirstCell,
      s.noMerge, s.bankedCells, s.bankOfEachCell, static_cast<int>(s.flipMode), s.regionX,
      s.regionY, s.regionWidth, s.regionHeight, s.cellWidth, s.cellHeight, s.groupWidth,
      s.groupHeight, s.layoutWide, s.layoutHeader, s.layoutOffset, s.entryBank, s.paletteZeroBlack,
      s.sourceBits, s.confirmOverwrite, s.logEnabled);
}

// A BMP or PNG file's picture as a run of the POSIX grammar reads it (every
// depth; the bytes are copied); width 0 when the file is refused.
Picture PictureOf(const std::vector<uint8_t>& file);

// The palette index at (x, y) of a BMP file the program wrote, y from the
// top; 0 outside the picture or past the file. `lowNibble` keeps an 8-bit
// index's low 4 bits.
uint8_t BmpPixel(const std::vector<uint8_t>& file, int32_t x, int32_t y, bool lowNibble = false);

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

// The lock files the Windows build leaves beside a locked table or palette
// and in a folder it committed into (they stay, so that no run can lock a
// file another has just removed); no POSIX run makes one. Every listing
// below leaves them out.
bool IsPlatformLockFile(const std::string& name);

// Files in a folder, names only (UTF-8), sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

// Every regular file under `folder` by its UTF-8 path relative to it, with
// '/' between names; none when the folder is absent.
std::map<std::string, std::vector<uint8_t>> ReadTree(const std::filesystem::path& folder);

// The system's own words a failure quotes for a name that leads nowhere
// (with `folderMissing`, for one whose folder is not there): strerror on
// POSIX, the system's message on Windows.
std::string NotFoundReason(bool folderMissing = false);

// The words a failure gives for a folder where a file should be.
std::string FolderReason();

// The console text behind bytes the program wrote: unchanged on POSIX; on
// Windows the Shift_JIS and CR LF of the console turned back into UTF-8 and
// LF, so one expected text serves both.
std::string ConsoleTextOf(const std::string& bytes);

struct RunResult {
  int exitStatus = -1;
  // Everything the run wrote to standard output, as UTF-8 with LF line breaks.
  // Windows builds write Shift_JIS with CR LF; this is that, turned back.
  std::string console;
  std::string consoleBytes;   // the bytes exactly as written
  std::string errors;         // standard error, turned back as `console` is
  bool verifyFailed = false;  // in-process: drawing the layout back found a difference
};

// The whole run in-process, with `input` as standard input, every conversion
// checked by drawing its layout back. The run's working
// folder is `folder` (restored afterwards), so relative names land there.
RunResult RunInProcess(const std::vector<std::string>& args, const std::string& input = "",
                       const std::filesystem::path& folder = {});

// The built binary as a child process, in `folder`, stdin from `input`.
RunResult RunBinary(const std::vector<std::string>& args, const std::string& input = "",
                    const std::filesystem::path& folder = {});

#ifndef _WIN32
// `s` as one word for the POSIX shell, in single quotes.
std::string ShellQuote(const std::string& s);

// Whether the shell finds `program`.
bool OnPath(const std::string& program);

// The exit status of `command` run by the shell in `folder`, its output in
// log.txt there; -1 when it did not exit normally.
int ExitStatusIn(const std::filesystem::path& folder, const std::string& command);

// Runs `command` in `folder`; on failure the test fails, showing the command
// and what it said.
bool RunIn(const std::filesystem::path& folder, const std::string& command);
#endif

// 16x16, 4-bit: cell 0 an asymmetric pattern, cell 1 its left-right mirror,
// cell 2 its upside-down form, cell 3 plain; so flips change the result.
std::vector<uint8_t> FlipPicture();

// 256 colours, each with its own 15-bit form: red and green from the index,
// blue from its high bits.
std::vector<std::array<uint8_t, 3>> DistinctPalette();

// 64x32 of 8x8 cells: four shapes, each in several banks, plain and flipped,
// colour-0 pixels of random banks, blank cells, a region that is all of it.
std::vector<uint8_t> ManyBanksPixels();

// The folder of the BMP Suite corpus, or empty when it is absent.
std::filesystem::path CorpusDir();
