// What users read before they run anything: the --help text fits 80 columns,
// the man page sets without a warning, and the shell examples of the README
// and the man page run as written with the built program, in a scratch
// folder holding pictures of the names they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/posix_command_line.h"
#include "support/png_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Columns a terminal gives a line: two for a character of three UTF-8 bytes
// or more (Japanese; Shift_JIS gives it two bytes), one for any other.
size_t Columns(const std::string& line) {
  size_t columns = 0;
  for (size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    const size_t size = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    columns += size >= 3 ? 2 : 1;
    i += size;
  }
  return columns;
}

TEST(Docs, HelpFitsEightyColumnsInBothLanguages) {
  for (const char* language : {"--lang=en", "--lang=ja"}) {
    SCOPED_TRACE(language);
    const RunResult help = RunBinary({"--help", language});
    ASSERT_EQ(help.exitStatus, 0);
    size_t lines = 0;
    size_t start = 0;
    for (size_t end = help.console.find('\n'); end != std::string::npos;
         start = end + 1, end = help.console.find('\n', start)) {
      const std::string line = help.console.substr(start, end - start);
      EXPECT_LE(Columns(line), 80u) << line;
      ++lines;
    }
    EXPECT_GT(lines, 40u);
    // The longest help goes on in its column, to its last word.
    const size_t depth = help.console.find("--depth=4|8");
    ASSERT_NE(depth, std::string::npos);
    const size_t second = help.console.find('\n', depth) + 1;
    const size_t third = help.console.find('\n', second) + 1;
    const size_t fourth = help.console.find('\n', third) + 1;
    for (const size_t line : {second, third, fourth})
      EXPECT_EQ(help.console.compare(line, 32, std::string(32, ' ')), 0) << help.console;
    EXPECT_NE(help.console.find(")\n", fourth), std::string::npos);
  }
}

#if !defined(_WIN32) && !defined(QUARVEL_CROSS_BUILD)

fs::path ManPage() { return fs::path(QUARVEL_README).parent_path() / "quarvel.1"; }

// groff as man runs it (tables, UTF-8 input, terminal output), all warnings
// on, at the widths of an 80-column terminal.
TEST(Docs, ManPageSetsWithoutWarnings) {
  if (!OnPath("groff")) GTEST_SKIP() << "no groff on PATH";
  TempDir dir;
  for (const char* width : {"78n", "80n"}) {
    SCOPED_TRACE(width);
    const std::string command = std::string("groff -k -t -man -Tutf8 -ww -z -rLL=") + width + " " +
                                ShellQuote(ManPage().string());
    EXPECT_TRUE(RunIn(dir.path, command + " 2>&1 | (! grep .)"));
  }
}

