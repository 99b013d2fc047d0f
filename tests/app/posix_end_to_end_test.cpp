// Whole runs with the POSIX-style command line: the binary as a build script
// calls it, names with folders, spaces and
// non-ASCII characters, the derived output names landing beside the input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "app/posix_command_line.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using Tree = std::map<std::string, Bytes>;  // relative path -> contents

// A path as the UTF-8 text the helpers and the program take.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct Outcome {
  RunResult run;
  Tree files;
};

// A run in a fresh folder holding only the picture, named `inputName`.
Outcome RunBesidePicture(const Args& args, const std::string& inputName = "pic.bmp") {
  TempDir dir;
  WriteBytes(dir / inputName, FlipPicture());
  Outcome outcome;
  outcome.run = RunInProcess(args, "", dir.path);
  outcome.files = ReadTree(dir.path);
  return outcome;
}

// The real binary, as a build script calls it.
TEST(PosixBinary, SameAsSlashLineAndExitStatus) {
  TempDir posixDir;
  TempDir slashDir;
  WriteBytes(posixDir / "pic.bmp", FlipPicture());
  WriteBytes(slashDir / "pic.bmp", FlipPicture());
  const RunResult posix = RunBinary(
      {"pic.bmp", "--layout", "--palette", "--flip", "both", "--lang", "ja"}, "", posixDir.path);
  const RunResult slash = RunBinary({"/Fpic.bmp/LB/PB/V3"}, "", slashDir.path);
  EXPECT_EQ(posix.exitStatus, 0);
  EXPECT_EQ(posix.console, slash.console);
  EXPECT_EQ(ReadTree(posixDir.path), ReadTree(slashDir.path));

  const RunResult version = RunBinary({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.console, "quarvel 1.04a\n");
  const RunResult help = RunBinary({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.console, RunInProcess({"--help"}).console);
  const RunResult malformed = RunBinary({"pic.bmp", "--bank=16", "--lang=en"});
  EXPECT_EQ(malformed.exitStatus, 2);
  EXPECT_EQ(malformed.console, "** quarvel version 1.04a **\n");
  EXPECT_EQ(malformed.errors,
            "quarvel: --bank has a bad value [--bank=16] (0 to 15)\n"
            "quarvel: quarvel --help lists the options.\n");
  const RunResult failed = RunBinary({"missing.bmp", "--lang=en"}, "", posixDir.path);
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(failed.errors,
            "quarvel: [missing.bmp] could not be read. (" + NotFoundReason() + ")\n");
}

// The input in another folder, named in several ways: the outputs land in
// that folder, byte for byte those of a slash run made inside it, and the
// console differs only in the names it echoes.
class InputElsewhere : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(fs::u8path(root / "gfx"));
    fs::create_directories(fs::u8path(root / "build"));
    WriteBytes(root / "gfx/level1.bmp", FlipPicture());
    reference = RunBesidePicture({"/Flevel1.bmp/LB/PB/V3/CS"}, "level1.bmp");
    ASSERT_EQ(reference.run.exitStatus, 0) << reference.run.console;
  }

  // The tree expected under root: the reference's files inside gfx/, and an
  // empty build/ (not listed, it holds no file).
  Tree Expected() const {
    Tree tree;
    for (const auto& [name, bytes] : reference.files) tree["gfx/" + name] = bytes;
    return tree;
  }

  TempDir root;
  Outcome reference;
};

TEST_F(InputElsewhere, RelativePathFromTheParentFolder) {
  const RunResult r = RunInProcess(
      {"gfx/level1.bmp", "--layout", "--palette", "--flip=both", "--cell-source", "--lang=ja"}, "",
      root.path);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, ReplaceAll(reference.run.console, "level1", "gfx/level1"));
  EXPECT_EQ(ReadTree(root.path), Expected());
}

TEST_F(InputElsewhere, RelativePathFromASiblingFolder) {
  const RunResult r = RunBinary(
      {"--layout", "--palette", "--flip=both", "--cell-source", "../gfx/level1.bmp", "--lang=ja"},
      "", root.path / "build");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console, ReplaceAll(reference.run.console, "level1", "../gfx/level1"));
  EXPECT_EQ(ReadTree(root.path), Expected());
}

