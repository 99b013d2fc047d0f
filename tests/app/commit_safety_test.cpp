// Whole runs against each other and against interruption: simultaneous runs
// sharing a palette, an append table or a set of outputs; runs killed at each
// rename of their commit; runs interrupted while their outputs wait.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run.h"
#include "output/platform.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// 8x8, 4-bit, four colours of its own: quarters of picture i's colours
// 4i+1 .. 4i+4 (as 15-bit values, distinct for i < 60).
Bytes FourColours(int i) {
  BmpFixture fixture;
  fixture.pixels = MakePixels(8, 8, [](int x, int y) { return (x / 4) + 2 * (y / 4); });
  for (int c = 0; c < 16; ++c) {
    const int n = 4 * i + (c < 4 ? c : 0) + 1;
    fixture.palette.push_back({static_cast<uint8_t>(8 * (n % 32)),
                               static_cast<uint8_t>(8 * (n / 32)), static_cast<uint8_t>(8)});
  }
  return BuildBmp(fixture);
}

std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : ListFolder(folder))
    if (name.starts_with(".qv-")) found.push_back(name);
  return found;
}

// Runs `args(i)` for i in 0..count-1, all at once; every run must succeed.
template <typename Args>
void RunAllAtOnce(const fs::path& folder, int count, Args args) {
  std::vector<RunResult> results(static_cast<size_t>(count));
  std::vector<std::thread> runs;
  for (int i = 0; i < count; ++i)
    runs.emplace_back([&, i] { results[static_cast<size_t>(i)] = RunBinary(args(i), "", folder); });
  for (std::thread& run : runs) run.join();
  for (const RunResult& r : results) ASSERT_EQ(r.exitStatus, 0) << r.console << r.errors;
}

TEST(CommitSafety, SimultaneousPaletteAddsLoseNoColour) {
  constexpr int kRuns = 20;
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "with --append" : "alone");
    TempDir dir;
    for (int i = 0; i < kRuns; ++i)
      WriteBytes(dir / ("p" + std::to_string(i) + ".bmp"), FourColours(i));
    if (append) WriteBytes(dir / "t.cel", Bytes(32, 0));
    RunAllAtOnce(dir.path, kRuns, [&](int i) {
      std::vector<std::string> args = {"p" + std::to_string(i) + ".bmp", "--palette-add=s.pal",
                                       "-q", "--cells=c" + std::to_string(i) + ".cel"};
      if (append) args.back() = "--append=t.cel";
      return args;
    });
    for (int i = 0; i < kRuns; ++i) {
      const RunResult check = RunBinary(
          {"p" + std::to_string(i) + ".bmp", "--palette-in=s.pal", "-q", "--cells=check.cel"}, "",
          dir.path);
      EXPECT_EQ(check.exitStatus, 0) << "picture " << i << ": " << check.errors;
    }
    EXPECT_EQ(Leftovers(dir.path), std::vector<std::string>{});
  }
}

// Twenty runs of different pictures naming the same three outputs: what is
// left is the set one of them writes alone.
TEST(CommitSafety, SimultaneousRunsOfOneSetLeaveOneRunsWholeSet) {
  constexpr int kRuns = 20;
  TempDir dir;
  const std::vector<std::string> outputs = {"o.cel", "o.lay", "o.pal"};
  std::vector<std::vector<Bytes>> alone(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    const std::string picture = "p" + std::to_string(i) + ".bmp";
    WriteBytes(dir / picture, FourColours(i));
    ASSERT_EQ(RunBinary({picture, "-q", "--cells=o.cel", "--layout=o.lay", "--palette=o.pal"}, "",
                        dir.path)
                  .exitStatus,
              0);
    for (const std::string& name : outputs) alone[i].push_back(ReadBytes(dir / name));
  }
  for (int round = 0; round < 5; ++round) {
    RunAllAtOnce(dir.path, kRuns, [](int i) {
      return std::vector<std::string>{"p" + std::to_string(i) + ".bmp", "-q", "--cells=o.cel",
                                      "--layout=o.lay", "--palette=o.pal"};
    });
    std::vector<Bytes> left;
    for (const std::string& name : outputs) left.push_back(ReadBytes(dir / name));
    EXPECT_NE(std::find(alone.begin(), alone.end(), left), alone.end()) << "round " << round;
    EXPECT_EQ(Leftovers(dir.path), std::vector<std::string>{});
  }
}

