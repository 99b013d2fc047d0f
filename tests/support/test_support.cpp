/*
 * Gives the tests temporary folders, file access, ways to run the program, and ready-made
 * pictures. Paths and names travel as UTF-8 strings: TempDir joins them, and the read and write
 * helpers turn them back into paths. RunInProcess calls the program's entry point directly and
 * RunBinary starts the built executable, but both fill the same RunResult, with console text
 * brought to UTF-8 by ConsoleTextOf. The Windows and POSIX halves offer the same functions except
 * for the shell helpers, which exist only outside Windows.
 */
#include "support/test_support.h"

#include "bitmap/picture_file.h"
#include "core/bitmap_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include "app/run.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
  // One generator a thread: tests may start runs from several threads at once.
  thread_local std::mt19937_64 rng(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("quarvel-test-" + std::to_string(rng()));
    std::error_code ec;
    // Returns false, without an error, when the folder already exists, so a name is taken only if
    // this call created it; otherwise the next random name is tried.
    if (fs::create_directory(candidate, ec)) {
      path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not throw on a file that cannot be removed; an exception leaving a
  // destructor would end the test program.
  fs::remove_all(path, ec);
}

std::string TempDir::operator/(const std::string& name) const {
#ifdef _WIN32
  // A narrow string is not read as UTF-8 by path on Windows; say it is.
  const std::u8string joined = (path / fs::u8path(name)).u8string();
  return std::string(joined.begin(), joined.end());
#else
  return (path / name).string();
#endif
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open as well as a failed write, since a stream that did not open stays in its
  // failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// An error while looking, such as a folder that may not be read, counts as not there.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::u8path(path), ec);
}

// Lock files exist as extra names on Windows alone, so the listings leave them out and the same
// expected names hold on each platform. The suffix test wants more than five characters, so a file
// named just .lock is kept.
bool IsPlatformLockFile(const std::string& name) {
#ifdef _WIN32
  const bool lockSuffix = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
  return name == ".quarvel-lock" || lockSuffix;
#else
  (void)name;
  return false;
#endif
}

std::string Utf8Name(const fs::path& path) {
  // string() would go through the ANSI code page on Windows; names are UTF-8 here.
  const std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
}

std::vector<std::string> ListFolder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = Utf8Name(entry.path().filename());
    if (!IsPlatformLockFile(name)) names.push_back(std::move(name));
  }
  // directory_iterator gives no fixed order, so the names are sorted before tests compare them.
  std::sort(names.begin(), names.end());
  return names;
}

// Maps each regular file, by its path relative to the folder, to its contents. Folders get no
// entry of their own, so an empty one does not show, and a missing root gives an empty map.
std::map<std::string, std::vector<uint8_t>> ReadTree(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> tree;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && !IsPlatformLockFile(Utf8Name(entry.path().filename())))
      tree[Utf8Name(fs::relative(entry.path(), folder))] = ReadBytes(Utf8Name(entry.path()));
  return tree;
}

#ifdef _WIN32

namespace {

// The system's message for a Win32 error, without the line break and full
// stop that end it, as failure messages quote it.
std::string SystemMessage(DWORD error) {
  // FormatMessageW allocates this buffer itself, which is why it is passed the pointer's address
  // and why LocalFree must release it. On failure the length is 0 and the message comes out empty.
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const int wide = static_cast<int>(length);
  // The first call only measures the UTF-8 text; the second fills a string of that size.
  const int count = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
  std::string message(static_cast<size_t>(count > 0 ? count : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, wide, message.data(), count, nullptr, nullptr);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && std::string_view("\r\n .").find(message.back()) != std::string::npos)
    message.pop_back();
  return message;
}

}  // namespace