TEST_F(InputElsewhere, AbsolutePathFromAnUnrelatedFolder) {
  TempDir elsewhere;
  const std::string input = Utf8(root.path / "gfx" / "level1.bmp");
  const RunResult r =
      RunBinary({"--lang=ja", "--layout", "--palette", "--flip=both", "--cell-source", "--", input},
                "", elsewhere.path);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.console,
            ReplaceAll(reference.run.console, "level1", Utf8(root.path / "gfx" / "level1")));
  EXPECT_EQ(ReadTree(root.path), Expected());
  EXPECT_TRUE(ReadTree(elsewhere.path).empty());
}

// Spaces and non-ASCII characters in folders and names, for the input, the
// derived names and named outputs in yet another folder.
TEST(PosixNames, SpacesAndNonAsciiInFoldersAndNames) {
  TempDir root;
  fs::create_directories(fs::u8path(root / "my gfx"));
  fs::create_directories(fs::u8path(root / "出力 先"));
  WriteBytes(root / "my gfx/ステージ 1.bmp", FlipPicture());
  const RunResult r =
      RunBinary({"my gfx/ステージ 1.bmp", "--cells=出力 先/タイル 1.cel", "--sheet",
                 "--layout=出力 先/マップ.lay", "--palette", "--flip=both", "--lang=ja"},
                "", root.path);
  ASSERT_EQ(r.exitStatus, 0) << r.console;

  const Outcome reference = RunBesidePicture({"/Fpic.bmp/CNt.cel/CG/LBm.lay/PB/V3"});
  ASSERT_EQ(reference.run.exitStatus, 0);
  const Tree expected = {
      {"my gfx/ステージ 1.bmp", reference.files.at("pic.bmp")},
      {"my gfx/ステージ 1.pal", reference.files.at("pic.pal")},
      {"出力 先/タイル 1.cel", reference.files.at("t.cel")},
      {"出力 先/タイル 1_cel.bmp", reference.files.at("t_cel.bmp")},
      {"出力 先/マップ.lay", reference.files.at("m.lay")},
  };
  EXPECT_EQ(ReadTree(root.path), expected);
  EXPECT_NE(r.console.find("入力ファイル     : my gfx/ステージ 1.bmp 16x16(16colors)\n"),
            std::string::npos)
      << r.console;
}

// A "%" in a name is a character like any other, in files and on the console.
TEST(PosixNames, PercentSignsStayLiteral) {
  TempDir root;
  fs::create_directories(fs::u8path(root / "100%d"));
  WriteBytes(root / "100%d/p%s.bmp", FlipPicture());
  const RunResult r = RunInProcess({"100%d/p%s.bmp", "--palette"}, "", root.path);
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_TRUE(FileExists(root / "100%d/p%s.pal"));
  EXPECT_NE(r.console.find("100%d/p%s.bmp"), std::string::npos) << r.console;
}

// ---------------------------------------------------------------------------
// Language, streams and causes.

// The whole English console of a plain run, as a user reads it.
const char* const kEnglishConsole =
    "** quarvel version 1.04a **\n"
    "input file       : pic.bmp 16x16(16colors)\n"
    "new cell file    : pic.cel\n"
    "layout           : pic.lay16bit+header cell=8x8 group=8x8\n"
    "\n"
    "converting...finished\n"
    "\tregion           : (0,0)-(15,15) size:16x16\n"
    "\tcell size        : 8x8 , group = 8x8\n"
    "\tcell header      : none\n"
    "\tcells            :     4       (32x4 = 128 bytes)\n"
    "\tlayout size      :    24 bytes ((2x2x2)+16)\n"
    "done.\n";

TEST(PosixLanguage, LangOptionChoosesEitherLanguage) {
  const Outcome english = RunBesidePicture({"pic.bmp", "--layout", "--lang=en"});
  EXPECT_EQ(english.run.exitStatus, 0);
  EXPECT_EQ(english.run.console, kEnglishConsole);
  const Outcome japanese = RunBesidePicture({"pic.bmp", "--layout", "--lang", "ja"});
  const Outcome slash = RunBesidePicture({"/Fpic.bmp/LB"});
  EXPECT_EQ(japanese.run.console, slash.run.console);
  EXPECT_EQ(english.files, slash.files);
}

#ifndef _WIN32