#ifndef _WIN32
// The whole run in a child killed at rename k of its commit.
bool RunKilledAtRename(const fs::path& folder, const std::vector<std::string>& args,
                       bool refuseLinks, int32_t k) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::chdir(folder.c_str());
    CommitFaults faults;
    faults.refuseLinks = refuseLinks;
    faults.killAtRename = k;
    RunOptions options;
    options.faults = &faults;
    std::istringstream in;
    std::ostringstream out;
    RunQuarvel(args, in, out, &out, options);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Killed at each rename, then settled by --recover or by the next run into
// the folder: the old set or the new one, whole, and no ".qv-" file.
TEST(CommitSafety, AKilledCommitIsSettledByRecoverOrTheNextRun) {
  const std::vector<std::string> outputs = {"o.cel", "o.lay", "o.pal"};
  const std::vector<std::string> args = {"new.bmp", "-q", "--cells=o.cel", "--layout=o.lay",
                                         "--palette=o.pal"};
  TempDir dir;
  WriteBytes(dir / "old.bmp", FourColours(1));
  WriteBytes(dir / "new.bmp", FourColours(2));
  std::vector<Bytes> oldSet;
  std::vector<Bytes> newSet;
  for (auto [picture, set] : {std::pair{"old.bmp", &oldSet}, std::pair{"new.bmp", &newSet}}) {
    ASSERT_EQ(RunBinary({picture, "-q", "--cells=o.cel", "--layout=o.lay", "--palette=o.pal"}, "",
                        dir.path)
                  .exitStatus,
              0);
    for (const std::string& name : outputs) set->push_back(ReadBytes(dir / name));
  }
  for (const bool refuseLinks : {false, true}) {
    for (int32_t k = 1; k <= (refuseLinks ? 5 : 3); ++k) {
      for (const bool recover : {true, false}) {
        SCOPED_TRACE(testing::Message() << "links refused " << refuseLinks << ", rename " << k
                                        << (recover ? ", --recover" : ", next run"));
        ASSERT_EQ(RunBinary({"old.bmp", "-q", "--cells=o.cel", "--layout=o.lay", "--palette=o.pal"},
                            "", dir.path)
                      .exitStatus,
                  0);
        EXPECT_TRUE(RunKilledAtRename(dir.path, args, refuseLinks, k));
        EXPECT_FALSE(Leftovers(dir.path).empty()) << "the kill left its commit";
        const RunResult after =
            recover ? RunBinary({"--recover", "."}, "", dir.path)
                    : RunBinary({"old.bmp", "-q", "--layout=other.lay"}, "", dir.path);
        EXPECT_EQ(after.exitStatus, 0) << after.console << after.errors;
        std::vector<Bytes> left;
        for (const std::string& name : outputs) left.push_back(ReadBytes(dir / name));
        EXPECT_TRUE(left == oldSet || left == newSet);
        EXPECT_EQ(Leftovers(dir.path), std::vector<std::string>{});
      }
    }
  }
}

// The built binary in `folder`, asked to replace pic.cel and pic.lay with
// -i and given one "y": it waits at the second question with the first
// output staged. Then `signal`; true when the run ended by it.
bool InterruptedAtSecondQuestion(const fs::path& folder, int signal) {
  int input[2];
  if (::pipe(input) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    // Whatever this process ignores, the run starts with the defaults.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    ::dup2(input[0], 0);
    ::close(input[1]);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(QUARVEL_BINARY, QUARVEL_BINARY, "pic.bmp", "--cells", "--layout", "-i", nullptr);
    ::_exit(127);
  }
  ::close(input[0]);
  (void)!::write(input[1], "y", 1);
  for (int i = 0; i < 400 && Leftovers(folder).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(child, signal);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(input[1]);
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// SIGINT, SIGTERM and SIGHUP with an output staged: the temporary goes, the
// old files stay, and the run ends by the signal.
TEST(CommitSafety, AnInterruptedRunRemovesItsTemporaries) {
  TempDir dir;
  WriteBytes(dir / "pic.bmp", FourColours(1));
  WriteBytes(dir / "pic.cel", Bytes{1});
  WriteBytes(dir / "pic.lay", Bytes{2});
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    EXPECT_TRUE(InterruptedAtSecondQuestion(dir.path, signal));
    EXPECT_EQ(ReadBytes(dir / "pic.cel"), Bytes{1});
    EXPECT_EQ(ReadBytes(dir / "pic.lay"), Bytes{2});
    EXPECT_EQ(Leftovers(dir.path), std::vector<std::string>{});
  }
}
#endif

}  // namespace
