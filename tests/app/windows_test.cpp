// The platform layer as the rest of the program sees it: non-ASCII names,
// replacement that never loses the old file, and the console's bytes. Built on
// every platform; the Windows expectations differ where the layer does.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "output/console.h"
#include "output/file_access.h"
#include "output/platform.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A UTF-8 path in the platform's own spelling, backslashes on Windows.
std::string Join(const fs::path& folder, const std::string& name) {
  const std::u8string base = folder.u8string();
  return std::string(base.begin(), base.end()) + kSeparator + name;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> ReadThroughLayer(const std::string& path) {
  std::optional<std::vector<uint8_t>> buffer;
  LoadWholeFile(path, buffer);
  return buffer.value_or(std::vector<uint8_t>{});
}

}  // namespace

TEST(PlatformFiles, NonAsciiNamesAreReadAndReplaced) {
  TempDir dir;
  const fs::path sub = dir.path / fs::u8path("素材");
  fs::create_directory(sub);
  for (const std::string name : {"タイル画像.bmp", "マップ 1.cel", "ｱｲｳ.pal"}) {
    SCOPED_TRACE(name);
    const std::string path = Join(sub, name);
    WriteBytes(path, Bytes("old contents"));

    EXPECT_EQ(GetFileSizeByName(path), 12);
    EXPECT_EQ(ReadThroughLayer(path), Bytes("old contents"));

    const std::vector<uint8_t> fresh = {0x00, 0x0D, 0x0A, 0x1A, 0xFF};
    ASSERT_EQ(ReplaceFileContents(path, fresh.data(), fresh.size()), 0);
    EXPECT_EQ(ReadBytes(path), fresh);  // binary: no CR added, no stop at 0x1A
  }
  // Names on disk are the UTF-8 names given, and every replacement renamed its
  // temporary over the target.
  EXPECT_EQ(ListFolder(sub),
            (std::vector<std::string>{"タイル画像.bmp", "マップ 1.cel", "ｱｲｳ.pal"}));
}

TEST(PlatformFiles, TestFolderNamesAgreeWithThePlatformLayer) {
  TempDir dir;
  WriteText(dir / "画像.bmp", "1234");
  EXPECT_EQ(GetFileSizeByName(Join(dir.path, "画像.bmp")), 4);
  EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"画像.bmp"});
}

TEST(PlatformFiles, NewFileIsCreatedUnderNonAsciiName) {
  TempDir dir;
  const std::string path = Join(dir.path, "新規.lay");
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  const std::vector<uint8_t> data = {1, 2, 3};
  ASSERT_EQ(WriteBinaryFile(console, true, path, data.data(), 3).status, WriteStatus::Written);
  EXPECT_EQ(ReadBytes(path), data);
  EXPECT_EQ(out.str(), "");  // nothing to overwrite, so no question
}

TEST(PlatformFiles, FolderIsNoFileToRead) {
  TempDir dir;
  PlatformFile file;
  EXPECT_FALSE(OpenExistingForRead(dir.path.string(), file));
  EXPECT_FALSE(OpenExistingForRead("", file));
  EXPECT_FALSE(OpenExistingForRead(Join(dir.path, "無い.bmp"), file));
}

TEST(PlatformFiles, FailedRenameLeavesNoTemporary) {
  TempDir dir;
  // A folder in the target's place: the rename over it fails on every system.
  const std::string target = Join(dir.path, "出力.cel");
  fs::create_directory(fs::u8path(target));
  const std::vector<uint8_t> data = {9, 9, 9};
  EXPECT_EQ(ReplaceFileContents(target, data.data(), data.size()), -1);
  EXPECT_TRUE(fs::is_directory(fs::u8path(target)));
  EXPECT_EQ(ListFolder(dir.path).size(), 1u);
}

