#include "output/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <sstream>

#include "bitmap/picture_file.h"
#include "support/test_support.h"

namespace {

struct ScriptedConsole {
  explicit ScriptedConsole(const std::string& input) : in(input) {}
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
};

constexpr WriteStatus kWritten = WriteStatus::Written;
constexpr WriteStatus kDeclined = WriteStatus::Declined;

// A file that cannot be created, written or renamed into place: the cell
// file's message quotes it as -1.
void ExpectCannotWrite(const WriteResult& result) {
  EXPECT_EQ(result.status, WriteStatus::Failed);
  EXPECT_EQ(result.failure, WriteFailure::CannotWrite);
  EXPECT_EQ(FailureCode(result), -1);
}

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<uint8_t> kNew = {1, 2, 3, 4, 5};

TEST(LoadWholeFile, MissingEmptyAndWholeFiles) {
  TempDir dir;
  std::optional<std::vector<uint8_t>> buffer = std::vector<uint8_t>{9};
  EXPECT_EQ(LoadWholeFile(dir / "missing", buffer), -1);
  EXPECT_FALSE(buffer.has_value());

  WriteBytes(dir / "empty", {});
  EXPECT_EQ(LoadWholeFile(dir / "empty", buffer), 0);
  ASSERT_TRUE(buffer.has_value());
  EXPECT_TRUE(buffer->empty());

  WriteBytes(dir / "data", kNew);
  EXPECT_EQ(LoadWholeFile(dir / "data", buffer), 5);
  EXPECT_EQ(*buffer, kNew);

  // A folder is not a file to load.
  EXPECT_EQ(LoadWholeFile(dir.path.string(), buffer), -1);
  EXPECT_FALSE(buffer.has_value());
}

bool AcceptAll(std::span<const uint8_t>) { return true; }
bool AcceptNone(std::span<const uint8_t>) { return false; }

// Bytes 0, 1, 2 ... wrapping at 251, so a misplaced page shows.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  return bytes;
}

// Small files are read and large ones mapped; both give the file byte for
// byte, and the start check sees at most the first eight bytes.
TEST(LoadInputFile, ReadOrMappedTheSameBytes) {
  TempDir dir;
  for (const size_t size : {size_t{0}, size_t{5}, size_t{8}, size_t{4096}, size_t{300000}}) {
    const std::string path = dir / ("f" + std::to_string(size));
    WriteBytes(path, Counting(size));
    std::span<const uint8_t> bytes;
    std::shared_ptr<const void> owner;
    ASSERT_EQ(LoadInputFile(path, AcceptAll, nullptr, bytes, owner), InputLoad::Loaded) << size;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), Counting(size)) << size;
    EXPECT_FALSE(InputBytesLost(owner)) << size;
    static std::vector<uint8_t> seen;
    seen.clear();
    const auto record = [](std::span<const uint8_t> start) {
      seen.assign(start.begin(), start.end());
      return false;
    };
    EXPECT_EQ(LoadInputFile(path, record, nullptr, bytes, owner), InputLoad::WrongStart) << size;
    EXPECT_EQ(seen, Counting(std::min<size_t>(size, 8))) << size;
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(owner, nullptr);
  }
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;
  EXPECT_EQ(LoadInputFile(dir / "missing", AcceptAll, nullptr, bytes, owner),
            InputLoad::CannotRead);
  EXPECT_EQ(LoadInputFile(dir.path.string(), AcceptAll, nullptr, bytes, owner),
            InputLoad::CannotRead);
  EXPECT_EQ(LoadInputFile(dir / "missing", AcceptNone, nullptr, bytes, owner),
            InputLoad::CannotRead);
}

// A BMP's start and a 40-byte info header over `bytes`: the picture reader
// keeps the headers in memory of their own.
std::vector<uint8_t> BmpStart(std::vector<uint8_t> bytes) {
  bytes[0] = 'B';
  bytes[1] = 'M';
  bytes[14] = 40;
  bytes[15] = bytes[16] = bytes[17] = 0;
  return bytes;
}

// Pages let go come back as the file holds them, the kept headers (memory
// of their own, which would read as zeros) included; a file read into memory
// and a span beyond the view are left alone.
TEST(ReleaseInputPages, BytesReadTheSameAfterwards) {
  TempDir dir;
  for (const int size : {1000, 1 << 20}) {
    const std::string path = dir / ("p" + std::to_string(size) + ".bmp");
    const std::vector<uint8_t> original = BmpStart(Counting(static_cast<std::size_t>(size)));
    WriteBytes(path, original);
    std::span<const uint8_t> bytes;
    std::shared_ptr<const void> owner;
    ASSERT_EQ(LoadInputFile(path, AcceptAll, PictureHeaderBytes, bytes, owner), InputLoad::Loaded);
    ReleaseInputPages(owner, bytes);
    ReleaseInputPages(owner, bytes.subspan(3, 70000 % bytes.size()));
    const std::vector<uint8_t> other(5000, 7);
    ReleaseInputPages(owner, other);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), original.begin(), original.end())) << size;
    EXPECT_EQ(other, std::vector<uint8_t>(5000, 7));
    EXPECT_FALSE(InputBytesLost(owner));
  }
}

