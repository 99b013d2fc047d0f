// Each POSIX line against the slash line it stands for, in one list: both
// parse to the same settings, and both runs, each in a folder holding only the
// picture, leave the same files and say the same in Japanese. The refusals of
// setup say the same, the POSIX run's on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "app/arguments.h"
#include "app/command_line.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using Tree = std::map<std::string, Bytes>;  // relative path -> contents

enum class Picture { Flips, Banks };

struct Pair {
  Args posix;
  Args slash;
  Picture picture = Picture::Flips;
  // The refusal of setup reads the same in both; the POSIX grammar's own
  // refusals (a missing input, a file it cannot read) say more.
  bool sameRefusal = false;
};

void PrintTo(const Pair& p, std::ostream* os) {
  for (const auto& a : p.posix) *os << '[' << a << ']';
}

// 64x32, 8-bit: many banks, for the 16-colour bank modes.
Bytes BanksPicture() {
  BmpFixture fixture;
  fixture.bits = 8;
  fixture.width = 64;
  fixture.height = 32;
  fixture.palette = DistinctPalette();
  fixture.pixels = ManyBanksPixels();
  return BuildBmp(fixture);
}

struct Parsed {
  bool ran = false;  // the grammar's result: go on and run
  Settings settings;
  std::string printed;
};

Parsed ParsePosix(const Args& args) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Console console{in, out};
  console.err = &err;
  Parsed p;
  Args line{"--lang=ja"};
  line.insert(line.end(), args.begin(), args.end());
  // No banner, so anything printed is a message of the parse.
  p.ran = ParseArguments(line, p.settings, console, "") == ParseOutcome::Run;
  p.printed = ConsoleTextOf(out.str()) + ConsoleTextOf(err.str());
  return p;
}

Parsed ParseSlash(const Args& args) {
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  Parsed p;
  p.ran = ParseCommandLine(args, p.settings, console) == SlashLine::WellFormed;
  p.printed = ConsoleTextOf(out.str());
  return p;
}

struct Outcome {
  RunResult run;
  Tree files;
};

// A run in a fresh folder holding only the picture, under the name the line gives.
Outcome RunBesidePicture(const Args& args, const Pair& pair, const std::string& inputName) {
  TempDir dir;
  if (!inputName.empty())
    WriteBytes(dir / inputName, pair.picture == Picture::Banks ? BanksPicture() : FlipPicture());
  Outcome outcome;
  outcome.run = RunInProcess(args, "", dir.path);
  outcome.files = ReadTree(dir.path);
  return outcome;
}

// A console text as the POSIX grammar writes it to standard error.
std::string AsDiagnostic(const std::string& text) {
  std::string lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines += "quarvel: " + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return lines;
}

class PosixEqualsSlash : public ::testing::TestWithParam<Pair> {};

