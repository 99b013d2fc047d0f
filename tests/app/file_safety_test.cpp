// Runs given files they must not destroy: outputs that name an input or each
// other, failures and declines after some outputs are written, concurrent
// appends, special files, read-only files, links and long names.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// 16x8, 4-bit: the left cell all colour `left`, the right cell all `right`.
Bytes TwoCells(int left, int right) {
  BmpFixture fixture;
  fixture.width = 16;
  fixture.height = 8;
  fixture.pixels = MakePixels(16, 8, [&](int x, int) { return x < 8 ? left : right; });
  return BuildBmp(fixture);
}

// One 4-bit 8x8 cell of colour c: 32 bytes of c in both nibbles.
Bytes Cell(int c) { return Bytes(32, static_cast<uint8_t>(c * 0x11)); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The option grammar's arguments with the Japanese console asked for; a
// slash line (first argument "/...") as it is.
std::vector<std::string> InJapanese(std::vector<std::string> args) {
  if (args.empty() || args[0].empty() || args[0][0] != '/') args.insert(args.begin(), "--lang=ja");
  return args;
}

// Whether the run ended saying `message`: last on the console for a slash
// line; on standard error, behind "quarvel: " on every line, for the option
// grammar (where a failed write also names its cause after the message).
bool Says(const RunResult& r, const std::string& message) {
  if (r.errors.empty()) return EndsWith(r.console, message);
  std::string said;
  bool lineStart = true;
  for (size_t i = 0; i < r.errors.size(); ++i) {
    if (lineStart && r.errors.compare(i, 9, "quarvel: ") == 0) i += 9;
    if (i >= r.errors.size()) break;
    said += r.errors[i];
    lineStart = r.errors[i] == '\n';
  }
  return said.find(message) != std::string::npos;
}

struct FileSafety : ::testing::Test {
  TempDir dir;
  std::string At(const std::string& name) const { return dir / name; }
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunInProcess(InJapanese(args), input, dir.path);
  }
};

TEST_F(FileSafety, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  fs::create_directory(dir.path / "sub");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--cells=pic.bmp", "--layout", "pic.bmp"},
       "出力ファイル[pic.bmp]は入力ファイル[pic.bmp]と同じです。"},
      {{"/Fpic.bmp", "/LBpic.bmp"}, "出力ファイル[pic.bmp]は入力ファイル[pic.bmp]と同じです。"},
      {{"pic.bmp", "--layout=./sub/../pic.bmp"},
       "出力ファイル[./sub/../pic.bmp]は入力ファイル[pic.bmp]と同じです。"},
      {{"pic.bmp", "--palette-source=hard.bmp"},
       "出力ファイル[hard.bmp]は入力ファイル[pic.bmp]と同じです。"},
      {{"pic.bmp", "--reference=t.cel", "--layout-source=t.cel"},
       "出力ファイル[t.cel]は入力ファイル[t.cel]と同じです。"},
      // The appended table is written back by design, but by no other output.
      {{"pic.bmp", "--append=t.cel", "--cell-source=t.cel"},
       "出力ファイル[t.cel]は入力ファイル[t.cel]と同じです。"},
      // The sheet is named after the cell file: x.cel draws x_cel.bmp.
      {{"x_cel.bmp", "--cells=x.cel", "--sheet"},
       "出力ファイル[x_cel.bmp]は入力ファイル[x_cel.bmp]と同じです。"},
      // The C output writes a header beside its source, named after it.
      {{"art.h", "--c=art.c"}, "出力ファイル[art.h]は入力ファイル[art.h]と同じです。"},
      {{"pic.bmp", "--reference=t.h", "--c=t.c"},
       "出力ファイル[t.h]は入力ファイル[t.h]と同じです。"},
      {{"pic.bmp", "--append=t.h", "--c=t.c"}, "出力ファイル[t.h]は入力ファイル[t.h]と同じです。"},
      // A palette file read is an input; the one --palette-add grows is
      // written back by that output alone.
      {{"pic.bmp", "--palette-in=s.pal", "--layout=s.pal"},
       "出力ファイル[s.pal]は入力ファイル[s.pal]と同じです。"},
      {{"pic.bmp", "--palette-in=s.pal", "--cells=s.pal"},
       "出力ファイル[s.pal]は入力ファイル[s.pal]と同じです。"},
      {{"pic.bmp", "--palette-add=s.pal", "--palette=s.pal"},
       "出力ファイル[s.pal]は入力ファイル[s.pal]と同じです。"},
