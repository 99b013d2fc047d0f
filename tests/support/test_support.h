// Shared test helpers: the BMP builder for fixtures, temporary folders, file
// reading and writing, and running the program in-process or as a binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bitmap_builder.h"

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
  std::string errors;        // standard error, turned back as `console` is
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

// Whether the shell finds `program`.
bool OnPath(const std::string& program);

// The exit status of `command` run by the shell in `folder`, its output in
// log.txt there; -1 when it did not exit normally.
int ExitStatusIn(const std::filesystem::path& folder, const std::string& command);

// Runs `command` in `folder`; on failure the test fails, showing the command
// and what it said.
bool RunIn(const std::filesystem::path& folder, const std::string& command);
#endif

// The folder of the BMP Suite corpus, or empty when it is absent.
std::filesystem::path CorpusDir();