TEST(PlatformFiles, FileOpenForReadingIsNotShared) {
  TempDir dir;
  const std::string path = Join(dir.path, "読込中.bmp");
  WriteBytes(path, Bytes("keep me"));
  PlatformFile held;
  ASSERT_TRUE(OpenExistingForRead(path, held));

  PlatformFile second;
  const std::vector<uint8_t> data = {1};
  const bool secondOpened = OpenExistingForRead(path, second);
  const int32_t replaced = ReplaceFileContents(path, data.data(), data.size());
  if (secondOpened) CloseFile(second);
  CloseFile(held);
#ifdef _WIN32
  // Share mode 0 denies every other open, and the rename over it fails too;
  // the old contents survive and the temporary is gone.
  EXPECT_FALSE(secondOpened);
  EXPECT_EQ(replaced, -1);
  EXPECT_EQ(ReadBytes(path), Bytes("keep me"));
  EXPECT_EQ(ListFolder(dir.path).size(), 1u);
#else
  // POSIX has no share-deny mode: both succeed.
  EXPECT_TRUE(secondOpened);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(ReadBytes(path), data);
#endif
}

TEST(ConsoleBytes, MessagesReachTheConsoleInThePlatformEncoding) {
  struct Case {
    std::string text;
    std::string posix;
    std::string windows;  // code page 932, CR LF
  };
  const Case cases[] = {
      {"処理を中止します。",
       "\xE5\x87\xA6\xE7\x90\x86\xE3\x82\x92\xE4\xB8\xAD\xE6\xAD\xA2\xE3\x81\x97\xE3\x81\xBE"
       "\xE3\x81\x99\xE3\x80\x82",
       "\x8F\x88\x97\x9D\x82\xF0\x92\x86\x8E\x7E\x82\xB5\x82\xDC\x82\xB7\x81\x42"},
      {"正常に終了しました。\n",
       "\xE6\xAD\xA3\xE5\xB8\xB8\xE3\x81\xAB\xE7\xB5\x82\xE4\xBA\x86\xE3\x81\x97\xE3\x81\xBE"
       "\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\n",
       "\x90\xB3\x8F\xED\x82\xC9\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42\r\n"},
      // Half-width katakana are single bytes; a backslash stays 0x5C.
      {"ｱ\\pic.bmp\n", "\xEF\xBD\xB1\\pic.bmp\n", "\xB1\\pic.bmp\r\n"},
      {"a\n\nb\n", "a\n\nb\n", "a\r\n\r\nb\r\n"},
      {"\n", "\n", "\r\n"},
      {"x\r\n", "x\r\n", "x\r\r\n"},  // as a text-mode stream does
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
#ifdef _WIN32
    EXPECT_EQ(ConsoleBytes(c.text), c.windows);
    EXPECT_EQ(ConsoleTextOf(c.windows), c.text);  // what the other tests compare
#else
    EXPECT_EQ(ConsoleBytes(c.text), c.posix);
    EXPECT_EQ(ConsoleTextOf(c.posix), c.text);
#endif
  }
}

TEST(ConsoleBytes, BinaryAndInProcessRunWriteTheSameBytes) {
  const RunResult inProcess = RunInProcess({});
  const RunResult binary = RunBinary({});
  EXPECT_EQ(binary.exitStatus, 0);
  // The binary's stdout is in binary mode on Windows: no second CR.
  EXPECT_EQ(binary.consoleBytes, inProcess.consoleBytes);
  EXPECT_EQ(inProcess.console.rfind("** quarvel version 1.04a **\n", 0), 0u);
#ifdef _WIN32
  EXPECT_EQ(inProcess.consoleBytes.rfind("** quarvel version 1.04a **\r\n", 0), 0u);
  EXPECT_EQ(inProcess.consoleBytes.find("\r\r"), std::string::npos);
#else
  EXPECT_EQ(inProcess.consoleBytes, inProcess.console);
#endif
}

