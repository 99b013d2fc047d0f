// The output table's rows hold together: one place each in the write order,
// and every output a command switches on can be named both ways. The order
// itself is what the overwrite questions of the confirm cases in tests/cases
// show.
#include "app/output_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(OutputTable, EveryRowHasItsOwnWritePlace) {
  std::set<int32_t> places;
  for (const OutputRow& row : OutputRows()) places.insert(row.writePlace);
  EXPECT_EQ(places.size(), OutputRows().size());
  EXPECT_EQ(OutputRowsInWriteOrder().size(), OutputRows().size());
  EXPECT_EQ(*places.begin(), 0);
  EXPECT_EQ(*places.rbegin(), static_cast<int32_t>(OutputRows().size()) - 1);
}

TEST(OutputTable, SwitchedOutputsHaveBothSpellingsAndNamedOnesASuffix) {
  for (const OutputRow& row : OutputRows()) {
    SCOPED_TRACE(std::string(row.option));
    // Switched on and named by an option of its own (the seeded palette).
    if (row.option.empty() && row.flag != nullptr) continue;
    if (row.path != nullptr) {
      EXPECT_FALSE(row.suffix.empty());
    }
    if (row.flag == nullptr) continue;  // the cell file: its commands choose the mode
    EXPECT_EQ(row.option.substr(0, 2), "--");
    if (row.slash.empty()) continue;  // the newer outputs have POSIX options only
    ASSERT_EQ(row.slash.size(), 3u);
    // Either case finds the row the slash parser switches on.
    const char lower = static_cast<char>(row.slash[2] - 'A' + 'a');
    EXPECT_EQ(FindSlashOutput(row.slash[1], row.slash[2]), &row);
    EXPECT_EQ(FindSlashOutput(static_cast<char>(row.slash[1] - 'A' + 'a'), lower), &row);
  }
}

}  // namespace
