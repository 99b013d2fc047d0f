// Whole runs on pictures written by others (the BMP Suite, when present):
// compressed and top-down files convert to the same outputs as their plain
// twins, and no file, however broken, ends a run without its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const kAllOutputs = "/Fpic.bmp/LB/LS/CS/PB/PS/CG/V3/N";

class BmpSuiteRuns : public testing::Test {
 protected:
  void SetUp() override {
    if (CorpusDir().empty()) GTEST_SKIP() << "BMP Suite corpus not found";
  }

  // Runs the program on a copy of the corpus file named pic.bmp in a fresh
  // folder; returns every file the run left there, by name.
  std::map<std::string, std::vector<uint8_t>> Convert(const std::string& name, RunResult& run) {
    TempDir dir;
    WriteBytes(dir / "pic.bmp", ReadBytes((CorpusDir() / name).string()));
    run = RunInProcess({kAllOutputs}, "", dir.path);
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& file : ListFolder(dir.path))
      if (file != "pic.bmp") files[file] = ReadBytes(dir / file);
    return files;
  }
};

TEST_F(BmpSuiteRuns, CompressedAndTopDownFilesGiveThePlainFilesOutputs) {
  const struct {
    const char* file;
    const char* plain;
  } cases[] = {
      {"g/pal4rle.bmp", "g/pal4.bmp"},
      {"g/pal8rle.bmp", "g/pal8.bmp"},
      {"g/pal8topdown.bmp", "g/pal8.bmp"},
  };
  for (const auto& c : cases) {
    RunResult run, plainRun;
    const auto files = Convert(c.file, run);
    const auto plainFiles = Convert(c.plain, plainRun);
    EXPECT_EQ(plainRun.exitStatus, 0) << c.plain << plainRun.console;
    EXPECT_EQ(run.exitStatus, 0) << c.file << run.console;
    EXPECT_EQ(files.size(), 7u) << c.file;
    EXPECT_TRUE(files == plainFiles) << c.file << " differs from " << c.plain;
  }
}

TEST_F(BmpSuiteRuns, BrokenRunLengthDataIsRefused) {
  for (const char* file : {"b/badrle.bmp", "b/badrle4.bmp", "b/badrle4bis.bmp", "b/badrle4ter.bmp",
                           "b/badrlebis.bmp", "b/badrleter.bmp"}) {
    RunResult run;
    const auto files = Convert(file, run);
    EXPECT_EQ(run.exitStatus, 1) << file;
    EXPECT_EQ(run.console, "** quarvel version 1.04a **\n[pic.bmp]のRLEデータが壊れています。")
        << file;
    EXPECT_TRUE(files.empty()) << file;
  }
}

TEST_F(BmpSuiteRuns, EveryFileEndsWithAMessageAndAnHonestStatus) {
  int converted = 0;
  for (const auto& entry : fs::recursive_directory_iterator(CorpusDir())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".bmp") continue;
    const std::string name = fs::relative(entry.path(), CorpusDir()).string();
    RunResult run;
    const auto files = Convert(name, run);
    const bool success =
        run.console.size() >= std::string("正常に終了しました。\n").size() &&
        run.console.compare(run.console.size() - 31, 31, "正常に終了しました。\n") == 0;
    EXPECT_EQ(run.exitStatus, success ? 0 : 1) << name << ": " << run.console;
    EXPECT_FALSE(run.verifyFailed) << name << ": " << run.console;
    EXPECT_GT(run.console.size(), std::string("** quarvel version 1.04a **\n").size()) << name;
    if (success) {
      ++converted;
      EXPECT_EQ(files.size(), 7u) << name;
    }
  }
  EXPECT_GT(converted, 5);
}

}  // namespace