#ifndef _WIN32
      {{"pic.bmp", "--layout=link.bmp"},
       "出力ファイル[link.bmp]は入力ファイル[pic.bmp]と同じです。"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WriteBytes(At("pic.bmp"), TwoCells(1, 2));
    WriteBytes(At("x_cel.bmp"), TwoCells(1, 2));
    WriteBytes(At("t.cel"), Cell(1));
    WriteBytes(At("art.h"), TwoCells(1, 2));
    WriteBytes(At("t.h"), Cell(1));
    WriteBytes(At("s.pal"), Bytes(32, 0));
    fs::remove(dir.path / "hard.bmp");
    fs::create_hard_link(dir.path / "pic.bmp", dir.path / "hard.bmp");
#ifndef _WIN32
    fs::remove(dir.path / "link.bmp");
    fs::create_symlink("pic.bmp", dir.path / "link.bmp");
#endif
    const auto before = ListFolder(dir.path);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(Says(r, c.message)) << r.console << r.errors;
    EXPECT_EQ(r.console.find("入力ファイル     :"), std::string::npos) << "refused before reading";
    EXPECT_EQ(ReadBytes(At("pic.bmp")), TwoCells(1, 2));
    EXPECT_EQ(ReadBytes(At("t.cel")), Cell(1));
    EXPECT_EQ(ReadBytes(At("art.h")), TwoCells(1, 2));
    EXPECT_EQ(ReadBytes(At("t.h")), Cell(1));
    EXPECT_EQ(ReadBytes(At("s.pal")), Bytes(32, 0));
    EXPECT_EQ(ListFolder(dir.path), before);
  }
}

TEST_F(FileSafety, TwoOutputsThatAreOneFileAreRefusedEarlierFirst) {
  WriteBytes(At("pic.bmp"), TwoCells(1, 2));
  // The layout is written before the cell file and the palette.
  RunResult r = Run({"pic.bmp", "--cells=./o.bin", "--layout=o.bin"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(Says(r, "出力ファイル[o.bin]と[./o.bin]が同じファイルです。")) << r.errors;
  WriteText(At("old.bin"), "old");
  r = Run({"/Fpic.bmp", "/PBold.bin", "/CNold.bin"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(Says(r, "出力ファイル[old.bin]と[old.bin]が同じファイルです。")) << r.console;
  EXPECT_EQ(ReadText(At("old.bin")), "old");
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"old.bin", "pic.bmp"}));
}

// Every file an output writes counts, the C header too, and a symbolic link
// counts as the file it leads to, even one that does not exist yet.
TEST_F(FileSafety, EveryFileAnOutputWritesIsOneOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--layout=out.h", "--c=out.c"}, "出力ファイル[out.h]と[out.h]が同じファイルです。"},
      {{"--c=y.c", "--depfile=y.h"}, "出力ファイル[y.h]と[y.h]が同じファイルです。"},
      {{"--c=y.c", "--asm=y.h"}, "出力ファイル[y.h]と[y.h]が同じファイルです。"},
#ifndef _WIN32
      {{"--layout=d", "--palette=x.pal"}, "出力ファイル[d]と[x.pal]が同じファイルです。"},
      {{"--layout=chain", "--palette=x.pal"}, "出力ファイル[chain]と[x.pal]が同じファイルです。"},
      {{"--layout=sub/up", "--palette=d"}, "出力ファイル[sub/up]と[d]が同じファイルです。"},
#endif
  };
  WriteBytes(At("pic.bmp"), TwoCells(1, 2));
#ifndef _WIN32
  // Dangling: x.pal does not exist; chain leads there through d, sub/up by a
  // name relative to its own folder.
  fs::create_symlink("x.pal", dir.path / "d");
  fs::create_symlink("d", dir.path / "chain");
  fs::create_directory(dir.path / "sub");
  fs::create_symlink("../x.pal", dir.path / "sub" / "up");
#endif
  const auto before = ListFolder(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "pic.bmp");
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(Says(r, c.message)) << r.errors;
    EXPECT_EQ(ListFolder(dir.path), before);
  }
}