// The built program in both languages, on both of its streams: English as
// ASCII, Japanese as the platform's encoding, line breaks the platform's.
TEST(ConsoleBytes, BothLanguagesThroughTheBinary) {
  const RunResult english = RunBinary({"--lang=en", "--frob"});
  EXPECT_EQ(english.exitStatus, 2);
  EXPECT_EQ(english.errors,
            "quarvel: unknown option [--frob]\nquarvel: quarvel --help lists the options.\n");
  const RunResult japanese = RunBinary({"--frob", "--lang=ja"});
  EXPECT_EQ(japanese.exitStatus, 2);
  EXPECT_EQ(japanese.errors,
            "quarvel: 不明なオプションが指定されました [--frob]\n"
            "quarvel: オプションの一覧は quarvel --help で表示できます。\n");
  const RunResult help = RunBinary({"--help", "--lang=en"});
  EXPECT_EQ(help.exitStatus, 0);
  for (const char c : help.consoleBytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
#ifdef _WIN32
  EXPECT_NE(help.consoleBytes.find(" usage : quarvel [options] INPUT\r\n"), std::string::npos);
#endif
}

// A whole run of the built program on a picture in a Japanese-named folder:
// the arguments, the derived output names, the overwrite questions and the
// console all carry the names intact. 表 is 0x95 0x5C in Shift_JIS, the trail
// byte a backslash. On Windows the picture is named with its folder; on POSIX
// a slash would start the next command, so the run works in that folder.
TEST(WholeRun, NonAsciiPathsThroughTheBinary) {
  TempDir dir;
  const fs::path folder = dir.path / fs::u8path("素材");
  fs::create_directory(folder);
#ifdef _WIN32
  const fs::path workFolder = dir.path;
  const std::string prefix = "素材\\";
#else
  const fs::path workFolder = folder;
  const std::string prefix;
#endif
  BmpFixture fixture;
  fixture.width = 16;
  fixture.pixels = MakePixels(16, 8, [](int x, int) { return x < 8 ? 1 : 2; });
  WriteBytes(Join(folder, "表.bmp"), BuildBmp(fixture));
  WriteText(Join(folder, "表.cel"), "old");
  WriteText(Join(folder, "表_l.src"), "old");

  // The answers as typed at a console: "y", Enter, "Y". The layout source's
  // question reads the longest run of y, n and line breaks; the cell file's
  // reads one character.
  const RunResult r = RunBinary({"/F" + prefix + "表.bmp", "/LS", "/O"}, "y\r\nY", workFolder);
  EXPECT_NE(r.console.find("入力ファイル     : " + prefix + "表.bmp 16x8(16colors)\n"),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find(prefix + "表_l.srcを上書きしますか？(Y/[N])"), std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find(prefix + "表.celを上書きしますか？(Y/[else])"), std::string::npos)
      << r.console;
  const std::string layoutSource =
      "\t\t0x7571,0x7261,0x6576,0x006c,0x0102,0x0001,0x0010,0x0000,\r\n"
      "\t\t0x0000,0x0001\r\n";
#ifdef _WIN32
  EXPECT_EQ(ReadText(Join(folder, "表_l.src")), layoutSource);
  // Standard input is in text mode: the typed CR LF arrives as one line break,
  // which the run takes, and "Y" answers the cell file's question.
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(ReadBytes(Join(folder, "表.cel")).size(), 64u);
  EXPECT_NE(r.consoleBytes.find("\x91\x66\x8D\xDE\\\x95\x5C.cel\x82\xF0\x8F\xE3\x8F\x91\x82\xAB"),
            std::string::npos);
#else
  // The CR stops the run and is the cell file's answer: declined, and the
  // layout source written before it is not put in place either.
  EXPECT_EQ(r.exitStatus, 1) << r.console;
  EXPECT_EQ(ReadText(Join(folder, "表.cel")), "old");
  EXPECT_EQ(ReadText(Join(folder, "表_l.src")), "old");
  EXPECT_NE(layoutSource, "old");
#endif
  EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"表.bmp", "表.cel", "表_l.src"}));
}