#ifndef _WIN32
// Another process cutting the file short under the view: the pages past the
// new end read as zeros instead of killing the process, the loss is reported,
// and the bytes the picture reader keeps (a BMP's headers and colour table)
// still hold what the file held.
TEST(LoadInputFile, FileCutShortWhileMappedReadsZerosAndIsReported) {
  TempDir dir;
  const std::string path = dir / "big.bmp";
  const std::vector<uint8_t> original = BmpStart(Counting(1 << 20));
  WriteBytes(path, original);
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;
  ASSERT_EQ(LoadInputFile(path, AcceptAll, PictureHeaderBytes, bytes, owner), InputLoad::Loaded);
  std::filesystem::resize_file(path, 0);
  const std::vector<uint8_t> tail(bytes.begin() + (1 << 19), bytes.end());
  EXPECT_EQ(tail, std::vector<uint8_t>(tail.size(), 0));
  EXPECT_TRUE(InputBytesLost(owner));
  // The file header, the info header and a full colour table: 14 + 40 + 1024.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 1078, original.begin()));
  owner.reset();

  // A later mapping starts clean.
  WriteBytes(path, original);
  ASSERT_EQ(LoadInputFile(path, AcceptAll, nullptr, bytes, owner), InputLoad::Loaded);
  EXPECT_EQ(bytes[(1 << 20) - 1], original.back());
  EXPECT_FALSE(InputBytesLost(owner));
}
#endif

TEST(GetFileSizeByNameAndReadFileInto, SizesAndBoundedReads) {
  TempDir dir;
  WriteBytes(dir / "data", kNew);
  WriteBytes(dir / "empty", {});
  EXPECT_EQ(GetFileSizeByName(dir / "data"), 5);
  EXPECT_EQ(GetFileSizeByName(dir / "empty"), 0);
  EXPECT_EQ(GetFileSizeByName(dir / "missing"), -1);

  std::vector<uint8_t> room(8, 0xAA);
  EXPECT_EQ(ReadFileInto(dir / "data", room.data(), 8), 5);
  EXPECT_EQ(room, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(ReadFileInto(dir / "empty", room.data(), 8), 0);
  EXPECT_EQ(ReadFileInto(dir / "missing", room.data(), 8), -1);
  // Never more than the room given, even when the file is longer.
  std::vector<uint8_t> small(3, 0);
  EXPECT_EQ(ReadFileInto(dir / "data", small.data(), 2), 2);
  EXPECT_EQ(small, (std::vector<uint8_t>{1, 2, 0}));
}

TEST(WriteBinaryFile, WritesAndReplacesWithoutQuestionByDefault) {
  TempDir dir;
  ScriptedConsole c("");
  EXPECT_EQ(WriteBinaryFile(c.console, false, dir / "f", kNew.data(), 5).status, kWritten);
  EXPECT_EQ(ReadBytes(dir / "f"), kNew);
  EXPECT_EQ(WriteBinaryFile(c.console, false, dir / "f", kOld.data(), 3).status, kWritten);
  EXPECT_EQ(ReadBytes(dir / "f"), kOld);
  EXPECT_EQ(WriteBinaryFile(c.console, false, dir / "empty", nullptr, 0).status, kWritten);
  EXPECT_TRUE(ReadBytes(dir / "empty").empty());
  EXPECT_EQ(c.out.str(), "");
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"empty", "f"}));
}

TEST(WriteBinaryFile, OverwriteQuestionAnswers) {
  const struct {
    const char* input;
    bool replaced;
  } cases[] = {
      {"y\n", true}, {"Y\n", true}, {"yes\n", true}, {"n\n", false},
      {"N", false},  {"\n", false}, {" y", false},   {"", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir / "f.lay";
    WriteBytes(path, kOld);
    ScriptedConsole sc(c.input);
    const WriteResult result = WriteBinaryFile(sc.console, true, path, kNew.data(), 5);
    EXPECT_EQ(result.status, c.replaced ? kWritten : kDeclined) << c.input;
    EXPECT_EQ(ReadBytes(path), c.replaced ? kNew : kOld) << c.input;
    EXPECT_EQ(ConsoleTextOf(sc.out.str()), path + "を上書きしますか？(Y/[else])") << c.input;
  }
}

TEST(WriteBinaryFile, NoQuestionForAMissingFile) {
  TempDir dir;
  ScriptedConsole c("n\n");
  EXPECT_EQ(WriteBinaryFile(c.console, true, dir / "new", kNew.data(), 5).status, kWritten);
  EXPECT_EQ(c.out.str(), "");
}

TEST(WriteBinaryFile, QuestionsShareThePendingInput) {
  const struct {
    const char* input;
    std::vector<WriteStatus> results;
  } cases[] = {
      // "y" then Enter: the second question reads the pending line break.
      {"y\n", {kWritten, kDeclined, kDeclined}},
      // "yy" answers two questions; the third reads the line break.
      {"yy\n", {kWritten, kWritten, kDeclined}},
      {"yYn", {kWritten, kWritten, kDeclined}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ScriptedConsole sc(c.input);
    for (size_t i = 0; i < c.results.size(); ++i) {
      const std::string path = dir / ("f" + std::to_string(i));
      WriteBytes(path, kOld);
      EXPECT_EQ(WriteBinaryFile(sc.console, true, path, kNew.data(), 5).status, c.results[i])
          << c.input << " question " << i;
    }
  }
}

TEST(WriteBinaryFile, FailedReplacementKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  ScriptedConsole c("");
  // A folder in the way: the rename fails.
  std::filesystem::create_directory(dir.path / "target");
  WriteBytes(dir / "target/inner", kOld);
  ExpectCannotWrite(WriteBinaryFile(c.console, false, dir / "target", kNew.data(), 5));
  EXPECT_EQ(ReadBytes(dir / "target/inner"), kOld);
  EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"target"});
  // A missing folder: the create fails.
  ExpectCannotWrite(WriteBinaryFile(c.console, false, dir / "nowhere/f", kNew.data(), 5));
  EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"target"});
}