// A picture named as the table would be read as cells, and Append would
// write a cell table over it; refused before anything is read.
TEST_F(FileSafety, APictureIsNoCellFile) {
  const Bytes bmp = TwoCells(1, 2);
  // The PNG signature and the start of an IHDR chunk.
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                     'R',  0,   0,   0,   2,    0,    0,    0,    2, 8, 2, 0,  0,   0};
  WriteBytes(At("pic.bmp"), bmp);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"/Fpic.bmp", "/CAvictim.bmp", "/LB"},
       "[victim.bmp]は画像ファイルです。セルファイルではありません。"},
      {{"/Fpic.bmp", "/CRvictim.bmp"},
       "[victim.bmp]は画像ファイルです。セルファイルではありません。"},
      {{"--lang=en", "pic.bmp", "--append=victim.bmp"},
       "[victim.bmp] is a picture, not a cell file"},
      {{"--lang=en", "pic.bmp", "--reference=victim.png", "--compressed-input"},
       "[victim.png] is a picture, not a cell file"},
      {{"--lang=en", "pic.bmp", "--append=victim.png"},
       "[victim.png] is a picture, not a cell file"},
  };
  WriteBytes(At("victim.bmp"), bmp);
  WriteBytes(At("victim.png"), png);
  const auto before = ListFolder(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult r = RunInProcess(c.args, "", dir.path);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(Says(r, c.message)) << r.console << r.errors;
    EXPECT_EQ(r.console.find("入力ファイル     :"), std::string::npos) << "refused before reading";
    EXPECT_EQ(ReadBytes(At("victim.bmp")), bmp);
    EXPECT_EQ(ReadBytes(At("victim.png")), png);
    EXPECT_EQ(ListFolder(dir.path), before);
  }
  // Cells that merely begin with the letters B and M are cells.
  Bytes cells(32, 0);
  cells[0] = 'B';
  cells[1] = 'M';
  WriteBytes(At("bm.cel"), cells);
  const RunResult r = Run({"pic.bmp", "--append=bm.cel", "-q"});
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(ReadBytes(At("bm.cel")).size(), 3u * 32);
}

TEST_F(FileSafety, AFailureAtALaterOutputLeavesEveryOldFileAsItWas) {
  // Each row breaks one output; every output before it was written by then.
  struct Case {
    const char* broken;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"pic.cel", "セルデータの出力に失敗しました。\n(-1:pic.cel)"},
      {"pic_cel.bmp", "セルシートのビットマップ化に失敗しました。\n"},
      {"pic_p.src", "パレットファイル(ソース)の出力に失敗しました。\n(pic_p.src)"},
  };
  const std::vector<std::string> outputs = {"pic.lay",   "pic_l.src", "pic.cel",  "pic_cel.bmp",
                                            "pic_c.src", "pic.pal",   "pic_p.src"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken);
    TempDir d;
    WriteBytes(d / "pic.bmp", TwoCells(1, 2));
    for (const std::string& name : outputs) {
      if (name == c.broken)
        fs::create_directory(d.path / name);
      else
        WriteText(d / name, "old " + name);
    }
    const RunResult r = RunInProcess({"/Fpic.bmp/LB/LS/CG/CS/PB/PS/N"}, "", d.path);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(Says(r, c.message)) << r.console << r.errors;
    for (const std::string& name : outputs) {
      if (name != c.broken) {
        EXPECT_EQ(ReadText(d / name), "old " + name);
      }
    }
    std::vector<std::string> expected = outputs;
    expected.push_back("pic.bmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(d.path), expected) << "no temporary left behind";
  }
}

