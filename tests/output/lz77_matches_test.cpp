/*
 * Checks that match finding and the count of uncoverable bytes do not depend on how the data is
 * divided. Matches found in small parts, on one thread or three, are compared with those of a
 * single part that spans the input. The count is compared with a slow direct search, and then with
 * the sum over two neighbouring ranges. The inputs come from fixed seeds, so a failure repeats.
 */
#include "output/lz77_matches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed linear congruential walk over `alphabet` byte values.
Bytes Walk(size_t size, uint32_t alphabet, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& b : bytes) {
    // Unsigned arithmetic wraps at 32 bits, which is the walk's modulus. The value is taken from
    // bit 16 up because the low bits repeat quickly: with an odd factor and an odd addend, bit 0
    // merely alternates. `alphabet` must not be 0.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>((seed >> 16) % alphabet);
  }
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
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
      // One thread and one part as large as the data give the reference result.
      const Lz77Matches whole = FindLz77Matches(data, vramSafe, 1, data.size());
      for (const size_t part : {size_t{100}, size_t{4095}, size_t{4097}, size_t{5000}})
        for (const int32_t threads : {1, 3}) {
          SCOPED_TRACE(name + (vramSafe ? " vram" : "") + " part " + std::to_string(part) +
                       " threads " + std::to_string(threads));
          const Lz77Matches cut = FindLz77Matches(data, vramSafe, threads, part);
          // The sizes must agree before the loop below indexes both results.
          ASSERT_EQ(cut.size, data.size());
          for (size_t i = 0; i < data.size(); ++i) {
            ASSERT_EQ(cut.lengths[i], whole.lengths[i]) << "at " << i;
            ASSERT_EQ(cut.distances[i], whole.distances[i]) << "at " << i;
          }
        }
    }
}

// A reference needs at least 3 bytes, so sizes 0, 1 and 2 must report length 0 everywhere, even
// with four threads asked for.
TEST(FindLz77Matches, ShortDataHasNoMatches) {
  for (size_t size = 0; size < 3; ++size) {
    const Lz77Matches matches = FindLz77Matches(Bytes(size, 1), false, 4);
    ASSERT_EQ(matches.size, size);
    for (size_t i = 0; i < size; ++i) EXPECT_EQ(matches.lengths[i], 0);
  }
}

// Positions no reference can cover, counted the slow way: a reference may
// start at j when its 3 bytes occur at a distance of 1 to the window, and
// covers at most the 18 bytes from j.
size_t UncoverableSlowly(const Bytes& data) {
  // The source may overlap the bytes it is compared with, as in a run at distance 1. For 50 equal
  // bytes, starts 1 to 47 qualify and 0 does not, having nothing before it, so only byte 0 ends up
  // uncoverable.
  std::vector<bool> starts(data.size(), false);
  for (size_t j = 0; j + kLz77MinLength <= data.size(); ++j)
    for (size_t d = 1; d <= kLz77Window && d <= j && !starts[j]; ++d)
      starts[j] =
          std::equal(data.begin() + j, data.begin() + j + kLz77MinLength, data.begin() + (j - d));
  size_t uncoverable = 0;
  for (size_t k = 0; k < data.size(); ++k) {
    bool covered = false;
    // Looks back 17 positions, so k = 20 tries starts 3 to 20; the test for small k keeps the
    // unsigned subtraction from wrapping. A start counts for all 18 bytes even if its match is
    // shorter, which makes the result a lower bound.
    for (size_t j = k >= kLz77MaxLength - 1 ? k - (kLz77MaxLength - 1) : 0; j <= k; ++j)
      covered = covered || starts[j];
    uncoverable += !covered;
  }
  return uncoverable;
}

TEST(Lz77UncoverableIn, CountsWhatNoReferenceReachesWhateverTheCut) {
  // A 3-byte repeat just inside and just outside the window, in noise.
  const Bytes head = Walk(3, 256, 9);
  const Bytes noise = Walk(4200, 256, 10);
  // The second head starts at 3 + 4093 = 4096, a distance of 4096 from the first.
  Bytes edges = Concat({head, Bytes(noise.begin(), noise.begin() + 4093), head});
  // One more byte of noise puts these two heads 4097 apart, just too far.
  edges = Concat({edges, head, Bytes(noise.begin(), noise.begin() + 4094), head});
  const std::vector<std::pair<std::string, Bytes>> inputs = {
      {"empty", {}},
      {"two bytes", {1, 1}},
      {"all equal", Bytes(50, 7)},
      {"forty values", Walk(12000, 40, 6)},
      {"any byte", Walk(9000, 256, 7)},
      {"repeats at the window's edge", edges},
      {"mixed", Mixed()},
  };
  for (const auto& [name, data] : inputs) {
    SCOPED_TRACE(name);
    const size_t whole = Lz77UncoverableIn(data, 0, data.size());
    EXPECT_EQ(whole, UncoverableSlowly(data));
    // The sums agree only if the second range also takes account of data before its own start, for
    // the sources of matches and for references that reach across the cut.
    for (const size_t cut : {size_t{1}, size_t{17}, size_t{4113}, data.size() / 2}) {
      if (cut >= data.size()) continue;
      EXPECT_EQ(Lz77UncoverableIn(data, 0, cut) + Lz77UncoverableIn(data, cut, data.size()), whole)
          << "cut at " << cut;
    }
  }
}

}  // namespace
