// The output table's rows hold together: every file a row names is the one
// its output writes, and the same-file check sees each of them. The write
// order itself is what the overwrite questions of the confirm cases in
// tests/cases show.
#include "app/output_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The object table is written by a sprite run, which writes no layout.
bool NeedsSprites(const OutputRow& row) { return row.name == "object table"; }
bool NoSprites(const OutputRow& row) { return row.name == "layout" || row.name == "layout source"; }

// The line that switches the row's output on and names it "out" + suffix (the
// seeded palette "seed.pal", beside the palette output).
// Two rows have no option of their own; a new one must be added here.
Args Enabling(const OutputRow& row) {
  static const std::map<std::string_view, Args> kOthers = {
      {"cell file", {"--cells=out.cel"}},
      {"seeded palette", {"--palette-add=seed.pal"}},
  };
  if (row.option.empty()) {
    const auto found = kOthers.find(row.name);
    EXPECT_NE(found, kOthers.end()) << row.name << " is switched on by no option";
    return found != kOthers.end() ? found->second : Args{};
  }
  if (row.path == nullptr) return {std::string(row.option)};
  Args line{std::string(row.option) + "=out" + std::string(row.suffix)};
  if (NeedsSprites(row)) line.push_back("--sprites=8x8");
  // The block outputs need blocks to write; 1x1 blocks fit every map.
  if (row.option.starts_with("--block-")) line.push_back("--metatiles=1x1");
  return line;
}

// The line `pic.bmp --cells=out.cel ...` with every row switched on by `rows`.
Args LineFor(const std::string& input, const std::vector<const OutputRow*>& rows) {
  Args line{"--lang=en", input, "--cells=out.cel"};
  for (const OutputRow* row : rows) {
    const Args enabling = Enabling(*row);
    line.insert(line.end(), enabling.begin(), enabling.end());
  }
  return line;
}

Settings Parsed(const Args& line) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Console console{in, out};
  console.err = &err;
  Settings settings;
  EXPECT_EQ(ParseArguments(line, settings, console, ""), ParseOutcome::Run) << err.str();
  return settings;
}

std::set<std::string> FilesIn(const fs::path& folder) {
  const std::vector<std::string> names = ListFolder(folder);
  return std::set<std::string>(names.begin(), names.end());
}

// An input of the name of any file an output writes is refused, and the run
// writes nothing: the C header as well as the C source, the sheet as well as
// the cell file.
TEST(OutputTable, SameFileCheckSeesEveryFileOfEveryOutput) {
  for (const OutputRow& row : OutputRows()) {
    const std::vector<std::string> files = OutputFiles(row, Parsed(LineFor("pic.bmp", {&row})));
    ASSERT_FALSE(files.empty()) << row.name;
    for (const std::string& file : files) {
      SCOPED_TRACE(std::string(row.name) + ": " + file);
      TempDir dir;
      WriteBytes(dir / file, FlipPicture());
      const RunResult run = RunInProcess(LineFor(file, {&row}), "", dir.path);
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_NE(run.errors.find("output file [" + file + "] is the input file [" + file + "]"),
                std::string::npos)
          << run.errors;
      EXPECT_EQ(FilesIn(dir.path), std::set<std::string>{file});
    }
  }
}

// With every output on, the run writes exactly the files the rows name: a
// run without sprites with every output but the object table, and a sprite
// run with every output but the layout's.
TEST(OutputTable, RowsNameEveryFileTheRunWrites) {
  for (const bool sprites : {false, true}) {
    SCOPED_TRACE(sprites ? "sprite run" : "plain run");
    std::vector<const OutputRow*> rows;
    for (const OutputRow& row : OutputRows())
      if (sprites ? !NoSprites(row) : !NeedsSprites(row)) rows.push_back(&row);
    const Args line = LineFor("pic.bmp", rows);
    const Settings settings = Parsed(line);
    std::set<std::string> named{"pic.bmp"};
    for (const OutputRow* row : rows) {
      EXPECT_TRUE(OutputEnabled(*row, settings)) << row->name;
      for (const std::string& file : OutputFiles(*row, settings)) named.insert(file);
    }
    TempDir dir;
    WriteBytes(dir / "pic.bmp", FlipPicture());
    const RunResult run = RunInProcess(line, "", dir.path);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(FilesIn(dir.path), named);
  }
}

TEST(OutputTable, SlashCommandsFindTheirRowInEitherCase) {
  for (const OutputRow& row : OutputRows()) {
    if (row.slash.empty()) continue;  // the newer outputs have POSIX options only
    SCOPED_TRACE(std::string(row.slash));
    ASSERT_EQ(row.slash.size(), 3u);
    const char lower = static_cast<char>(row.slash[2] - 'A' + 'a');
    EXPECT_EQ(FindSlashOutput(row.slash[1], row.slash[2]), &row);
    EXPECT_EQ(FindSlashOutput(static_cast<char>(row.slash[1] - 'A' + 'a'), lower), &row);
  }
}

}  // namespace