// Two appending runs started together: each waits for the other's table, so
// both pictures convert against the final one.
TEST_F(FileSafety, SimultaneousAppendsLoseNoCell) {
  WriteBytes(At("one.bmp"), TwoCells(1, 2));
  WriteBytes(At("two.bmp"), TwoCells(3, 4));
  for (int trial = 0; trial < 50; ++trial) {
    SCOPED_TRACE(trial);
    WriteBytes(At("t.cel"), Cell(1));
    RunResult first;
    RunResult second;
    std::thread a([&] { first = RunBinary({"/Fone.bmp", "/CAt.cel", "/LB", "/N"}, "", dir.path); });
    std::thread b([&] {
      second = RunBinary({"two.bmp", "--append=t.cel", "--layout", "-q"}, "", dir.path);
    });
    a.join();
    b.join();
    ASSERT_EQ(first.exitStatus, 0) << first.console;
    ASSERT_EQ(second.exitStatus, 0) << second.console;
    ASSERT_EQ(ReadBytes(At("t.cel")).size(), 4u * 32);
    for (const char* picture : {"/Fone.bmp", "/Ftwo.bmp"}) {
      const RunResult check = Run({picture, "/CRt.cel", "/LB", "/N"});
      ASSERT_EQ(check.exitStatus, 0) << picture << "\n" << check.console;
    }
  }
  EXPECT_EQ(ListFolder(dir.path),
            (std::vector<std::string>{"one.bmp", "one.lay", "t.cel", "two.bmp", "two.lay"}));
#ifdef _WIN32
  EXPECT_TRUE(FileExists(At("t.cel.lock"))) << "the lock lives beside the table";
#endif
}

// The outputs of the palette options wait with the others: a failure after
// them leaves the seeded palette as it was and writes no indexed picture.
TEST_F(FileSafety, SeededPaletteAndIndexedPictureWaitForTheLastOutput) {
  WriteBytes(At("pic.bmp"), TwoCells(1, 2));
  const Bytes seed(32, 0);  // one bank, all black: every place free
  WriteBytes(At("p.pal"), seed);
  fs::create_directory(dir.path / "pic.d");  // the depfile, written last, cannot be
#ifdef QUARVEL_HAVE_PNG
  const std::vector<std::string> args = {"pic.bmp", "--palette-add=p.pal", "--save-indexed",
                                         "--depfile"};
#else
  const std::vector<std::string> args = {"pic.bmp", "--palette-add=p.pal", "--depfile"};
#endif
  const RunResult r = Run(args);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(ReadBytes(At("p.pal")), seed);
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"p.pal", "pic.bmp", "pic.d"}));
  fs::remove(dir.path / "pic.d");
  ASSERT_EQ(Run(args).exitStatus, 0);
  EXPECT_NE(ReadBytes(At("p.pal")), seed);
#ifdef QUARVEL_HAVE_PNG
  EXPECT_TRUE(FileExists(At("pic_indexed.png")));
#endif
}