// Sets the three locale variables for one scope (null: unset), and puts
// back what was there.
class LocaleVariables {
 public:
  LocaleVariables(const char* all, const char* messages, const char* lang) {
    const char* values[] = {all, messages, lang};
    for (size_t i = 0; i < 3; ++i) {
      const char* old = std::getenv(kNames[i]);
      saved_[i] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
      Set(kNames[i], values[i]);
    }
  }
  ~LocaleVariables() {
    for (size_t i = 0; i < 3; ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

 private:
  static void Set(const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved_[3];
};

TEST(PosixLanguage, TheLocaleChoosesWithoutLang) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    Language expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Language::English},
      {nullptr, nullptr, "C.UTF-8", Language::English},
      {nullptr, nullptr, "C", Language::English},
      {nullptr, nullptr, "POSIX", Language::English},
      {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
      {nullptr, nullptr, "ja", Language::Japanese},
      {nullptr, nullptr, "de_DE.UTF-8", Language::English},
      {nullptr, "ja_JP.UTF-8", "C", Language::Japanese},
      {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", Language::English},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", Language::English},
      {"ja_JP.eucJP", nullptr, "C", Language::Japanese},
      {"", "", "ja_JP.UTF-8", Language::Japanese},  // empty counts as unset
  };
  for (const Case& c : cases) {
    const LocaleVariables locale(c.all, c.messages, c.lang);
    EXPECT_EQ(ChooseLanguage({"pic.bmp"}), c.expected)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
        << (c.lang ? c.lang : "-");
    EXPECT_EQ(ChooseLanguage({"--lang=en"}), Language::English);
    EXPECT_EQ(ChooseLanguage({"--lang", "ja"}), Language::Japanese);
  }
}

// The binary as a user's shell starts it, in each locale.
TEST(PosixLanguage, TheBinaryFollowsLang) {
  TempDir dir;
  WriteBytes(dir / "pic.bmp", FlipPicture());
  {
    const LocaleVariables locale(nullptr, nullptr, "C.UTF-8");
    const RunResult r = RunBinary({"pic.bmp", "--layout"}, "", dir.path);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.console, kEnglishConsole);
    EXPECT_EQ(r.errors, "");
  }
  {
    const LocaleVariables locale(nullptr, nullptr, "ja_JP.UTF-8");
    const RunResult r = RunBinary({"pic.bmp", "--layout"}, "", dir.path);
    const RunResult slash = RunBinary({"/Fpic.bmp/LB"}, "", dir.path);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.console, slash.console);
    const RunResult refused = RunBinary({"pic.bmp", "--flip=v", "--entry-bits=8"}, "", dir.path);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.errors, "quarvel: フリップ有効時、8bitのレイアウトは作成できません。\n");
  }
  {
    // The slash line speaks Japanese whatever the locale.
    const LocaleVariables locale(nullptr, nullptr, "C.UTF-8");
    const RunResult slash = RunBinary({"/Fpic.bmp/V1/LW0"}, "", dir.path);
    EXPECT_EQ(slash.console,
              "** quarvel version 1.04a **\nフリップ有効時、8bitのレイアウトは作成できません。");
    EXPECT_EQ(slash.errors, "");
  }
}

// An absolute path first is read as slash commands; when it names a file,
// the message says how to write the line instead, in the user's language:
// it is meant for someone who wrote a POSIX line.
TEST(SlashLine, UnknownCommandFromAnExistingFileGetsAHint) {
  TempDir dir;
  WriteBytes(dir / "pic.bmp", FlipPicture());
  const std::string path = Utf8(fs::absolute(dir.path) / "pic.bmp");
  if (path.empty() || path[0] != '/') GTEST_SKIP() << "absolute paths here do not begin with /";
  {
    const LocaleVariables locale(nullptr, nullptr, "ja_JP.UTF-8");
    const RunResult r = RunInProcess({path, "--layout"});
    EXPECT_EQ(r.exitStatus, 1);
    const std::string hint = "[" + path +
                             "]はファイルです。/ で始まる入力ファイル名はオプションの後に書くか -- "
                             "の後に書いてください (quarvel [オプション] -- " +
                             path + ")\n";
    EXPECT_NE(r.console.find("]\n" + hint + "処理を中止します。"), std::string::npos) << r.console;
    // No file, no hint: the console is the plain refusal.
    const RunResult missing = RunInProcess({path + ".none", "--layout"});
    EXPECT_EQ(missing.console.find("はファイルです"), std::string::npos) << missing.console;
  }
  const LocaleVariables locale(nullptr, nullptr, "C.UTF-8");
  const RunResult english = RunBinary({path, "--layout"});
  const std::string hint = "[" + path +
                           "] is a file: write an input name beginning with / after the options "
                           "or after -- (quarvel [options] -- " +
                           path + ")\n";
  EXPECT_NE(english.console.find("]\n" + hint + "処理を中止します。"), std::string::npos)
      << english.console;
}

