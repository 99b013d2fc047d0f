// The end-to-end cases of tests/cases: each folder is one run of the built
// program, its arguments, its input files and everything it should leave
// behind, as files. The README's "Working on quarvel" says how to add one.
//
//   args     the arguments, one a line (an empty line is an empty argument)
//   stdin    what the run reads (optional: the answers to an overwrite question)
//   in/      copied into an empty scratch folder, where the run works
//   out/     every file the run wrote or changed there, byte for byte
//   stdout   standard output, UTF-8 with LF line breaks
//   stderr   standard error, the same
//   status   the exit status
//
// QUARVEL_UPDATE_CASES=1 writes out/, stdout, stderr and status from what the
// current program does, so a deliberate change is one run and a reviewed diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "app/arguments.h"
#include "support/test_support.h"

#ifdef QUARVEL_HAVE_PNG
#include <zlib.h>
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Tree = std::map<std::string, Bytes>;  // name relative to the folder -> contents

const fs::path kCasesDir = fs::u8path(QUARVEL_CASES_DIR);

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

bool Updating() {
  const char* value = std::getenv("QUARVEL_UPDATE_CASES");
  return value != nullptr && std::string(value) == "1";
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kCasesDir, ec))
    if (entry.is_directory()) names.push_back(Utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

void WriteTree(const fs::path& folder, const Tree& tree) {
  for (const auto& [name, bytes] : tree) {
    const fs::path path = folder / fs::u8path(name);
    fs::create_directories(path.parent_path());
    WriteBytes(Utf8(path), bytes);
  }
}

std::string ReadOptional(const fs::path& path) {
  return FileExists(Utf8(path)) ? ReadText(Utf8(path)) : std::string();
}

std::vector<std::string> ReadArgs(const fs::path& path) {
  std::vector<std::string> args;
  std::istringstream lines(ReadText(Utf8(path)));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  return args;
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Where two contents part: the byte, and for text the line, of each side.
std::string Difference(const Bytes& expected, const Bytes& actual) {
  const size_t common = std::min(expected.size(), actual.size());
  size_t at = 0;
  while (at < common && expected[at] == actual[at]) ++at;
  std::ostringstream out;
  out << "first difference at byte " << at << " (expected " << expected.size() << " bytes, got "
      << actual.size() << ")";
  const auto byteAt = [at](const Bytes& b) {
    if (at >= b.size()) return std::string("end of file");
    std::ostringstream hex;
    hex << "0x" << std::hex << static_cast<int>(b[at]);
    return hex.str();
  };
  out << ": expected " << byteAt(expected) << ", got " << byteAt(actual);
  const bool text =
      std::none_of(expected.begin(), expected.end(), [](uint8_t c) { return c == 0; });
  if (text) {
    const auto lineAround = [at](const Bytes& b) {
      const size_t from = std::min(at, b.size());
      size_t start = from;
      while (start > 0 && b[start - 1] != '\n') --start;
      size_t end = from;
      while (end < b.size() && b[end] != '\n') ++end;
      return std::string(b.begin() + static_cast<ptrdiff_t>(start),
                         b.begin() + static_cast<ptrdiff_t>(end));
    };
    const size_t line =
        1 + static_cast<size_t>(
                std::count(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(at), '\n'));
    out << "\n  line " << line << " expected: " << lineAround(expected) << "\n  line " << line
        << " got:      " << lineAround(actual);
  }
  return out.str();
}

// A PNG's chunks other than IDAT, and the inflated IDAT data: what a PNG
// says, whichever deflate library packed it (builds with and without
// libdeflate write other compressed bytes for the same rows).
struct PngContent {
  Bytes chunks;
  Bytes rows;
  bool valid = false;
};

PngContent ReadPngContent(const Bytes& file) {
  PngContent content;
#ifdef QUARVEL_HAVE_PNG
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) return content;
  Bytes packed;
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const size_t length = size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 |
                          size_t{file[at + 2]} << 8 | size_t{file[at + 3]};
    if (at + 12 + length > file.size()) return content;
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(at);
    const auto data = begin + 8;
    if (std::equal(begin + 4, begin + 8, "IDAT"))
      packed.insert(packed.end(), data, data + static_cast<std::ptrdiff_t>(length));
    else
      content.chunks.insert(content.chunks.end(), begin,
                            data + static_cast<std::ptrdiff_t>(length));
    at += 12 + length;
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return content;
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  uint8_t buffer[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    content.rows.insert(content.rows.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  content.valid = status == Z_STREAM_END;
#else
  (void)file;
#endif
  return content;
}

bool SamePicture(const Bytes& expected, const Bytes& actual) {
  const PngContent a = ReadPngContent(expected);
  const PngContent b = ReadPngContent(actual);
  return a.valid && b.valid && a.chunks == b.chunks && a.rows == b.rows;
}

void ExpectSameTree(const Tree& expected, const Tree& actual) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << "out/" << name << ": not written";
    } else if (found->second != bytes && !SamePicture(bytes, found->second)) {
      ADD_FAILURE() << "out/" << name << ": " << Difference(bytes, found->second);
    }
  }
  for (const auto& [name, bytes] : actual)
    if (expected.count(name) == 0)
      ADD_FAILURE() << "out/" << name << ": written, not expected (" << bytes.size() << " bytes)";
}