// Staged files touch no target until committed, then all go in order; a
// commit that fails part way names the file and leaves no temporary.
TEST(FileStaging, NothingChangesUntilCommitAndDiscardLeavesNoTrace) {
  TempDir dir;
  WriteBytes(dir / "a", kOld);
  FileStaging staging;
  ASSERT_EQ(StageFile(staging, dir / "a", kNew.data(), kNew.size()), 0);
  ASSERT_EQ(StageFile(staging, dir / "b", kNew.data(), 2), 0);
  EXPECT_EQ(ReadBytes(dir / "a"), kOld);
  EXPECT_FALSE(FileExists(dir / "b"));
  EXPECT_EQ(ListFolder(dir.path).size(), 3u) << "the old file and two temporaries";
  for (const std::string& name : ListFolder(dir.path)) EXPECT_LE(name.size(), 10u) << name;

  FileStaging discarded = staging;
  staging.files.clear();
  DiscardStaging(discarded);
  EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"a"});
  EXPECT_EQ(ReadBytes(dir / "a"), kOld);

  // A commit that fails part way puts back what the earlier ones replaced
  // (a), removes what they created (n), and leaves no temporary or backup.
  ASSERT_EQ(StageFile(staging, dir / "a", kNew.data(), kNew.size()), 0);
  ASSERT_EQ(StageFile(staging, dir / "n", kNew.data(), 3), 0);
  ASSERT_EQ(StageFile(staging, dir / "b", kNew.data(), 2), 0);
  ASSERT_EQ(StageFile(staging, dir / "c", kNew.data(), 1), 0);
  std::filesystem::create_directory(dir.path / "b");  // in the way by the time of the commit
  WriteBytes(dir / "b/inner", kOld);
  EXPECT_EQ(CommitStaging(staging), 2);
  EXPECT_EQ(ReadBytes(dir / "a"), kOld);
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"a", "b"}));

  // All in place: new contents, no backups left.
  ASSERT_EQ(StageFile(staging, dir / "a", kNew.data(), kNew.size()), 0);
  ASSERT_EQ(StageFile(staging, dir / "n", kNew.data(), 3), 0);
  EXPECT_EQ(CommitStaging(staging), -1);
  EXPECT_EQ(ReadBytes(dir / "a"), kNew);
  EXPECT_EQ(ReadBytes(dir / "n"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ListFolder(dir.path), (std::vector<std::string>{"a", "b", "n"}));
}

#ifndef _WIN32
TEST(WriteBinaryFile, ReplacementKeepsThePermissionBits) {
  TempDir dir;
  ScriptedConsole c("");
  const std::string path = dir / "f";
  WriteBytes(path, kOld);
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(WriteBinaryFile(c.console, false, path, kNew.data(), 5).status, kWritten);
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

}  // namespace

// A dry run counts what it would write and creates nothing; the file named
// for standard output keeps its bytes for the caller and touches no folder.
TEST(StageFile, DryRunAndStandardOutputTouchNoFolder) {
  TempDir dir;
  const uint8_t bytes[] = {1, 2, 3};
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "standard output");
    FileStaging staging;
    staging.dryRun = dryRun;
    staging.standardOutputFile = "-";
    const std::string file = dir / "a.bin";
    EXPECT_EQ(StageFile(staging, dryRun ? file : "-", bytes, sizeof bytes), 0);
    EXPECT_EQ(StageFile(staging, "-", bytes, 2), 0);
    EXPECT_TRUE(staging.files.empty());
    EXPECT_EQ(staging.standardOutput, (std::vector<uint8_t>{1, 2}));
    ASSERT_EQ(staging.staged.size(), 2u);
    EXPECT_EQ(staging.staged[0].second, 3);
    EXPECT_EQ(CommitStaging(staging), -1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
  }
}