#endif  // !_WIN32

// A write that fails says why in the POSIX grammar; the slash grammar's
// text stays as it was.
TEST(PosixRun, FailedWriteNamesItsCause) {
  const Outcome posix = RunBesidePicture({"pic.bmp", "--layout=no folder/x.lay", "--lang=en"});
  EXPECT_EQ(posix.run.exitStatus, 1);
  const std::string lead =
      "quarvel: the layout could not be written.\nquarvel: (no folder/x.lay): ";
  ASSERT_EQ(posix.run.errors.rfind(lead, 0), 0u) << posix.run.errors;
  EXPECT_EQ(posix.run.errors, lead + NotFoundReason(true) + "\n");
  EXPECT_EQ(posix.run.console.find("quarvel: "), std::string::npos);
  // A folder where the layout or the sheet should go: the slash line's text
  // is unchanged.
  TempDir dir;
  WriteBytes(dir / "pic.bmp", FlipPicture());
  fs::create_directory(dir.path / "pic.lay");
  fs::create_directory(dir.path / "pic_cel.bmp");
  const RunResult sheet = RunInProcess({"pic.bmp", "--sheet", "--lang=en"}, "", dir.path);
  EXPECT_EQ(sheet.exitStatus, 1);
  const std::string sheetLead = "quarvel: the cell sheet could not be written. (";
  EXPECT_EQ(sheet.errors.rfind(sheetLead, 0), 0u) << sheet.errors;
  EXPECT_EQ(sheet.errors.substr(sheet.errors.size() - 2), ")\n") << sheet.errors;
  EXPECT_GT(sheet.errors.size(), sheetLead.size() + 2);
  const RunResult slash = RunInProcess({"/Fpic.bmp/LB"}, "", dir.path);
  EXPECT_EQ(slash.exitStatus, 1);
  const std::string text = "レイアウトの出力に失敗しました。\n(pic.lay)";
  ASSERT_GE(slash.console.size(), text.size());
  EXPECT_EQ(slash.console.substr(slash.console.size() - text.size()), text);
  EXPECT_EQ(slash.errors, "");
  const Outcome japanese = RunBesidePicture({"--lang=ja", "pic.bmp", "--cells=none/t.cel"});
  EXPECT_EQ(japanese.run.errors.rfind(
                "quarvel: セルデータの出力に失敗しました。\nquarvel: (none/t.cel): ", 0),
            0u)
      << japanese.run.errors;
}

// Warnings and the overwrite question reach standard error, -q or not.
TEST(PosixRun, WarningsAndQuestionsGoToStandardError) {
  const Outcome warned = RunBesidePicture(
      {"-q", "pic.bmp", "--layout", "--offset=2000", "--max-cells=4", "--lang=en"});
  EXPECT_EQ(warned.run.exitStatus, 0);
  EXPECT_EQ(warned.run.console, "");
  EXPECT_EQ(warned.run.errors,
            "quarvel: warning: some entries hold a cell number plus offset of 1024 or more. "
            "(max=2003)\n");

  TempDir dir;
  WriteBytes(dir / "pic.bmp", FlipPicture());
  WriteBytes(dir / "pic.cel", {1, 2, 3});
  const RunResult asked = RunInProcess({"pic.bmp", "-i", "-q", "--lang=en"}, "n", dir.path);
  EXPECT_EQ(asked.exitStatus, 1);
  EXPECT_EQ(asked.console, "");
  EXPECT_EQ(asked.errors, "replace pic.cel? (Y/[else])quarvel: nothing written: not replaced.\n");
  EXPECT_EQ(ReadBytes(dir / "pic.cel"), (Bytes{1, 2, 3}));
}

}  // namespace