// The words of a roff macro line, quoted ones whole, set as one text (the
// font macros alternate fonts without a space); a plain line as it stands.
std::string RoffText(const std::string& line) {
  std::string text;
  if (!line.starts_with(".")) {
    text = line;
  } else {
    bool quoted = false;
    for (size_t i = line.find(' ') == std::string::npos ? line.size() : line.find(' ') + 1;
         i < line.size(); ++i) {
      if (line[i] == '"')
        quoted = !quoted;
      else if (line[i] != ' ' || quoted)
        text += line[i];
    }
  }
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\-") == 0) {
      plain += '-';
      ++i;
    } else if (text.compare(i, 2, "\\f") == 0) {
      i += 2;  // a font change: \fB, \fI, \fR, \fP
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// A value syntax compared as the usage text and the man page may each spell
// it: "=file" and "=FILE", "={8|16}" and "=8|16".
std::string Syntax(std::string_view spelled) {
  std::string syntax;
  for (const char c : spelled)
    if (c != '{' && c != '}')
      syntax += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return syntax;
}

// The man page's options, from the tags of its option lists (OPTIONS and
// DRAWING BACK): each long option's value syntaxes in order, and the
// one-letter form a tag gives beside it.
struct ManOptions {
  std::map<std::string, std::vector<std::string>> syntaxes;
  std::map<std::string, char> letters;
};

void ReadTag(const std::string& tag, ManOptions& options) {
  char letter = 0;
  for (size_t start = 0; start < tag.size();) {
    size_t end = tag.find(", ", start);
    if (end == std::string::npos) end = tag.size();
    const std::string spelled = tag.substr(start, end - start);
    start = end + 2;
    if (spelled.size() >= 2 && spelled[0] == '-' && spelled[1] != '-') {
      letter = spelled[1];
      continue;
    }
    const size_t value = spelled.find_first_of("=[");
    const std::string name = spelled.substr(0, value);
    options.syntaxes[name].push_back(
        Syntax(value == std::string::npos ? "" : spelled.substr(value)));
    if (letter != 0) options.letters[name] = letter;
  }
}

ManOptions ManPageOptions() {
  const std::string page = ReadText(ManPage().string());
  ManOptions options;
  for (const char* section : {".SH OPTIONS\n", ".SH \"DRAWING BACK\"\n"}) {
    const size_t begin = page.find(section);
    EXPECT_NE(begin, std::string::npos) << section;
    const size_t end = page.find("\n.SH ", begin + 1);
    std::istringstream lines(page.substr(begin, end - begin));
    bool tagNext = false;
    for (std::string line; std::getline(lines, line);) {
      if (tagNext && RoffText(line).starts_with("-")) ReadTag(RoffText(line), options);
      tagNext = line == ".TP" || line == ".TQ";
    }
  }
  return options;
}

// One spelling of the man page in the table's terms: the forms of one
// option, a bare one and "=low", "=cell", are the optional "[=LOW|CELL]".
std::string Merged(const std::vector<std::string>& forms) {
  if (std::find(forms.begin(), forms.end(), "") == forms.end() || forms.size() < 2)
    return forms.front();
  std::string values;
  for (const std::string& form : forms)
    if (!form.empty()) values += (values.empty() ? "" : "|") + form.substr(1);
  return "[=" + values + "]";
}

// Every option of the table is in the man page with the value syntax of
// --help and its one-letter form, and the man page lists no other. A form a
// section gives twice (--cells=FILE for --render) is a use of the same
// syntax: an optional value given.
TEST(Docs, ManPageListsTheOptionsOfTheTable) {
  const ManOptions man = ManPageOptions();
  std::set<std::string> inTable;
  for (const PosixOption& option : PosixOptions()) {
    const std::string name(option.name);
    SCOPED_TRACE(name);
    inTable.insert(name);
    const std::string syntax = Syntax(OptionSpelling(option).substr(name.size()));
    const auto found = man.syntaxes.find(name);
    ASSERT_NE(found, man.syntaxes.end()) << "not in the man page";
    std::vector<std::string> forms;
    for (const std::string& form : found->second) {
      const bool given = syntax.starts_with("[=") && "[" + form + "]" == syntax;
      if (!given) forms.push_back(form);
    }
    EXPECT_EQ(forms.empty() ? syntax : Merged(forms), syntax);
    const auto letter = man.letters.find(name);
    EXPECT_EQ(letter == man.letters.end() ? 0 : letter->second, option.letter);
  }
  for (const auto& [name, forms] : man.syntaxes)
    EXPECT_TRUE(inTable.contains(name)) << name << " is in the man page but not an option";
}

// A runnable example is marked in the README by "<!-- example (the tests run
// it) -->" before its fenced block, and in the man page by the comment
// ".\" example (the tests run it)" before its lines (up to the next
// paragraph), which hold a command each as `.B "..."` or plain in `.nf`.
const char* const kMarker = "example (the tests run it)";

std::vector<std::string> ReadmeExamples() {
  const std::string readme = ReadText(QUARVEL_README);
  std::vector<std::string> examples;
  const std::string marker = std::string("<!-- ") + kMarker + " -->";
  for (size_t at = readme.find(marker); at != std::string::npos; at = readme.find(marker, at + 1)) {
    const size_t start = readme.find('\n', readme.find("```", at)) + 1;
    examples.push_back(readme.substr(start, readme.find("```", start) - start));
  }
  return examples;
}

// The text a roff line stands for, for the escapes the examples use.
std::string Unescaped(std::string line) {
  const std::array<std::pair<std::string, std::string>, 5> escapes = {
      {{"\\-", "-"}, {"\\(rs", "\\"}, {"\\&", ""}, {"\\|", ""}, {"\\e", "\\"}}};
  for (const auto& [escape, text] : escapes)
    for (size_t at = line.find(escape); at != std::string::npos; at = line.find(escape, at))
      line.replace(at, escape.size(), text);
  return line;
}

std::vector<std::string> ManExamples() {
  std::vector<std::string> examples;
  std::string page = ReadText(ManPage().string());
  const std::string marker = std::string(".\\\" ") + kMarker + "\n";
  for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
    std::string script;
    size_t line = at + marker.size();
    for (size_t end = page.find('\n', line); end != std::string::npos;
         line = end + 1, end = page.find('\n', line)) {
      const std::string text = page.substr(line, end - line);
      if (text == ".PP" || text.starts_with(".SH") || text.starts_with(".SS")) break;
      if (text.starts_with(".B \"") && text.ends_with("\""))
        script += Unescaped(text.substr(4, text.size() - 5)) + "\n";
      else if (!text.starts_with("."))
        script += Unescaped(text) + "\n";
    }
    examples.push_back(script);
  }
  return examples;
}

// One of four 8x8 cells: the pictures below arrange the same four, so any of
// them may be checked against a cell table made from another.
uint8_t CellPixel(int cell, int x, int y) {
  switch (cell) {
    case 0:
      return static_cast<uint8_t>(1 + (x + y) % 4);
    case 1:
      return x < 4 ? 5 : 6;
    case 2:
      return static_cast<uint8_t>(8 + x * y % 7);
    default:
      return static_cast<uint8_t>(0x20 + y);
  }
}

