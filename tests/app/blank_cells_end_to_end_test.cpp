// --blank as a whole run: blank cells are not stored and their entries name
// the blank cell, in a new table (where the run adds it) or in one read from
// a file (where it must already be blank); the refusals write nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cells/image_fixture.h"
#include "core/messages.h"
#include "output/format_text.h"
#include "support/test_support.h"

namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Four 2 x 2 cells of an 8-bit picture in a row: blank, 5 6 / 5 6, blank, 7 8 / 7 8.
Bytes BlankAndTwoCells() {
  const Bytes row = {0, 0, 5, 6, 0, 0, 7, 8};
  Bytes pixels = row;
  pixels.insert(pixels.end(), row.begin(), row.end());
  return ImageBmp(8, 8, 2, pixels);
}

// The cells by the first pixel each holds.
constexpr uint8_t kBlank = 0;
constexpr uint8_t kFive = 5;
constexpr uint8_t kSeven = 7;

Bytes Cells(std::initializer_list<uint8_t> cells) {
  Bytes table;
  for (const uint8_t first : cells) {
    const uint8_t second = first == 0 ? 0 : static_cast<uint8_t>(first + 1);
    for (const uint8_t b : {first, second, first, second}) table.push_back(b);
  }
  return table;
}

RunResult RunBlank(Args more, const TempDir& dir) {
  Args args = {"--lang=en", "pic.bmp", "--cells", "--layout", "--no-header", "--cell=2x2"};
  args.insert(args.end(), more.begin(), more.end());
  return RunInProcess(args, "", dir.path);
}

TEST(BlankCells, EntriesNameTheBlankCell) {
  const Bytes reference = Cells({kFive, kSeven, kBlank});
  const Bytes existing = Cells({kFive, kBlank});
  const struct {
    Args more;
    Bytes layout;  // 16-bit entries, low byte first
    Bytes table;   // pic.cel, or the table the run read
  } cases[] = {
      // cell 0 is the blank one, as with --blank-first
      {{"--blank"}, {0, 0, 1, 0, 0, 0, 2, 0}, Cells({kBlank, kFive, kSeven})},
      {{"--blank=0", "--no-merge"}, {0, 0, 1, 0, 0, 0, 2, 0}, Cells({kBlank, kFive, kSeven})},
      // the blank cell is added once the table holds N cells
      {{"--blank=1"}, {1, 0, 0, 0, 1, 0, 2, 0}, Cells({kFive, kBlank, kSeven})},
      {{"--blank=2"}, {2, 0, 0, 0, 2, 0, 1, 0}, Cells({kFive, kSeven, kBlank})},
      // unflipped, in the --bank bank, past the offset like any entry: 0x3004...
      {{"--blank", "--bank=3", "--offset=4"},
       {4, 0x30, 5, 0x30, 4, 0x30, 6, 0x30},
       Cells({kBlank, kFive, kSeven})},
      {{"--blank", "--flip=both"}, {0, 0, 1, 0, 0, 0, 2, 0}, Cells({kBlank, kFive, kSeven})},
      // a table read from a file: N is one of its blank cells
      {{"--reference=ref.cel", "--blank=2"}, {2, 0, 0, 0, 2, 0, 1, 0}, reference},
      {{"--append=old.cel", "--blank=1"}, {1, 0, 0, 0, 1, 0, 2, 0}, Cells({kFive, kBlank, kSeven})},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes(dir / "pic.bmp", BlankAndTwoCells());
    WriteBytes(dir / "ref.cel", reference);
    WriteBytes(dir / "old.cel", existing);
    Args more = c.more;
    more.push_back("--verify");
    const RunResult r = RunBlank(more, dir);
    const std::string what = c.more.front() + " " + c.more.back();
    ASSERT_EQ(r.exitStatus, 0) << what << "\n" << r.errors;
    EXPECT_FALSE(r.verifyFailed) << what;
    EXPECT_EQ(ReadBytes(dir / "pic.lay"), c.layout) << what;
    const bool read = c.more.front().starts_with("--reference");
    const bool appended = c.more.front().starts_with("--append");
    EXPECT_EQ(ReadBytes(dir / (read       ? "ref.cel"
                               : appended ? "old.cel"
                                          : "pic.cel")),
              c.table)
        << what;
  }
}

TEST(BlankCells, RefusesACellThatIsNotThereOrNotBlank) {
  const auto text = [](MessageId id) { return MessageText(Language::English, id); };
  const struct {
    Args more;
    std::string message;
  } cases[] = {
      // the picture has two cells besides the blank one
      {{"--blank=3"}, FormatText(text(MessageId::BlankPastTable), 3, 2, 3)},
      {{"--reference=ref.cel", "--blank=3"}, FormatText(text(MessageId::BlankPastTable), 3, 2, 3)},
      {{"--append=ref.cel", "--blank=0"},
       FormatText(text(MessageId::BlankNotBlank), 0, 0, "ref.cel")},
      {{"--blank=1", "--blank-first"}, FormatText(text(MessageId::BlankWithBlankFirst), 1)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes(dir / "pic.bmp", BlankAndTwoCells());
    WriteBytes(dir / "ref.cel", Cells({kFive, kSeven}));
    const RunResult r = RunBlank(c.more, dir);
    EXPECT_EQ(r.exitStatus, 1) << c.more.front();
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.more.front() << "\n" << r.errors;
    EXPECT_FALSE(FileExists(dir / "pic.lay")) << c.more.front();
    EXPECT_EQ(ReadBytes(dir / "ref.cel"), Cells({kFive, kSeven})) << c.more.front();
  }
}

}  // namespace
