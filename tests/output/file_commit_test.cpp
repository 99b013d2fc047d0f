// A commit's set of files with its calls failed on purpose: hard links
// refused, any one rename failing, the process killed at any rename and the
// folder settled afterwards. Every case ends with one whole set and no ".qv-"
// file.
#include "output/file_commit.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "output/file_access.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Three files that exist and one the commit creates, second of four.
const std::vector<std::string> kNames = {"a.cel", "n.lay", "b.pal", "c.h"};

Bytes OldOf(const std::string& name) { return Bytes(name.begin(), name.end()); }
Bytes NewOf(const std::string& name) {
  Bytes bytes = OldOf(name);
  bytes.insert(bytes.end(), {'+', 'n', 'e', 'w'});
  return bytes;
}

void WriteOldSet(const TempDir& dir) {
  for (const std::string& name : kNames)
    if (name != "n.lay") WriteBytes(dir / name, OldOf(name));
}

// Stages the new set and commits it with `faults`: the commit's result.
int32_t CommitNewSet(const TempDir& dir, CommitFaults* faults) {
  FileStaging staging;
  staging.faults = faults;
  for (const std::string& name : kNames) {
    const Bytes bytes = NewOf(name);
    EXPECT_EQ(StageFile(staging, dir / name, bytes.data(), bytes.size()), 0);
  }
  return CommitStaging(staging);
}

bool IsOldSet(const TempDir& dir) {
  for (const std::string& name : kNames) {
    if (name == "n.lay" ? FileExists(dir / name) : ReadBytes(dir / name) != OldOf(name))
      return false;
  }
  return true;
}

bool IsNewSet(const TempDir& dir) {
  for (const std::string& name : kNames)
    if (!FileExists(dir / name) || ReadBytes(dir / name) != NewOf(name)) return false;
  return true;
}

std::vector<std::string> Leftovers(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : ListFolder(dir.path))
    if (name.starts_with(".qv-")) found.push_back(name);
  return found;
}

// The renames of a whole commit of the set, with links or without.
int32_t RenamesOfCommit(bool refuseLinks) {
  TempDir dir;
  WriteOldSet(dir);
  CommitFaults count;
  count.refuseLinks = refuseLinks;
  EXPECT_EQ(CommitNewSet(dir, &count), -1);
  return count.renames;
}

TEST(CommitFaults, WithoutHardLinksTheOldFilesAreMovedAsideAndTheSetGoesIn) {
  TempDir dir;
  WriteOldSet(dir);
  CommitFaults faults;
  faults.refuseLinks = true;
  EXPECT_EQ(CommitNewSet(dir, &faults), -1);
  EXPECT_TRUE(IsNewSet(dir));
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
  // Each replaced file but the last moved aside, then every temporary renamed.
  EXPECT_EQ(faults.renames, 2 + 4);
#ifdef _WIN32
  // Windows always moves the old files aside: links or not, the same renames.
  EXPECT_EQ(RenamesOfCommit(false), 2 + 4);
#else
  EXPECT_EQ(RenamesOfCommit(false), 4);
#endif
}

TEST(CommitFaults, AnyRenameFailingLeavesEveryOldFile) {
  for (const bool refuseLinks : {false, true}) {
    const int32_t renames = RenamesOfCommit(refuseLinks);
    for (int32_t k = 1; k <= renames; ++k) {
      SCOPED_TRACE(testing::Message() << "links refused " << refuseLinks << ", rename " << k);
      TempDir dir;
      WriteOldSet(dir);
      CommitFaults faults;
      faults.refuseLinks = refuseLinks;
      faults.failRenameAt = k;
      EXPECT_GE(CommitNewSet(dir, &faults), 0);
      EXPECT_TRUE(IsOldSet(dir));
      EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
    }
  }
}

#ifndef _WIN32
// A child commits and is killed at rename k; the folder is then settled the
// way `settle` does it. True when the child died of SIGKILL.
template <typename Settle>
bool KillAtRename(const TempDir& dir, bool refuseLinks, int32_t k, Settle settle) {
  WriteOldSet(dir);
  const pid_t child = ::fork();
  if (child == 0) {
    CommitFaults faults;
    faults.refuseLinks = refuseLinks;
    faults.killAtRename = k;
    CommitNewSet(dir, &faults);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  settle();
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(CommitFaults, AKillAtAnyRenameIsSettledByTheNextCommitOrARecovery) {
  for (const bool refuseLinks : {false, true}) {
    const int32_t renames = RenamesOfCommit(refuseLinks);
    for (int32_t k = 1; k <= renames; ++k) {
      SCOPED_TRACE(testing::Message() << "links refused " << refuseLinks << ", rename " << k);
      TempDir recovered;
      EXPECT_TRUE(KillAtRename(recovered, refuseLinks, k, [&] {
        const RecoveryReport report = RecoverFolder(recovered.path.string());
        EXPECT_EQ(report.finished + report.undone, 1);
        EXPECT_EQ(report.unsettled, 0);
      }));
      EXPECT_TRUE(IsNewSet(recovered)) << "a commit killed part way is finished";
      EXPECT_EQ(Leftovers(recovered), std::vector<std::string>{});

      // A later commit of another set into the folder settles first.
      TempDir next;
      EXPECT_TRUE(KillAtRename(next, refuseLinks, k, [&] {
        FileStaging staging;
        const Bytes other = {9};
        ASSERT_EQ(StageFile(staging, next / "other", other.data(), other.size()), 0);
        EXPECT_EQ(CommitStaging(staging), -1);
      }));
      EXPECT_TRUE(IsNewSet(next));
      EXPECT_EQ(Leftovers(next), std::vector<std::string>{});
    }
  }
}

TEST(CommitFaults, ATemporaryOfALiveRunIsKeptAndADeadOnesRemoved) {
  TempDir dir;
  FileStaging live;
  const Bytes one = {1};
  ASSERT_EQ(StageFile(live, dir / "x", one.data(), one.size()), 0);
  WriteBytes(dir / ".qv-dead01", {1, 2});
  const RecoveryReport report = RecoverFolder(dir.path.string());
  EXPECT_EQ(report.removed, 1);
  EXPECT_EQ(Leftovers(dir).size(), 1u) << "the live run's temporary";
  EXPECT_EQ(CommitStaging(live), -1);
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}
#endif

}  // namespace
