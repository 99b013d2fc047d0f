#include "output/lz77_matches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed linear congruential walk over `alphabet` byte values.
Bytes Walk(size_t size, uint32_t alphabet, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>((seed >> 16) % alphabet);
  }
  return bytes;
}

// Runs, repeats farther back than a part, and few-valued stretches, so that
// matches reach across every cut.
Bytes Mixed() {
  Bytes bytes = Walk(3000, 256, 1);
  bytes.insert(bytes.end(), 700, 0x11);
  const Bytes few = Walk(4000, 3, 2);
  bytes.insert(bytes.end(), few.begin(), few.end());
  bytes.insert(bytes.end(), bytes.begin() + 100, bytes.begin() + 2100);
  return bytes;
}

TEST(FindLz77Matches, TheSameWhateverTheCut) {
  const std::vector<std::pair<std::string, Bytes>> inputs = {
      {"two values", Walk(12000, 2, 3)},
      {"four values", Walk(12000, 4, 4)},
      {"any byte", Walk(12000, 256, 5)},
      {"all equal", Bytes(9000, 7)},
      {"mixed", Mixed()},
  };
  for (const auto& [name, data] : inputs)
    for (const bool vramSafe : {false, true}) {
      const Lz77Matches whole = FindLz77Matches(data, vramSafe, 1, data.size());
      for (const size_t part : {size_t{100}, size_t{4095}, size_t{4097}, size_t{5000}})
        for (const int32_t threads : {1, 3}) {
          SCOPED_TRACE(name + (vramSafe ? " vram" : "") + " part " + std::to_string(part) +
                       " threads " + std::to_string(threads));
          const Lz77Matches cut = FindLz77Matches(data, vramSafe, threads, part);
          ASSERT_EQ(cut.size, data.size());
          for (size_t i = 0; i < data.size(); ++i) {
            ASSERT_EQ(cut.lengths[i], whole.lengths[i]) << "at " << i;
            ASSERT_EQ(cut.distances[i], whole.distances[i]) << "at " << i;
          }
        }
    }
}

TEST(FindLz77Matches, ShortDataHasNoMatches) {
  for (size_t size = 0; size < 3; ++size) {
    const Lz77Matches matches = FindLz77Matches(Bytes(size, 1), false, 4);
    ASSERT_EQ(matches.size, size);
    for (size_t i = 0; i < size; ++i) EXPECT_EQ(matches.lengths[i], 0);
  }
}

}  // namespace