// Windows has separate errors for a missing folder on the way and a missing file, and their
// messages differ, so the caller says which one applies.
std::string NotFoundReason(bool folderMissing) {
  return SystemMessage(folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
}

std::string FolderReason() { return "is a folder"; }

#else

// POSIX reports ENOENT in both cases, so the argument has no effect.
std::string NotFoundReason(bool) { return std::strerror(ENOENT); }

std::string FolderReason() { return std::strerror(EISDIR); }

#endif  // _WIN32

namespace {

// Switches the current folder for its lifetime and goes back at the end, also when an exception
// passes through. The current folder belongs to the whole process, so it changes for other threads
// as well. An empty path means stay where you are.
struct FolderGuard {
  explicit FolderGuard(const fs::path& folder) : saved(fs::current_path()) {
    if (!folder.empty()) fs::current_path(folder);
  }
  ~FolderGuard() { fs::current_path(saved); }
  fs::path saved;
};

#ifdef _WIN32

std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered first.
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged:
// backslashes are literal except in front of a quote.
std::wstring ArgvQuote(const std::wstring& arg) {
  // An empty argument needs the quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  // Each round counts a run of backslashes and then looks at what follows it. A\"b has one before
  // a quote, so 2 x 1 + 1 = 3 are written and then the quote: two give back the backslash, the
  // third escapes the quote. Before other characters the run is copied as it is.
  for (size_t i = 0;; ++i) {
    size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') ++i, ++slashes;
    if (i == arg.size()) {
      // The closing quote comes next, so a trailing run is doubled; otherwise its last backslash
      // would escape that quote.
      q.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      q.append(slashes * 2 + 1, L'\\');
    } else {
      q.append(slashes, L'\\');
    }
    q += arg[i];
  }
  return q + L"\"";
}

HANDLE OpenInherited(const fs::path& path, bool forWriting) {
  // The TRUE makes the handle inheritable; without it the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

#endif  // _WIN32

}  // namespace

#ifndef _WIN32

// Nothing is special to the shell between single quotes except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

bool OnPath(const std::string& program) {
  // command -v is the shell's own lookup and exits with 0 only when it finds the program.
  return std::system(("command -v " + ShellQuote(program) + " >/dev/null 2>&1").c_str()) == 0;
}

int ExitStatusIn(const fs::path& folder, const std::string& command) {
  const std::string log = (folder / "log.txt").string();
  const std::string line =
      "cd " + ShellQuote(folder.string()) + " && (" + command + ") >" + ShellQuote(log) + " 2>&1";
  const int status = std::system(line.c_str());
  // -1 stands for a shell that did not exit normally, and so differs from any exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RunIn(const fs::path& folder, const std::string& command) {
  const bool ok = ExitStatusIn(folder, command) == 0;
  // Puts the command and its log into the test's failure. ADD_FAILURE does not stop the test, so
  // callers get the result back as well. The log is replaced by the next command run in the same
  // folder.
  if (!ok) ADD_FAILURE() << command << "\n" << ReadText((folder / "log.txt").string());
  return ok;
}

#endif

#ifdef _WIN32

// Shift_JIS and CR LF back to UTF-8 and LF: the inverse of the platform
// layer's conversion for every text it can represent.
std::string ConsoleTextOf(const std::string& bytes) {
  if (bytes.empty()) return {};
  // Measures first and converts second, once into UTF-16 and once more into UTF-8, as Windows has
  // no direct step between two code pages.
  const int n =
      MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(932, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), m, nullptr, nullptr);
  std::string text;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Drops a CR only in front of an LF; a lone CR is text and stays.
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    text += utf8[i];
  }
  return text;
}

#else

std::string ConsoleTextOf(const std::string& bytes) { return bytes; }

#endif  // _WIN32

RunResult RunInProcess(const std::vector<std::string>& args, const std::string& input,
                       const fs::path& folder) {
  // Made before the run and destroyed after it, so relative names in args are looked up in folder.
  FolderGuard guard(folder);
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  RunResult result;
  // Every conversion the tests make is also drawn back and compared.
  RunOptions options;
  options.verifyAlways = true;
  result.exitStatus = RunQuarvel(args, in, out, &err, options);
  // The outcome of the check comes back through options, so it can be read only after the run.
  result.verifyFailed = options.verifyFailed;
  result.consoleBytes = out.str();
  result.console = ConsoleTextOf(result.consoleBytes);
  result.errors = ConsoleTextOf(err.str());
  return result;
}

