// The order of many short id lists must be std::vector's own: the packer's
// choices all follow from it, so any other order changes the banks.
#include "cells/colour_id_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Lists = std::vector<std::vector<uint16_t>>;

// Each list adds the offset where it ends, so {3}, {}, {1, 2} adds 1, 1 and 3. An empty list shows
// only as an offset repeated.
ColourIdLists Flatten(const Lists& lists) {
  ColourIdLists flat;
  for (const auto& list : lists) {
    flat.ids.insert(flat.ids.end(), list.begin(), list.end());
    flat.start.push_back(flat.ids.size());
  }
  return flat;
}

// The sort must be stable: equal lists have to keep their positions, or the expected order would
// be arbitrary. Lists {3}, {}, {1, 2}, {}, {3}, {1, 2} give 1, 3, 2, 5, 0, 4.
std::vector<int32_t> VectorOrder(const Lists& lists) {
  std::vector<int32_t> order(lists.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return lists[static_cast<size_t>(a)] < lists[static_cast<size_t>(b)];
  });
  return order;
}

std::vector<uint16_t> IdRun(uint16_t first, size_t count) {
  std::vector<uint16_t> run(count);
  std::iota(run.begin(), run.end(), first);
  return run;
}

TEST(OrderLexicographically, MatchesTheOrderOfVectors) {
  const std::vector<uint16_t> sixteen = IdRun(0, 16);
  std::vector<uint16_t> sixteenLastHigher = sixteen;
  // The first fifteen ids stay equal and only the last differs, 300 against 15, so the case's
  // order is 2, 1, 0 with the fifteen-id prefix first.
  sixteenLastHigher.back() = 300;
  struct Case {
    std::string what;
    Lists lists;
  };
  const Case cases[] = {
      {"none", {}},
      {"empty lists first, equal ones by position", {{3}, {}, {1, 2}, {}, {3}, {1, 2}}},
      {"a list before the longer lists it begins", {{1, 2, 3}, {1, 2}, {1}, {1, 2, 3, 4}}},
      {"a prefix against a longer list with id 0 next", {{5, 0}, {5}, {0}, {}}},
      {"ids above 255 compare as numbers, not bytes", {{256}, {1}, {255}, {257, 1}, {1, 256}}},
      {"the largest ids of short keys", {{254}, {253, 254}, {0}, {254, 254}, {253}}},
      {"the largest ids", {{0xFFFE}, {0xFFFD, 0xFFFE}, {0}, {0xFFFE, 0xFFFE}}},
      {"a difference in the fifth id (the second key word)",
       {{1, 2, 3, 4, 9}, {1, 2, 3, 4, 6}, {1, 2, 3, 4}, {1, 2, 3, 4, 6, 7}}},
      {"sixteen ids, differing in the last", {sixteenLastHigher, sixteen, IdRun(0, 15)}},
      {"a list too long for a key", {IdRun(0, 17), sixteen, IdRun(0, 18), IdRun(1, 2)}},
      {"id 0xFFFF, past the key's fields", {{7, 2}, {0xFFFF}, {0xFFFE}, {7, 1, 0xFFFF}, {7}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OrderLexicographically(Flatten(c.lists)), VectorOrder(c.lists)) << c.what;
  }
}

// Many lists over few ids: long runs sharing their first id, prefixes and
// duplicates everywhere.
TEST(OrderLexicographically, MatchesTheOrderOfVectorsOnManyLists) {
  // A fixed seed gives the same lists on every run, so a failure can be repeated.
  uint64_t state = 7;
  const auto next = [&](uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The high bits are used because the low bits of a generator modulo a power of two repeat
    // after short periods.
    return static_cast<uint32_t>(state >> 33) % bound;
  };
  for (const uint32_t idRange : {3u, 12u, 400u}) {
    Lists lists(3000);
    for (auto& list : lists) {
      // Lengths run from 0 to 16, so empty lists occur too.
      list.resize(next(17));
      // The largest product is 399 x 97 = 38703, which still fits 16 bits. A wider range or factor
      // could wrap.
      for (auto& id : list) id = static_cast<uint16_t>(next(idRange) * 97);
      // Sorting leaves repeated ids within a list in place.
      std::sort(list.begin(), list.end());
    }
    EXPECT_EQ(OrderLexicographically(Flatten(lists)), VectorOrder(lists)) << idRange;
  }
}

}  // namespace
