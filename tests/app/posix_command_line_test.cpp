// The POSIX-style grammar: which lines take it, that each option sets exactly
// what its slash command sets, its malformed options, --help and --version.
#include "app/posix_command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "app/arguments.h"
#include "app/command_line.h"
#include "support/test_support.h"

namespace {

using Args = std::vector<std::string>;

struct Parsed {
  SlashLine result;      // the slash grammar's
  ParseOutcome outcome;  // the POSIX grammar's, as the run sees it
  Settings settings;
  std::string printed;
  std::string errors;  // standard error
};

// In Japanese unless the line names its own language: the messages below
// are the Japanese ones, whatever the locale of the machine running the tests.
Parsed ParsePosix(const Args& args, const char* language = "--lang=ja") {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Console console{in, out};
  console.err = &err;
  Parsed p{SlashLine::Empty, ParseOutcome::Usage, {}, {}, {}};
  Args line{language};
  line.insert(line.end(), args.begin(), args.end());
  // No banner, so what is printed is the option's message alone.
  p.outcome = ParseArguments(line, p.settings, console, "");
  p.printed = ConsoleTextOf(out.str());
  p.errors = ConsoleTextOf(err.str());
  return p;
}

Parsed ParseSlash(const Args& args) {
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  Parsed p{SlashLine::Empty, ParseOutcome::Usage, {}, {}, {}};
  p.result = ParseCommandLine(args, p.settings, console);
  p.printed = ConsoleTextOf(out.str());
  return p;
}

// Names with "/" cannot be written as slash commands; they are taken whole.
TEST(PosixCommandLine, NamesKeepTheirFolders) {
  const Parsed p = ParsePosix({"gfx/level1.bmp", "--layout=out/map.lay", "--cells=/abs/t.cel",
                               "--palette=../p 1.pal", "--sheet"});
  ASSERT_EQ(p.outcome, ParseOutcome::Run);
  EXPECT_EQ(p.settings.inputPath, "gfx/level1.bmp");
  EXPECT_EQ(p.settings.layoutPath, "out/map.lay");
  EXPECT_EQ(p.settings.cellPath, "/abs/t.cel");
  EXPECT_EQ(p.settings.palettePath, "../p 1.pal");
}

TEST(PosixCommandLine, AbsoluteInputAfterAnOptionOrDoubleDash) {
  for (const Args& args : {Args{"--layout", "/abs/gfx/pic.bmp"}, Args{"--", "/abs/gfx/pic.bmp"},
                           Args{"-q", "/abs/gfx/pic.bmp"}}) {
    EXPECT_EQ(ChooseGrammar(args), Grammar::Posix);
    const Parsed p = ParsePosix(args);
    EXPECT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(p.settings.inputPath, "/abs/gfx/pic.bmp");
  }
}

// A value taken from the next argument is taken whatever it looks like.
TEST(PosixCommandLine, SeparateValueIsTakenWhole) {
  const Parsed p = ParsePosix({"--append", "--help", "pic.bmp"});
  ASSERT_EQ(p.outcome, ParseOutcome::Run);
  EXPECT_EQ(p.settings.cellPath, "--help");
  EXPECT_EQ(p.settings.inputPath, "pic.bmp");
}

// ---------------------------------------------------------------------------
// Which grammar a line takes.

TEST(ChooseGrammar, FirstArgumentWithTextDecides) {
  struct Case {
    Args args;
    Grammar grammar;
  };
  const Case cases[] = {
      {{}, Grammar::Slash},
      {{"", ""}, Grammar::Slash},
      {{" ", "\t"}, Grammar::Slash},
      {{"/DC16-16"}, Grammar::Slash},
      {{"/DC16", "-8"}, Grammar::Slash},
      {{"/Fpic.bmp", "--layout"}, Grammar::Slash},
      {{"  /Fa.bmp"}, Grammar::Slash},
      {{"", " ", "\t/Fa.bmp", "x.bmp"}, Grammar::Slash},
      {{"/"}, Grammar::Slash},
      {{"pic.bmp"}, Grammar::Posix},
      {{" pic.bmp", "/LB"}, Grammar::Posix},
      {{"", "-q", "/Fa.bmp"}, Grammar::Posix},
      {{"--", "/abs/a.bmp"}, Grammar::Posix},
      {{"gfx/level1.bmp", "--layout"}, Grammar::Posix},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(ChooseGrammar(c.args), c.grammar) << shown;
  }
}

// Slash lines go through ParseArguments exactly as through ParseCommandLine,
// the banner first; "-" inside them stays the slash separator.
TEST(ParseArguments, SlashLinesReadAsBefore) {
  const std::string banner = "** banner **\n";
  const Args lines[] = {
      {},
      {"", ""},
      {"/DC16-16"},
      {"/DC16", "-8"},
      {"/DC16", " ", "-8", "/Fa.bmp"},
      {"/Fa.bmp/LB/V3/Z0-0-8-8"},
      {" /Fmy pic.bmp", "/CRref.cel"},
      {"/DC8/Fa.bmp"},
      {"/N/A"},
      {"/A"},
  };
  for (const Args& args : lines) {
    const Parsed slash = ParseSlash(args);
    std::istringstream in;
    std::ostringstream out;
    Console console{in, out};
    Settings settings;
    const ParseOutcome outcome = ParseArguments(args, settings, console, banner);
    const ParseOutcome expected = slash.result == SlashLine::Empty       ? ParseOutcome::Usage
                                  : slash.result == SlashLine::Malformed ? ParseOutcome::Malformed
                                                                         : ParseOutcome::Run;
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_EQ(outcome, expected) << shown;
    EXPECT_EQ(ConsoleTextOf(out.str()), banner + slash.printed) << shown;
    EXPECT_EQ(SettingsFields(settings), SettingsFields(slash.settings)) << shown;
  }
  Settings settings;
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  ParseArguments({"/DC16", "-8"}, settings, console, banner);
  EXPECT_EQ(settings.cellWidth, 16);
  EXPECT_EQ(settings.cellHeight, 8);
}

// ---------------------------------------------------------------------------
// Malformed options: each class with its message.

struct MalformedCase {
  Args args;
  std::string message;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << '[' << a << ']';
}

const std::string kSize = "(幅x高さ、それぞれ1～2147483647)\n";
const std::string kRegion = "(X,Y,幅,高さ、X,Yは0～2147483647、幅,高さは1～2147483647)\n";

std::string Bad(const std::string& option, const std::string& value, const std::string& expects) {
  return option + " のパラメーターが不正です [" + option + "=" + value + "] " + expects;
}

class PosixMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(PosixMalformed, MessageAndResult) {
  const MalformedCase& c = GetParam();
  const Parsed p = ParsePosix(c.args);
  EXPECT_EQ(p.outcome, ParseOutcome::Malformed);
  EXPECT_EQ(p.printed, "");
  EXPECT_EQ(p.errors, "quarvel: " + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, PosixMalformed,
    ::testing::Values(
        // Unknown options, long and short; no abbreviations.
        MalformedCase{{"--frob"}, "不明なオプションが指定されました [--frob]\n"},
        MalformedCase{{"pic.bmp", "--frob=1"}, "不明なオプションが指定されました [--frob]\n"},
        MalformedCase{
            {"--lay"},
            "不明なオプションが指定されました [--lay]\nquarvel: --layoutのことですか？\n"},
        MalformedCase{
            {"---layout"},
            "不明なオプションが指定されました [---layout]\nquarvel: --layoutのことですか？\n"},
        MalformedCase{{"--zzzz"}, "不明なオプションが指定されました [--zzzz]\n"},
        MalformedCase{{"-x"}, "不明なオプションが指定されました [-x]\n"},
        MalformedCase{{"-iz"}, "不明なオプションが指定されました [-z]\n"},
        // A value missing at the end, or given to a switch.
        MalformedCase{{"pic.bmp", "--cell"}, "--cell のパラメーターがありません " + kSize},
        MalformedCase{{"--reference"}, "--reference のパラメーターがありません (ファイル名)\n"},
        MalformedCase{{"--sheet=yes"}, "--sheet はパラメーターを取りません [--sheet=yes]\n"},
        MalformedCase{{"--header="}, "--header はパラメーターを取りません [--header=]\n"},
        // Sizes: both numbers, more than 0, digits only (or 0x and hex digits), 32-bit.
        MalformedCase{{"--cell=0x8"}, Bad("--cell", "0x8", kSize)},
        MalformedCase{{"--cell=8x0"}, Bad("--cell", "8x0", kSize)},
        MalformedCase{{"--cell=8"}, Bad("--cell", "8", kSize)},
        MalformedCase{{"--cell=8x8x8"}, Bad("--cell", "8x8x8", kSize)},
        MalformedCase{{"--cell=8-8"}, Bad("--cell", "8-8", kSize)},
        MalformedCase{{"--cell=+8x8"}, Bad("--cell", "+8x8", kSize)},
        MalformedCase{{"--cell", " 8x8"}, Bad("--cell", " 8x8", kSize)},
        MalformedCase{{"--cell=2147483648x8"}, Bad("--cell", "2147483648x8", kSize)},
        MalformedCase{{"--group=8x99999999999999999999"},
                      Bad("--group", "8x99999999999999999999", kSize)},
        MalformedCase{{"--group=x"}, Bad("--group", "x", kSize)},
        // Region: four numbers, width and height more than 0.
        MalformedCase{{"--region=0,0,16"}, Bad("--region", "0,0,16", kRegion)},
        MalformedCase{{"--region=0,0,16,0"}, Bad("--region", "0,0,16,0", kRegion)},
        MalformedCase{{"--region=-1,0,8,8"}, Bad("--region", "-1,0,8,8", kRegion)},
        MalformedCase{{"--region=0,0,2147483648,8"}, Bad("--region", "0,0,2147483648,8", kRegion)},
        MalformedCase{{"--region=0-0-8-8"}, Bad("--region", "0-0-8-8", kRegion)},
        // Offset and bank ranges.
        MalformedCase{{"--offset=-1"}, Bad("--offset", "-1", "(0～2147483647)\n")},
        MalformedCase{{"--offset="}, Bad("--offset", "", "(0～2147483647)\n")},
        MalformedCase{{"--offset=2147483648"}, Bad("--offset", "2147483648", "(0～2147483647)\n")},
        MalformedCase{{"--bank=16"}, Bad("--bank", "16", "(0～15)\n")},
        MalformedCase{{"--bank", "1x"}, Bad("--bank", "1x", "(0～15)\n")},
        // Hexadecimal: "0x" and hex digits only, within the same range.
        MalformedCase{{"--offset=0x"}, Bad("--offset", "0x", "(0～2147483647)\n")},
        MalformedCase{{"--offset=0xG"}, Bad("--offset", "0xG", "(0～2147483647)\n")},
        MalformedCase{{"--offset=0x80000000"}, Bad("--offset", "0x80000000", "(0～2147483647)\n")},
        MalformedCase{{"--offset=-0x1"}, Bad("--offset", "-0x1", "(0～2147483647)\n")},
        MalformedCase{{"--offset=x10"}, Bad("--offset", "x10", "(0～2147483647)\n")},
        MalformedCase{{"--bank=0x10"}, Bad("--bank", "0x10", "(0～15)\n")},
        MalformedCase{{"--cell=0x0x8"}, Bad("--cell", "0x0x8", kSize)},
        // Bit widths and flips: the listed words only.
        MalformedCase{{"--entry-bits=32"}, Bad("--entry-bits", "32", "(8 または 16)\n")},
        MalformedCase{{"--source-bits=1"}, Bad("--source-bits", "1", "(8 または 16)\n")},
        MalformedCase{{"--flip=yes"}, Bad("--flip", "yes", "(none, v, h, both のいずれか)\n")},
        MalformedCase{{"--flip=V"}, Bad("--flip", "V", "(none, v, h, both のいずれか)\n")},
        MalformedCase{{"--banks=Cell"}, Bad("--banks", "Cell", "(low、cell または group)\n")},
        MalformedCase{{"--banks=high"}, Bad("--banks", "high", "(low、cell または group)\n")},
        MalformedCase{{"--sprites=12x16"},
                      Bad("--sprites", "12x16", "(WxH (8の倍数、2040まで))\n")},
        MalformedCase{{"--sprites=2048x8"},
                      Bad("--sprites", "2048x8", "(WxH (8の倍数、2040まで))\n")},
        MalformedCase{{"--pivot=4"}, Bad("--pivot", "4", "(X,Y (画素))\n")},
        // Required file names may not be empty.
        MalformedCase{{"--append="}, Bad("--append", "", "(ファイル名)\n")},
        MalformedCase{{"--reference", ""}, Bad("--reference", "", "(ファイル名)\n")},
        MalformedCase{{"--append="}, Bad("--append", "", "(ファイル名)\n")},
        // One input only.
        MalformedCase{{"@no-such-list.txt"}, "ファイル一覧を読めません [no-such-list.txt]\n"},
        // Compression: the format names and "none" only, in lower case.
        MalformedCase{{"--compress=zip"},
                      Bad("--compress", "zip",
                          "(lz77, lz77-vram, rle, huff4, huff8, auto, none のいずれか)\n")},
        MalformedCase{{"--compress-cells=LZ77"},
                      Bad("--compress-cells", "LZ77",
                          "(lz77, lz77-vram, rle, huff4, huff8, auto, none のいずれか)\n")},
        MalformedCase{{"pic.bmp", "--compress-layout"},
                      "--compress-layout のパラメーターがありません (lz77, lz77-vram, rle, huff4, "
                      "huff8, auto, none のいずれか)\n"},
        MalformedCase{{"--compressed-input=yes"},
                      "--compressed-input はパラメーターを取りません [--compressed-input=yes]\n"},
        // Outside text is never a format.
        MalformedCase{{"--cell=%s%n%d"}, Bad("--cell", "%s%n%d", kSize)}));

// A per-data option beats --compress whichever comes first; "none" is a
// choice of its own (plain), not the absence of one.
TEST(PosixCommandLine, CompressionOptionsKeepWhatWasGiven) {
  const Parsed p =
      ParsePosix({"pic.bmp", "--compress-cells=huff8", "--compress=rle", "--compress-palette=none",
                  "--compress", "lz77-vram", "--compressed-input"});
  ASSERT_EQ(p.outcome, ParseOutcome::Run);
  const Settings& s = p.settings;
  EXPECT_TRUE(s.compressAll.given);
  EXPECT_EQ(s.compressAll.format, CompressionFormat::Lz77Vram);
  EXPECT_TRUE(s.compressCells.given);
  EXPECT_EQ(s.compressCells.format, CompressionFormat::Huff8);
  EXPECT_FALSE(s.compressLayout.given);
  EXPECT_TRUE(s.compressPalette.given);
  EXPECT_EQ(s.compressPalette.format, std::nullopt);
  EXPECT_TRUE(s.compressedInput);
  EXPECT_FALSE(ParsePosix({"pic.bmp"}).settings.compressedInput);
}

// Per-cell banks have no slash command: --banks=cell is the 4-bit cells of
// /CP with the bank of each entry taken from its cell.
TEST(PosixCommandLine, BanksPerCell) {
  const Parsed p = ParsePosix({"--banks=cell", "pic.bmp"});
  EXPECT_EQ(p.outcome, ParseOutcome::Run);
  Settings expected;
  expected.inputPath = "pic.bmp";
  expected.bankedCells = expected.bankOfEachCell = true;
  EXPECT_EQ(SettingsFields(p.settings), SettingsFields(expected));
}

// The first malformed option ends the reading; later ones are not looked at.
TEST(PosixCommandLine, FirstMalformedOptionEndsTheReading) {
  const Parsed p = ParsePosix({"--bank=3", "--bank=99", "--frob", "--layout"});
  EXPECT_EQ(p.outcome, ParseOutcome::Malformed);
  EXPECT_EQ(p.errors, "quarvel: " + Bad("--bank", "99", "(0～15)\n"));
  EXPECT_EQ(p.settings.entryBank, 3);
  EXPECT_FALSE(p.settings.writeLayout);
}

// Unlike the slash grammar's, a quiet switch never hides the reason.
TEST(PosixCommandLine, QuietNeverHidesTheMessage) {
  for (const Args& args : {Args{"-q", "--frob"}, Args{"-qz"}, Args{"--quiet", "--bank=16"}}) {
    const Parsed p = ParsePosix(args);
    EXPECT_EQ(p.outcome, ParseOutcome::Malformed);
    EXPECT_EQ(p.printed, "");
    EXPECT_EQ(p.errors.rfind("quarvel: ", 0), 0u) << p.errors;
  }
}

// The same faults in English, and --lang itself checked like any value.
TEST(PosixCommandLine, EnglishMessages) {
  struct Case {
    Args args;
    std::string errors;
  };
  const Case cases[] = {
      {{"--frob"}, "quarvel: unknown option [--frob]\n"},
      {{"--cell"}, "quarvel: --cell needs a value (WxH, each 1 to 2147483647)\n"},
      {{"--bank=16"}, "quarvel: --bank has a bad value [--bank=16] (0 to 15)\n"},
      {{"--sheet=1"}, "quarvel: --sheet takes no value [--sheet=1]\n"},
      {{"--lang=fr"}, "quarvel: --lang has a bad value [--lang=fr] (en or ja)\n"},
  };
  for (const Case& c : cases) {
    const Parsed p = ParsePosix(c.args, "--lang=en");
    EXPECT_EQ(p.outcome, ParseOutcome::Malformed) << c.args[0];
    EXPECT_EQ(p.errors, c.errors);
  }
  // The last --lang wins, and it speaks for a fault that comes before it.
  EXPECT_EQ(ParsePosix({"--frob", "--lang", "en"}).errors, "quarvel: unknown option [--frob]\n");
  EXPECT_EQ(ParsePosix({"--lang=ja"}, "--lang=en").settings.language, Language::Japanese);
  // After "--" it is a file name.
  EXPECT_EQ(ParsePosix({"--", "--lang=en"}).settings.inputPath, "--lang=en");
}

// ---------------------------------------------------------------------------
// --help and --version.

TEST(PosixCommandLine, HelpAndVersionWhenTheyComeFirst) {
  struct Case {
    Args args;
    ParseOutcome outcome;
  };
  const Case cases[] = {
      {{"--help"}, ParseOutcome::Help},
      {{"-h"}, ParseOutcome::Help},
      {{"pic.bmp", "-qh", "--frob"}, ParseOutcome::Help},
      {{"--version"}, ParseOutcome::Version},
      {{"--version", "--help"}, ParseOutcome::Version},
      {{"--frob", "--help"}, ParseOutcome::Malformed},
      {{"--help=x"}, ParseOutcome::Malformed},
  };
  for (const Case& c : cases) {
    const Parsed p = ParsePosix(c.args);
    EXPECT_EQ(p.outcome, c.outcome) << c.args[0];
    if (c.outcome != ParseOutcome::Malformed) {
      EXPECT_EQ(p.printed, "");
    }
  }
}

TEST(PosixRun, VersionIsOneLineWithoutBanner) {
  for (const Args& args : {Args{"--version"}, Args{"-q", "--version"}}) {
    const RunResult r = RunInProcess(args);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.console, "quarvel 1.04a\n");
  }
}

// The text after an option's spelling on its line of the usage text.
std::string HelpAfter(const std::string& usage, const std::string& spelled) {
  const size_t at = usage.find("\n" + spelled + " ");
  if (at == std::string::npos) return {};
  const size_t start = usage.find_first_not_of(' ', at + 1 + spelled.size());
  return usage.substr(start, usage.find('\n', start) - start);
}

// Every option of the table has its line in --help, in both languages,
// beginning its own help, and states its default where the table gives one;
// an option that takes a value says what it expects when it is refused.
TEST(PosixOptions, EveryOptionHasItsHelpLine) {
  for (const Language language : {Language::Japanese, Language::English}) {
    const bool english = language == Language::English;
    SCOPED_TRACE(english ? "en" : "ja");
    const std::string usage = RunInProcess({"--help", english ? "--lang=en" : "--lang=ja"}).console;
    std::set<std::string> helps;
    for (const PosixOption& option : PosixOptions()) {
      SCOPED_TRACE(std::string(option.name));
      const std::string prefix =
          option.letter != 0 ? std::string("  -") + option.letter + ", " : std::string(6, ' ');
      const std::string help = OptionHelp(option, language);
      const std::string line = HelpAfter(usage, prefix + OptionSpelling(option));
      EXPECT_FALSE(line.empty()) << usage;
      EXPECT_EQ(help.rfind(line, 0), 0u) << line;
      EXPECT_TRUE(helps.insert(help).second) << "a help shared with another option";
      EXPECT_EQ(option.expects.has_value(), option.takes != Takes::Nothing);
      if (!option.byDefault.empty()) {
        const std::string stated =
            (english ? "default " : "初期値 ") + std::string(option.byDefault);
        EXPECT_NE(help.find(stated), std::string::npos) << help;
      }
    }
  }
}

TEST(PosixRun, HelpComesWithoutBanner) {
  const RunResult r = RunInProcess({"--help", "--lang=ja"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console.rfind("\n usage : quarvel [オプション] 入力ファイル\n", 0), 0u) << r.console;
  EXPECT_EQ(r.console.find("**"), std::string::npos);
  EXPECT_NE(r.console.find("0x をつけて16進数でも指定可"), std::string::npos);
  // A help too long for 80 columns goes on in the help's column.
  EXPECT_NE(
      r.console.find("--c[=FILE]                セル・レイアウト・パレットをC配列で出力、\n"
                     "                                ヘッダ(.h)を横に (省略時は 入力名.c)\n"),
      std::string::npos);
  EXPECT_EQ(RunInProcess({"--lang=ja", "-h"}).console, r.console);
  // The English text lists the same options in ASCII; the help of each
  // wraps at its own words, so only the lines naming an option pair up.
  const RunResult english = RunInProcess({"--help", "--lang=en"});
  EXPECT_EQ(english.console.rfind("\n usage : quarvel [options] INPUT\n", 0), 0u);
  const auto optionLines = [](const std::string& text) {
    size_t count = 0;
    for (size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ", at + 1))
      count += text.compare(at + 1, 8, "      --") == 0 ||
               (text.compare(at + 1, 3, "  -") == 0 && text.compare(at + 5, 2, ", ") == 0);
    return count;
  };
  EXPECT_EQ(optionLines(english.console), optionLines(r.console));
  for (const char c : english.console) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_NE(
      english.console.find("\n      --layout[=FILE]           write the layout (/LB, default: "
                           "input name.lay)\n"),
      std::string::npos)
      << english.console;
}

// A malformed option ends the run with the usage status, its reason on
// standard error with the way to the option list.
TEST(PosixRun, MalformedOptionStopsTheRun) {
  const RunResult r = RunInProcess({"pic.bmp", "--cell=0x8", "--lang=ja"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.console, "** quarvel version 1.04a **\n");
  EXPECT_EQ(r.errors, "quarvel: " + Bad("--cell", "0x8", kSize) +
                          "quarvel: オプションの一覧は quarvel --help で表示できます。\n");
  const RunResult quiet = RunInProcess({"-q", "--frob", "--lang=en"});
  EXPECT_EQ(quiet.exitStatus, 2);
  EXPECT_EQ(quiet.console, "");
  EXPECT_EQ(quiet.errors,
            "quarvel: unknown option [--frob]\nquarvel: quarvel --help lists the options.\n");
}

// Without an INPUT the POSIX line is malformed, as a bad option is: exit
// status 2 and the pointer to --help. The slash line keeps its refusal.
TEST(PosixRun, MissingInputIsAMalformedLine) {
  for (const Args& args : {Args{"--layout", "--lang=ja"}, Args{"-q", "--lang=ja"}}) {
    const RunResult posix = RunInProcess(args);
    EXPECT_EQ(posix.exitStatus, 2);
    EXPECT_EQ(posix.errors,
              "quarvel: 入力ファイルが指定されていません\n"
              "quarvel: オプションの一覧は quarvel --help で表示できます。\n");
  }
  EXPECT_EQ(RunInProcess({"--layout", "--lang=en"}).errors,
            "quarvel: no input picture given\nquarvel: quarvel --help lists the options.\n");
  const RunResult slash = RunInProcess({"/LB"});
  EXPECT_EQ(slash.exitStatus, 1);
  EXPECT_EQ(slash.console,
            "** quarvel version 1.04a **\nファイル名が指定されていません。処理を中止します。");
}

}  // namespace

// Several pictures: every name in order, the first also the run's input; a
// response file gives one name a line, blank lines skipped, spaces kept;
// one picture is the run of one picture.
TEST(PosixCommandLine, SeveralPicturesAndResponseFiles) {
  const std::string list = testing::TempDir() + "quarvel_pictures.txt";
  {
    std::ofstream file(list, std::ios::binary);
    file << "level 2.png\r\n\n   \nlevel3.bmp";
  }
  const Parsed p = ParsePosix({"a.bmp", "@" + list, "-j", "3", "--output-dir=out", "b.bmp"});
  ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.errors;
  EXPECT_EQ(p.settings.inputPaths,
            (std::vector<std::string>{"a.bmp", "level 2.png", "level3.bmp", "b.bmp"}));
  EXPECT_EQ(p.settings.inputPath, "a.bmp");
  EXPECT_EQ(p.settings.jobs, 3);
  EXPECT_EQ(p.settings.outputDir, "out");
  EXPECT_TRUE(ParsePosix({"a.bmp"}).settings.inputPaths.empty());
  // Past "--" a leading @ is a file name like any other.
  EXPECT_EQ(ParsePosix({"--", "@x.bmp", "y.bmp"}).settings.inputPaths,
            (std::vector<std::string>{"@x.bmp", "y.bmp"}));
  EXPECT_EQ(ParsePosix({"a.bmp", "--jobs=0"}).outcome, ParseOutcome::Malformed);
  std::remove(list.c_str());
}