#ifdef _WIN32

// Standard streams go through files in a scratch folder, so input and output of any length need no
// reader while the child runs. The files are read once the process has ended.
RunResult RunBinary(const std::vector<std::string>& args, const std::string& input,
                    const fs::path& folder) {
  TempDir scratch;
  const fs::path inputFile = scratch.path / "stdin";
  const fs::path outputFile = scratch.path / "stdout";
  const fs::path errorFile = scratch.path / "stderr";
  WriteText(scratch / "stdin", input);
  // Made absolute because the child may start in another folder.
  std::wstring command = ArgvQuote(fs::absolute(QUARVEL_BINARY).wstring());
  for (const auto& a : args) {
    command += L' ';
    command += ArgvQuote(Wide(a));
  }
  const HANDLE in = OpenInherited(inputFile, false);
  const HANDLE out = OpenInherited(outputFile, true);
  const HANDLE err = OpenInherited(errorFile, true);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot redirect the child's streams");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring workFolder = folder.empty() ? std::wstring() : fs::absolute(folder).wstring();
  // Wine under a loaded machine now and then fails to start a process at
  // once; a few tries keep that from passing for a fault of the program.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    // The first TRUE lets the child inherit the three handles. CreateProcessW may write into the
    // command line, so it gets the string's own buffer and not a constant.
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             workFolder.empty() ? nullptr : workFolder.c_str(), &startup, &process);
  }
  // The child has its own copies by now, so these are closed whether or not it started.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + std::string(QUARVEL_BINARY));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  RunResult result;
  // A Windows exit code is unsigned, so a large one, such as that of a crash, becomes negative
  // here.
  result.exitStatus = GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.consoleBytes = ReadText(scratch / "stdout");
  result.console = ConsoleTextOf(result.consoleBytes);
  result.errors = ConsoleTextOf(ReadText(scratch / "stderr"));
  return result;
}

#else

RunResult RunBinary(const std::vector<std::string>& args, const std::string& input,
                    const fs::path& folder) {
  TempDir scratch;
  const std::string inputFile = scratch / "stdin";
  const std::string outputFile = scratch / "stdout";
  const std::string errorFile = scratch / "stderr";
  WriteText(inputFile, input);
  std::string command = ShellQuote(fs::absolute(QUARVEL_BINARY).string());
  for (const auto& a : args) {
    command += ' ';
    command += ShellQuote(a);
  }
  command += " <";
  command += ShellQuote(inputFile);
  command += " >";
  command += ShellQuote(outputFile);
  command += " 2>";
  command += ShellQuote(errorFile);
  // Put in front of the finished command. The && keeps the program from starting when the folder
  // cannot be entered; then no output file is made, and ReadText below throws.
  if (!folder.empty()) {
    std::string prefix = "cd ";
    prefix += ShellQuote(folder.string());
    prefix += " && ";
    command.insert(0, prefix);
  }
  const int status = std::system(command.c_str());
  RunResult result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.consoleBytes = ReadText(outputFile);
  result.console = ConsoleTextOf(result.consoleBytes);
  result.errors = ConsoleTextOf(ReadText(errorFile));
  return result;
}

#endif  // _WIN32

// Four 8x8 cells: a pattern, the same mirrored left to right, the same turned upside down, and a
// flat cell of colour 5. Matching with flips therefore leaves two different cells, and matching
// without them four.
std::vector<uint8_t> FlipPicture() {
  BmpFixture fixture;
  fixture.width = 16;
  fixture.height = 16;
  fixture.pixels = MakePixels(16, 16, [](int x, int y) {
    const int cell = (y / 8) * 2 + x / 8;
    int cx = x % 8;
    int cy = y % 8;
    if (cell == 3) return 5;
    if (cell == 1) cx = 7 - cx;
    if (cell == 2) cy = 7 - cy;
    return (cx + 2 * cy) % 16;
  });
  return BuildBmp(fixture);
}