// Picture `n`: width x height of those cells, shifted by n in scan order.
uint8_t LevelPixel(int n, int32_t width, int x, int y) {
  const int position = y / 8 * (width / 8) + x / 8;
  return CellPixel((position + n) % 4, x % 8, y % 8);
}

// 256 colours, a 40-byte header and the whole colour table: the pixels start
// at byte 1078, as the examples that compare them say.
std::vector<uint8_t> LevelBmp(int n, int32_t width, int32_t height) {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = width;
  fixture.height = height;
  fixture.pixels =
      MakePixels(width, height, [n, width](int x, int y) { return LevelPixel(n, width, x, y); });
  return BuildBmp(fixture);
}

// The banks example: three 8x8 cells of one shape (colours 1-4 on the left,
// 0 on the right) in banks 1 and 3, then mirrored left-right in bank 2.
std::vector<uint8_t> BanksBmp() {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 24;
  fixture.height = 8;
  fixture.pixels = MakePixels(24, 8, [](int x, int /*y*/) {
    const int cell = x / 8;
    const int column = cell == 2 ? 7 - x % 8 : x % 8;
    const int banks[] = {1, 3, 2};
    return banks[cell] * 16 + (column < 4 ? column + 1 : 0);
  });
  return BuildBmp(fixture);
}

// The levels as truecolour: every index its own colour, distinct in 15 bits.
std::vector<uint8_t> LevelPng(int n) {
  PngPicture picture;
  picture.width = 32;
  picture.height = 16;
  picture.colourType = 2;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const int index = LevelPixel(n, 32, x, y);
      picture.samples.insert(
          picture.samples.end(),
          {static_cast<uint16_t>(index % 32 * 8), static_cast<uint16_t>(index / 32 * 8 + 64), 128});
    }
  return WritePngPicture(picture);
}

// The automatic palette's example: 16x8 RGBA, reds on the left and greens on
// the right in one pattern, the first pixel of each row transparent.
std::vector<uint8_t> RedsAndGreensPng() {
  PngPicture picture;
  picture.width = 16;
  picture.height = 8;
  picture.colourType = 6;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const auto level = static_cast<uint16_t>(((x % 8 + y * 7) % 15 + 1) * 8);
      const bool left = x < 8;
      picture.samples.insert(picture.samples.end(), {static_cast<uint16_t>(left ? level : 0),
                                                     static_cast<uint16_t>(left ? 0 : level), 0,
                                                     static_cast<uint16_t>(x % 8 == 0 ? 0 : 255)});
    }
  return WritePngPicture(picture);
}

void WritePictures(const fs::path& root) {
  fs::create_directories(root / "gfx");
  const std::array<const char*, 4> levels = {"title", "level1", "level2", "level3"};
  for (size_t n = 0; n < levels.size(); ++n) {
    WriteBytes((root / (std::string(levels[n]) + ".bmp")).string(),
               LevelBmp(static_cast<int>(n), 32, 16));
    WriteBytes((root / (std::string(levels[n]) + ".png")).string(), LevelPng(static_cast<int>(n)));
  }
  WriteBytes((root / "gfx/level1.bmp").string(), LevelBmp(1, 32, 16));
  WriteBytes((root / "map.bmp").string(), LevelBmp(0, 512, 512));
  WriteBytes((root / "level.bmp").string(), BanksBmp());
  WriteBytes((root / "pic.png").string(), RedsAndGreensPng());
}

// Each example in a folder of its own, by bash (the examples use its `<()`),
// stopping at the first command that fails, with `quarvel` the built program.
void RunExamples(const std::vector<std::string>& examples) {
  for (const std::string& example : examples) {
    SCOPED_TRACE(example);
    TempDir dir;
    WritePictures(dir.path);
    fs::create_directories(dir.path / "bin");
    fs::create_symlink(QUARVEL_BINARY, dir.path / "bin/quarvel");
    WriteText(dir / "example.sh", example);
    EXPECT_TRUE(RunIn(dir.path, "PATH=\"$PWD/bin:$PATH\" bash -e -o pipefail example.sh"));
  }
}

TEST(Docs, ReadmeExamplesRunAsWritten) {
  if (!OnPath("bash") || !OnPath("cmp") || !OnPath("tail")) GTEST_SKIP() << "no bash, cmp or tail";
#ifndef QUARVEL_HAVE_PNG
  GTEST_SKIP() << "the examples read PNG pictures: a build without libpng";
#endif
  const std::vector<std::string> examples = ReadmeExamples();
  EXPECT_GE(examples.size(), 5u);
  RunExamples(examples);
}

TEST(Docs, ManPageExamplesRunAsWritten) {
  if (!OnPath("bash") || !OnPath("cmp") || !OnPath("tail")) GTEST_SKIP() << "no bash, cmp or tail";
#ifndef QUARVEL_HAVE_PNG
  GTEST_SKIP() << "the examples read PNG pictures: a build without libpng";
#endif
  const std::vector<std::string> examples = ManExamples();
  EXPECT_GE(examples.size(), 5u);
  RunExamples(examples);
}

#endif

}  // namespace