TEST_F(FileSafety, ReadOnlyOutputIsKept) {
  WriteBytes(At("pic.bmp"), TwoCells(1, 2));
  WriteText(At("pic.lay"), "old");
  fs::permissions(dir.path / "pic.lay",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const RunResult r = Run({"pic.bmp", "--layout"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(Says(r, "レイアウトの出力に失敗しました。\n(pic.lay)")) << r.errors;
  EXPECT_EQ(ReadText(At("pic.lay")), "old");
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"pic.bmp", "pic.lay"}));
  fs::permissions(dir.path / "pic.lay", fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32

// Windows paths stop at 260 characters, folder included.
TEST_F(FileSafety, TargetNamesOfEveryLengthTheFolderTakes) {
  WriteBytes(At("pic.bmp"), TwoCells(1, 2));
  const std::string longest = std::string(251, 'n') + ".lay";  // 255, the usual name limit
  const RunResult r = Run({"pic.bmp", "--layout=" + longest, "-q"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_EQ(ReadBytes(dir / longest).size(), 16u + 2 * 2);
}

TEST_F(FileSafety, SpecialFilesAsOutputsAreNeverReplaced) {
  WriteBytes(At("pic.bmp"), TwoCells(1, 2));
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pic.bmp", "--layout=fifo"},
        std::vector<std::string>{"pic.bmp", "--layout=fifo", "-i"}}) {
    const RunResult r = RunBinary(InJapanese(args), "y\n", dir.path);  // a hang fails the timeout
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(Says(r, "レイアウトの出力に失敗しました。\n(fifo)")) << r.errors;
    EXPECT_TRUE(fs::is_fifo(dir.path / "fifo"));
  }
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"fifo", "pic.bmp"}));

  // A socket is no file to replace either.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = At("sock");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const RunResult onSocket = Run({"pic.bmp", "--palette=sock"});
  ::close(listener);
  EXPECT_EQ(onSocket.exitStatus, 1);
  EXPECT_TRUE(Says(onSocket, "パレットファイルの出力に失敗しました。\n(sock)")) << onSocket.errors;
  EXPECT_TRUE(fs::is_socket(dir.path / "sock"));
  fs::remove(dir.path / "sock");

  // A character device is written straight through, by any number of outputs.
  const RunResult r = Run({"pic.bmp", "--cells=/dev/null", "--layout=/dev/null", "-q"});
  EXPECT_EQ(r.exitStatus, 0) << r.console;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"fifo", "pic.bmp"}));
}

TEST_F(FileSafety, InputsMustBeRegularFilesAndNeverBlock) {
  WriteBytes(At("pic.bmp"), TwoCells(1, 2));
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
  fs::create_directory(dir.path / "folder");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"fifo"}, "[fifo]の読み込みに失敗しました。 (not a regular file)\n"},
      {{"--", "/dev/null"}, "[/dev/null]の読み込みに失敗しました。 (not a regular file)\n"},
      {{"folder"},
       "[folder]の読み込みに失敗しました。 (" + std::string(std::strerror(EISDIR)) + ")\n"},
      {{"pic.bmp", "--reference=fifo"},
       "参照セルファイルの読み込みに失敗しました。\n(fifo): not a regular file\n"},
      {{"pic.bmp", "--append=fifo"},
       "追加セルファイルの読み込みに失敗しました。\n(fifo): not a regular file\n"},
      // Not a palette file still to be made: something is there.
      {{"pic.bmp", "--palette-add=fifo"}, "[fifo]の読み込みに失敗しました。"},
      {{"pic.bmp", "--palette-add=folder"}, "[folder]の読み込みに失敗しました。"},
  };
  for (const auto& c : cases) {
    const RunResult r = RunBinary(InJapanese(c.args), "", dir.path);
    EXPECT_EQ(r.exitStatus, 1) << c.message;
    EXPECT_TRUE(Says(r, c.message)) << r.console << r.errors;
  }
  EXPECT_TRUE(fs::is_fifo(dir.path / "fifo"));
  EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
}