// Red comes from the upper four bits of the index, green and blue from the lower four. Index 0x21
// gives red 16, green 8, blue 16. Red and green are multiples of 8, so the colours stay distinct
// when each channel is cut to five bits.
std::vector<std::array<uint8_t, 3>> DistinctPalette() {
  std::vector<std::array<uint8_t, 3>> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[static_cast<size_t>(i)] = {static_cast<uint8_t>((i >> 4) << 3),
                                       static_cast<uint8_t>((i & 0x0F) << 3),
                                       static_cast<uint8_t>((i & 0x0F) << 4)};
  return palette;
}

// 8 x 4 cells of 8-bit pixels with a bank in the upper four bits and a colour in the lower. Four
// shapes repeat, and the flip changes after every four cells, so shapes come back mirrored. As 7
// and 16 share no factor, any 16 cells in a row use all 16 banks. In cell 5, bank 35 % 16 = 3 with
// colour 6 gives 3 << 4 | 6 = 54.
std::vector<uint8_t> ManyBanksPixels() {
  return MakePixels(64, 32, [](int x, int y) {
    const int cell = (y / 8) * 8 + x / 8;
    const int shape = cell % 4;
    const int bank = (cell * 7) % 16;
    const int flip = (cell / 4) % 4;
    const int cx = (flip & 1) != 0 ? 7 - x % 8 : x % 8;
    const int cy = (flip & 2) != 0 ? 7 - y % 8 : y % 8;
    int colour = (shape * 5 + cx * (shape + 1) + cy * cy) % 16;
    if (shape == 3 && cell % 3 == 0) colour = 0;          // blank cells, bank 0
    if (colour == 0) return ((x * 3 + y * 5) % 16) << 4;  // transparent of any bank
    return bank << 4 | colour;
  });
}

fs::path CorpusDir() {
  std::error_code ec;
  const fs::path dir = QUARVEL_CORPUS_DIR;
  // An empty path tells the caller that there is no such folder.
  return fs::is_directory(dir, ec) ? fs::canonical(dir, ec) : fs::path{};
}

// A file that cannot be decoded gives a default Picture, and the message is dropped, so tests have
// to look at the picture itself.
Picture PictureOf(const std::vector<uint8_t>& file) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(file);
  Picture picture;
  std::string message;
  if (DecodePictureFile(*bytes, bytes, "picture", Language::English, PictureReading::Any, picture,
                        message) != PictureDecode::Decoded)
    return Picture{};
  return picture;
}

uint8_t BmpPixel(const std::vector<uint8_t>& file, int32_t x, int32_t y, bool lowNibble) {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(file, width, height, bits);
  // Answers 0 for a point outside the picture or another depth. If the size was never filled in,
  // it is still 0 x 0 and every point is outside.
  if (x < 0 || y < 0 || x >= width || y >= height || (bits != 4 && bits != 8)) return 0;
  // BMP rows are stored from the bottom up, so y = 0 is the last row in the file, height - 1
  // strides behind the pixel offset.
  const int64_t row = int64_t{GetBitmapU32(file, kBmpPixelOffsetField)} +
                      (height - 1 - y) * BitmapRowStride(width, bits);
  const int64_t at = row + (bits == 8 ? x : x / 2);
  if (at >= static_cast<int64_t>(file.size())) return 0;
  const uint8_t byte = file[static_cast<size_t>(at)];
  // Two pixels share a byte with the left one in the upper half: x = 4 and x = 5 both read byte 2
  // of the row, and x = 5 takes its lower half. lowNibble matters only for 8-bit pictures, where
  // it leaves out the bank.
  if (bits == 4) return x % 2 == 0 ? static_cast<uint8_t>(byte >> 4) : byte & 0x0F;
  return lowNibble ? byte & 0x0F : byte;
}