struct Observed {
  RunResult run;
  Tree written;  // new or changed files of the scratch folder
};

Observed RunCase(const fs::path& folder) {
  const std::vector<std::string> args = ReadArgs(folder / "args");
  // The POSIX grammar's default language is the machine's: a case names its own.
  if (ChooseGrammar(args) == Grammar::Posix &&
      std::none_of(args.begin(), args.end(), [](const std::string& a) {
        return a.rfind("--lang", 0) == 0 || a == "--help" || a == "--version";
      }))
    ADD_FAILURE() << "a POSIX case gives --lang, so that it reads the same on every machine";
  const Tree inputs = ReadTree(folder / "in");
  TempDir scratch;
  WriteTree(scratch.path, inputs);
  Observed observed;
  observed.run = RunBinary(args, ReadOptional(folder / "stdin"), scratch.path);
  for (auto& [name, bytes] : ReadTree(scratch.path)) {
    const auto input = inputs.find(name);
    if (input == inputs.end() || input->second != bytes) observed.written[name] = std::move(bytes);
  }
  for (const auto& [name, bytes] : inputs)
    if (!FileExists(scratch / name)) ADD_FAILURE() << "in/" << name << ": removed by the run";
  return observed;
}

void UpdateCase(const fs::path& folder, const Observed& observed) {
  fs::remove_all(folder / "out");
  WriteTree(folder / "out", observed.written);
  WriteText(Utf8(folder / "stdout"), observed.run.console);
  WriteText(Utf8(folder / "stderr"), observed.run.errors);
  WriteText(Utf8(folder / "status"), std::to_string(observed.run.exitStatus) + "\n");
}

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, WritesAndSaysWhatItShould) {
  const fs::path folder = kCasesDir / fs::u8path(GetParam());
  ASSERT_TRUE(FileExists(Utf8(folder / "args"))) << Utf8(folder) << " has no args file";
  const Observed observed = RunCase(folder);
  if (Updating()) {
    UpdateCase(folder, observed);
    std::cout << "updated " << Utf8(folder) << "\n";
    return;
  }
  EXPECT_EQ(std::to_string(observed.run.exitStatus) + "\n", ReadOptional(folder / "status"))
      << "status";
  const std::string out = ReadOptional(folder / "stdout");
  if (observed.run.console != out)
    ADD_FAILURE() << "stdout: " << Difference(AsBytes(out), AsBytes(observed.run.console));
  const std::string err = ReadOptional(folder / "stderr");
  if (observed.run.errors != err)
    ADD_FAILURE() << "stderr: " << Difference(AsBytes(err), AsBytes(observed.run.errors));
  ExpectSameTree(ReadTree(folder / "out"), observed.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, Case, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