TEST_P(PosixEqualsSlash, SameSettingsFilesAndConsole) {
  const Pair& pair = GetParam();
  ASSERT_EQ(ChooseGrammar(pair.posix), Grammar::Posix);
  ASSERT_EQ(ChooseGrammar(pair.slash), Grammar::Slash);
  const Parsed posixLine = ParsePosix(pair.posix);
  const Parsed slashLine = ParseSlash(pair.slash);
  EXPECT_TRUE(posixLine.ran);
  EXPECT_TRUE(slashLine.ran);
  EXPECT_EQ(posixLine.printed, "");
  EXPECT_EQ(SettingsFields(posixLine.settings), SettingsFields(slashLine.settings));

  Args posixArgs{"--lang=ja"};  // first: after "--" it would be a name
  posixArgs.insert(posixArgs.end(), pair.posix.begin(), pair.posix.end());
  const std::string inputName = slashLine.settings.inputPath;
  const Outcome posix = RunBesidePicture(posixArgs, pair, inputName);
  const Outcome slash = RunBesidePicture(pair.slash, pair, inputName);
  if (slash.run.exitStatus == 0) {
    EXPECT_EQ(posix.run.exitStatus, 0);
    // A quiet POSIX run that succeeds prints nothing at all.
    EXPECT_EQ(posix.run.console, posixLine.settings.logEnabled ? slash.run.console : "");
    EXPECT_EQ(posix.run.errors, "");
    EXPECT_GT(posix.files.size(), 1u) << "the run wrote nothing";
  } else if (pair.sameRefusal) {
    EXPECT_EQ(posix.run.exitStatus, slash.run.exitStatus);
    ASSERT_EQ(slash.run.console.rfind(posix.run.console, 0), 0u) << posix.run.console;
    EXPECT_EQ(posix.run.errors, AsDiagnostic(slash.run.console.substr(posix.run.console.size())));
  } else {
    EXPECT_NE(posix.run.exitStatus, 0);
  }
  EXPECT_EQ(posix.files, slash.files);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PosixEqualsSlash,
    ::testing::Values(
        Pair{{"pic.bmp"}, {"/Fpic.bmp"}},
        Pair{{"pic.bmp", "--layout", "--palette", "--flip=both"}, {"/Fpic.bmp/LB/PB/V3"}},
        Pair{{"pic.bmp", "--layout", "--palette", "--flip=both"},
             {"/Fpic.bmp", "/LB", "/PB", "/V3"}},
        Pair{{"--layout", "pic.bmp"}, {"/LB/Fpic.bmp"}}, Pair{{"", "pic.bmp", ""}, {"/Fpic.bmp"}},
        // Cell files: one path for all three, the last mode wins.
        Pair{{"--cells=a.cel", "p.bmp"}, {"/Fp.bmp/CNa.cel"}},
        // "--cells" alone takes no name: the next argument stays an option.
        Pair{{"p.bmp", "--reference=b.cel", "--cells", "--layout"}, {"/Fp.bmp/CRb.cel/CN/LB"}},
        Pair{{"--reference", "r.cel", "p.bmp"}, {"/CRr.cel/Fp.bmp"}},
        Pair{{"--append=x.cel"}, {"/CAx.cel"}},
        Pair{{"--reference=b.cel", "--cells=c.cel"}, {"/CRb.cel/CNc.cel"}},
        Pair{{"--cells=t.cel", "--reference=t.cel", "p.bmp"}, {"/CNt.cel/CRt.cel/Fp.bmp"}},
        // Outputs, named and unnamed.
        Pair{{"--layout=o.lay", "--palette=o.pal", "--cell-source=c.src", "--layout-source=l.src",
              "--palette-source=p.src", "--sheet"},
             {"/LBo.lay/PBo.pal/CSc.src/LSl.src/PSp.src/CG"}},
        Pair{{"pic.bmp", "--layout=o.lay", "--palette=o.pal", "--cell-source=c.src",
              "--layout-source=l.src", "--palette-source=p.src", "--sheet"},
             {"/Fpic.bmp/LBo.lay/PBo.pal/CSc.src/LSl.src/PSp.src/CG"}},
        Pair{{"--layout=", "--cell-source", "--layout-source", "--palette-source"},
             {"/LB/CS/LS/PS"}},
        Pair{{"pic.bmp", "--layout=", "--cell-source", "--layout-source", "--palette-source"},
             {"/Fpic.bmp/LB/CS/LS/PS"}},
        Pair{{"--cell-source", "--layout-source", "--palette-source", "--source-bits=8", "pic.bmp",
              "--sheet"},
             {"/Fpic.bmp/CS/LS/PS/B0/CG"}},
        Pair{{"--layout=a.lay", "--layout"}, {"/LBa.lay/LB"}},
        Pair{{"pic.bmp", "--layout=a.lay", "--layout"}, {"/Fpic.bmp/LBa.lay/LB"}},
        // Conversion switches.
        Pair{{"--blank-first", "--no-merge", "--banks"}, {"/C0/CZ/CP"}},
        Pair{{"pic.bmp", "--blank-first", "--no-merge", "--layout"}, {"/Fpic.bmp/C0/CZ/LB"}},
        Pair{{"pic.bmp", "--layout", "--no-merge", "--group=16x16"}, {"/Fpic.bmp/LB/CZ/DG16-16"}},
        Pair{{"--banks=low"}, {"/CP"}}, Pair{{"--banks=cell", "--banks"}, {"/CP"}},
        Pair{{"--banks", "pic.bmp"}, {"/CP/Fpic.bmp"}},
        Pair{{"pic.bmp", "--banks=low", "--layout"}, {"/Fpic.bmp/CP/LB"}},
        Pair{{"pic.bmp", "--banks=cell", "--banks", "--layout"},
             {"/Fpic.bmp/CP/LB"},
             Picture::Banks},
        Pair{{"pic.bmp", "--banks", "--layout", "--palette", "--sheet", "--flip=both"},
             {"/Fpic.bmp/CP/LB/PB/CG/V3"},
             Picture::Banks},
        Pair{{"pic.bmp", "--banks=low", "--layout", "--palette", "--sheet", "--flip=both"},
             {"/Fpic.bmp/CP/LB/PB/CG/V3"},
             Picture::Banks},
        Pair{{"--flip=v"}, {"/V1"}}, Pair{{"--flip", "h"}, {"/V2"}},
        Pair{{"--flip=both", "--flip=none"}, {"/V3/V0"}},
        Pair{{"pic.bmp", "--flip=v", "--layout"}, {"/Fpic.bmp/V1/LB"}},
        Pair{{"pic.bmp", "--flip", "h", "--layout"}, {"/Fpic.bmp/V2/LB"}},
        Pair{{"pic.bmp", "--flip=both", "--flip=none", "--layout"}, {"/Fpic.bmp/V3/V0/LB"}},
        Pair{{"--cell=16x32", "--group", "256X256"}, {"/DC16-32/DG256-256"}},
        // Without --group the group is the cell size.
        Pair{{"--cell=2147483647x1"}, {"/DC2147483647-1/DG2147483647-1"}},
        Pair{{"--cell=4x4"}, {"/DC4-4/DG4-4"}},
        Pair{{"pic.bmp", "--layout", "--cell=4x4"}, {"/Fpic.bmp/LB/DC4-4/DG4-4"}},
        Pair{{"pic.bmp", "--layout", "--cell=6x6"}, {"/Fpic.bmp/LB/DC6-6/DG6-6"}},
        Pair{{"--group=32x16", "--cell=16x16"}, {"/DC16-16/DG32-16"}},
        Pair{{"--region=8,0,16,24"}, {"/Z8-0-16-24"}}, Pair{{"--region", "0,0,1,1"}, {"/Z0-0-1-1"}},
        Pair{{"pic.bmp", "--layout", "--region=8,0,8,16"}, {"/Fpic.bmp/LB/Z8-0-8-16"}},
        Pair{{"pic.bmp", "--layout", "--cell=16x16", "--region=0,0,16,8", "--bank=2",
              "--black-zero", "--palette"},
             {"/Fpic.bmp/LB/DC16-16/DG16-16/Z0-0-16-8/LP2/P0/PB"}},
        // Layout and source numbers.
        Pair{{"--offset=2147483647", "--bank=15"}, {"/LO2147483647/LP15"}},
        Pair{{"--offset", "007", "--bank", "0"}, {"/LO7/LP0"}},
        Pair{{"--entry-bits=8", "--no-header"}, {"/LW0/LH0"}},
        Pair{{"--no-header", "--header", "--entry-bits", "16"}, {"/LH0/LH1/LW1"}},
        Pair{{"pic.bmp", "--cells=t.cel", "--layout=m.lay", "--entry-bits", "8", "--no-header",
              "--offset=3", "--blank-first"},
             {"/Fpic.bmp/CNt.cel/LBm.lay/LW0/LH0/LO3/C0"}},
        Pair{{"--black-zero", "--source-bits=8"}, {"/P0/B0"}},
        Pair{{"--source-bits", "16"}, {"/B1"}},
        Pair{{"pic.bmp", "--black-zero", "--source-bits=8", "--palette-source"},
             {"/Fpic.bmp/P0/B0/PS"}},
        // Numbers in hexadecimal, either case of prefix and digits.
        Pair{{"pic.bmp", "--layout", "--offset=0x100", "--bank=0xF", "--cell=0x8X0X8",
              "--region=0x0,0,0x10,8", "--group=0x10x16", "--source-bits=0x10", "--layout-source"},
             {"/Fpic.bmp/LB/LO256/LP15/DC8-8/Z0-0-16-8/DG16-16/B1/LS"}},
        // Console switches, long, short and bundled.
        Pair{{"--quiet", "--confirm"}, {"/N/O"}}, Pair{{"-q", "-i"}, {"/N/O"}},
        Pair{{"-qi"}, {"/N", "/O"}},
        Pair{{"-qi", "pic.bmp", "--layout"}, {"/N", "/O", "/Fpic.bmp/LB"}},
        // A quiet run that succeeds prints nothing at all.
        Pair{{"-q", "pic.bmp", "--layout"}, {"/N/Fpic.bmp/LB"}},
        // Names taken whole: spaces, non-ASCII, a leading "-" after "--".
        Pair{{"--cells=my pic.cel", "日本語 1.bmp"}, {"/F日本語 1.bmp/CNmy pic.cel"}},
        Pair{{"--", "-odd.bmp"}, {"/F-odd.bmp"}}, Pair{{"-"}, {"/F-"}},
        Pair{{"--layout-source", "--", "--help"}, {"/LS/F--help"}},
        // A refusal in setup reads the same in both.
        Pair{{"pic.bmp", "--flip=v", "--entry-bits=8"}, {"/Fpic.bmp/V1/LW0"}, Picture::Flips, true},
        Pair{{"pic.bmp", "--blank-first", "--reference=r.cel"},
             {"/Fpic.bmp/C0/CRr.cel"},
             Picture::Flips,
             true}));

}  // namespace