// The binary run in `folder` by a user the folder's permissions bind: the
// user itself, or nobody (65534) when the tests run as the administrator.
RunResult RunAsUser(const std::vector<std::string>& args, const fs::path& folder) {
  const std::string binary = fs::absolute(QUARVEL_BINARY).string();
  std::vector<std::string> words{binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int errors[2];
  if (::pipe(errors) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    const int none = ::open("/dev/null", O_RDWR);
    ::dup2(none, 0);
    ::dup2(none, 1);
    ::dup2(errors[1], 2);
    ::close(errors[0]);
    const bool dropped = ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 &&
                                              ::setgid(65534) == 0 && ::setuid(65534) == 0);
    if (dropped && ::chdir(folder.c_str()) == 0) ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(errors[1]);
  RunResult result;
  char buffer[512];
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
    result.errors.append(buffer, static_cast<size_t>(n));
  ::close(errors[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A folder that takes no new file is named, not only the output's file.
TEST_F(FileSafety, AFolderThatTakesNoFileIsNamed) {
  fs::permissions(dir.path, fs::perms::all);
  fs::create_directory(dir.path / "shut");
  WriteBytes(At("shut/pic.bmp"), TwoCells(1, 2));
  fs::permissions(dir.path / "shut/pic.bmp", fs::perms::all);
  fs::permissions(dir.path / "shut", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  const RunResult r = RunAsUser({"--lang=en", "pic.bmp", "--layout"}, dir.path / "shut");
  if (r.exitStatus == 127) GTEST_SKIP() << "could not run as another user";
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(Says(r,
                   "the layout could not be written.\n"
                   "(pic.lay): cannot create a file in folder [.]: Permission denied"))
      << r.errors;
  const RunResult cells =
      RunAsUser({"--lang=en", "pic.bmp", "--cells=../shut/x.cel"}, dir.path / "shut");
  EXPECT_TRUE(Says(cells, "cannot create a file in folder [../shut]: Permission denied"))
      << cells.errors;
  EXPECT_EQ(ListFolder(dir.path / "shut"), (std::vector<std::string>{"pic.bmp"}));
  fs::permissions(dir.path / "shut", fs::perms::owner_write, fs::perm_options::add);
}

// In a sticky folder only a file's owner may replace it: refused before
// anything is staged, so no second name of the old file stays behind, which
// only its owner could remove.
TEST_F(FileSafety, AFileOthersOwnInAStickyFolderIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file owned by another user";
  fs::permissions(dir.path, fs::perms::all);
  fs::create_directory(dir.path / "shared");
  fs::permissions(dir.path / "shared", fs::perms::all | fs::perms::sticky_bit);
  WriteBytes(At("shared/pic.bmp"), TwoCells(1, 2));
  WriteText(At("shared/pic.lay"), "theirs");
  fs::permissions(dir.path / "shared/pic.bmp", fs::perms::all);
  fs::permissions(dir.path / "shared/pic.lay", fs::perms::all);
  const RunResult r = RunAsUser({"--lang=en", "pic.bmp", "--layout"}, dir.path / "shared");
  if (r.exitStatus == 127) GTEST_SKIP() << "could not run as another user";
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_TRUE(Says(r, "(pic.lay): Operation not permitted")) << r.errors;
  EXPECT_EQ(ReadText(At("shared/pic.lay")), "theirs");
  EXPECT_EQ(ListFolder(dir.path / "shared"), (std::vector<std::string>{"pic.bmp", "pic.lay"}));
}

TEST_F(FileSafety, LinksAsOutputs) {
  WriteBytes(At("pic.bmp"), TwoCells(1, 2));
  fs::create_directory(dir.path / "real");
  WriteText(At("real/map.lay"), "old");
  fs::create_symlink("real/map.lay", dir.path / "link.lay");
  fs::create_symlink("real/new.pal", dir.path / "dangling.pal");
  WriteText(At("one.cel"), "old");
  fs::create_hard_link(dir.path / "one.cel", dir.path / "two.cel");
  const RunResult r =
      Run({"pic.bmp", "--layout=link.lay", "--palette=dangling.pal", "--cells=one.cel", "-q"});
  ASSERT_EQ(r.exitStatus, 0) << r.console;
  // Symbolic links stay and their files are replaced in their own folder.
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.lay"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "dangling.pal"));
  EXPECT_EQ(ReadBytes(At("real/map.lay")).size(), 16u + 2 * 2);
  EXPECT_EQ(ReadBytes(At("real/new.pal")).size(), 32u);
  EXPECT_EQ(ListFolder(dir.path / "real"), (std::vector<std::string>{"map.lay", "new.pal"}));
  // A hard link names a new file; the other names keep the old one.
  Bytes cells = Cell(1);
  const Bytes right = Cell(2);
  cells.insert(cells.end(), right.begin(), right.end());
  EXPECT_EQ(ReadBytes(At("one.cel")), cells);
  EXPECT_EQ(ReadText(At("two.cel")), "old");
}

#endif

}  // namespace
