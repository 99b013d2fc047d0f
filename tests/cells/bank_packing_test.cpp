// Packing cell colour sets into palette banks: optimum on small hand-made
// cases, the shape of every answer, the failure report and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cells/bank_packing.h"

namespace {

using Sets = std::vector<ColourSet>;

// Every set inside its bank, no bank over capacity, no colour twice in a
// bank, banks in canonical order and numbered by first use.
void ExpectWellFormed(const Sets& sets, const BankPacking& packing, int32_t capacity) {
  ASSERT_EQ(packing.bankOfSet.size(), sets.size());
  EXPECT_EQ(packing.banksNeeded, static_cast<int32_t>(packing.banks.size()));
  EXPECT_LE(packing.lowerBound, packing.banksNeeded);
  for (const ColourSet& bank : packing.banks) {
    EXPECT_LE(static_cast<int32_t>(bank.size()), capacity);
    EXPECT_TRUE(std::is_sorted(bank.begin(), bank.end(), ComesBeforeInBank));
    ColourSet sorted = bank;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  }
  int32_t nextNew = 0;
  for (size_t set = 0; set < sets.size(); ++set) {
    const int32_t bank = packing.bankOfSet[set];
    if (sets[set].empty()) continue;
    ASSERT_GE(bank, 0);
    ASSERT_LT(bank, packing.banksNeeded);
    EXPECT_LE(bank, nextNew) << "set " << set << " skips a bank number";
    nextNew = std::max(nextNew, bank + 1);
    ColourSet inBank = packing.banks[static_cast<size_t>(bank)];
    std::sort(inBank.begin(), inBank.end());
    EXPECT_TRUE(std::includes(inBank.begin(), inBank.end(), sets[set].begin(), sets[set].end()))
        << "set " << set << " is not inside bank " << bank;
  }
}

ColourSet ColourRun(uint16_t first, uint16_t last) {
  ColourSet set;
  for (uint16_t colour = first; colour <= last; ++colour) set.push_back(colour);
  return set;
}

ColourSet Join(ColourSet a, const ColourSet& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

struct OptimumCase {
  std::string name;
  Sets sets;
  int32_t capacity;
  int32_t banks;       // the optimum, worked out by hand
  int32_t lowerBound;  // what the bound must prove at least
  std::vector<int32_t> bankOfSet;
};

TEST(PackColourSets, FindsTheOptimumOfSmallCases) {
  const OptimumCase cases[] = {
      {"no sets", {}, 15, 0, 0, {}},
      {"only transparent cells", {{}, {}}, 15, 0, 0, {0, 0}},
      {"all in one bank", {{1, 2, 3}, {3, 4}, {5}}, 15, 1, 1, {0, 0, 0}},
      {"full bank", {ColourRun(1, 15)}, 15, 1, 1, {0}},
      // 8 + 8 colours: 16, one past a bank; the third set joins the first.
      {"union of 16", {ColourRun(1, 8), ColourRun(9, 16), {1, 2}}, 15, 2, 2, {0, 1, 0}},
      {"first use numbers the banks",
       {ColourRun(9, 16), ColourRun(1, 8), {1, 2}},
       15,
       2,
       2,
       {0, 1, 1}},
      {"subsets ride along", {{1}, ColourRun(1, 15), {14, 15}, {}}, 15, 1, 1, {0, 0, 0, 0}},
      {"identical sets", {{4, 5, 6}, {4, 5, 6}, {4, 5, 6}}, 15, 1, 1, {0, 0, 0}},
      // Three sets that cannot share. {1, 2} goes with its largest holder, of
      // the two full ones the first in colour order ({1, 2, 10-22}), not with
      // the smaller {1, 2, 3} found first, nor the first in input order.
      {"held by the first of the largest",
       {Join({1, 2, 3}, ColourRun(30, 39)),
        Join({1, 2}, ColourRun(40, 52)),
        Join({1, 2}, ColourRun(10, 22)),
        {1, 2},
        {1, 2, 3}},
       15,
       3,
       3,
       {0, 1, 2, 2, 0}},
      // Capacity 4. First fit by size takes {1,2} and {5,6} together and then
      // needs three banks; {1,2,3,4} and {5,6,7,8} hold everything.
      {"first fit trap",
       {{1, 2}, {5, 6}, {1, 3}, {5, 7}, {2, 4}, {6, 8}},
       4,
       2,
       2,
       {0, 1, 0, 1, 0, 1}},
      // Capacity 4: every pair unites to 5 colours, so three banks, though
      // 6 colours alone would allow two.
      {"pairwise apart", {{1, 2, 3}, {1, 4, 5}, {2, 4, 6}}, 4, 3, 3, {0, 1, 2}},
  };
  for (const OptimumCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BankPacking packing = PackColourSets(c.sets, c.capacity, 16);
    ExpectWellFormed(c.sets, packing, c.capacity);
    EXPECT_TRUE(packing.fits);
    EXPECT_EQ(packing.banksNeeded, c.banks);
    EXPECT_GE(packing.lowerBound, c.lowerBound);
    EXPECT_EQ(packing.bankOfSet, c.bankOfSet);
  }
}

TEST(PackColourSets, BankColoursInCanonicalOrder) {
  // Luma 299 R + 587 G + 114 B on the 5-bit channels: black 0, blue 3534,
  // red 9269, green 18197, white 31000.
  const BankPacking packing = PackColourSets({{0x0000, 0x001F, 0x03E0, 0x7C00, 0x7FFF}}, 15, 16);
  ASSERT_EQ(packing.banks.size(), 1u);
  EXPECT_EQ(packing.banks[0], (ColourSet{0x0000, 0x7C00, 0x001F, 0x03E0, 0x7FFF}));
  // Equal brightness goes by value.
  EXPECT_TRUE(ComesBeforeInBank(0x0001, 0x0002));
  EXPECT_FALSE(ComesBeforeInBank(0x0001, 0x0001));
}

// Cells drawn from `banks` planted banks of 15 colours, each sharing
// `shared` colours with the one before; fixed seed.
Sets PlantedSets(int32_t banks, int32_t shared, int32_t cells, int32_t maxSize) {
  uint64_t state = 12345;
  const auto next = [&state](int32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int32_t>((state >> 33) % static_cast<uint64_t>(bound));
  };
  Sets sets;
  for (int32_t cell = 0; cell < cells; ++cell) {
    const int32_t first = next(banks) * (15 - shared);
    std::vector<uint16_t> pool =
        ColourRun(static_cast<uint16_t>(100 + first), static_cast<uint16_t>(100 + first + 14));
    const int32_t size = 1 + next(maxSize);
    for (int32_t at = 0; at < size; ++at) {
      std::swap(pool[static_cast<size_t>(at)], pool[static_cast<size_t>(at + next(15 - at))]);
    }
    ColourSet set(pool.begin(), pool.begin() + size);
    std::sort(set.begin(), set.end());
    sets.push_back(set);
  }
  return sets;
}

TEST(PackColourSets, SameInputSameOutput) {
  // Overlapping planted banks leave the bound below the answer, so the local
  // search runs its whole budget: its seeded choices must repeat exactly.
  const Sets sets = PlantedSets(6, 3, 800, 6);
  const BankPacking first = PackColourSets(sets, 15, 16);
  const BankPacking second = PackColourSets(sets, 15, 16);
  ExpectWellFormed(sets, first, 15);
  EXPECT_EQ(first.banks, second.banks);
  EXPECT_EQ(first.bankOfSet, second.bankOfSet);
  EXPECT_EQ(first.lowerBound, second.lowerBound);
  EXPECT_LE(first.banksNeeded, 6);  // the planted banks are one answer
}

TEST(PackColourSets, ReportsNeededAndBoundWhenOverTheLimit) {
  struct Case {
    std::string name;
    Sets sets;
    int32_t capacity, maxBanks, optimum;
  };
  const Case cases[] = {
      {"pairwise apart", {{1, 2, 3}, {1, 4, 5}, {2, 4, 6}}, 4, 2, 3},
      {"first fit trap", {{1, 2}, {5, 6}, {1, 3}, {5, 7}, {2, 4}, {6, 8}}, 4, 1, 2},
      {"planted, one short", PlantedSets(5, 0, 400, 15), 15, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BankPacking packing = PackColourSets(c.sets, c.capacity, c.maxBanks);
    ExpectWellFormed(c.sets, packing, c.capacity);
    EXPECT_FALSE(packing.fits);
    EXPECT_GT(packing.banksNeeded, c.maxBanks);
    EXPECT_GT(packing.lowerBound, c.maxBanks);  // each case is provably too big
    EXPECT_LE(packing.lowerBound, c.optimum);
  }
  // Exactly at the limit fits.
  EXPECT_TRUE(PackColourSets(cases[0].sets, 4, 3).fits);
}

// A picture far past the limit gets first fit alone, over thousands of
// colours and hundreds of banks (more than the packer keeps colour bits for).
// Sets of 14 fresh colours open a bank each; a pair of one of its colours and
// a fresh one then fills an even bank to 15, and fresh single colours go to
// the first bank with room left: the odd banks, in turn.
TEST(PackColourSets, FirstFitOverManyBanks) {
  constexpr int32_t kBanks = 700;
  Sets sets;
  std::vector<int32_t> expected;
  uint16_t fresh = 0;
  for (int32_t bank = 0; bank < kBanks; ++bank) {
    sets.push_back(ColourRun(fresh, static_cast<uint16_t>(fresh + 13)));
    fresh = static_cast<uint16_t>(fresh + 14);
    expected.push_back(bank);
  }
  for (int32_t bank = 0; bank < kBanks; bank += 2) {
    sets.push_back({static_cast<uint16_t>(bank * 14), fresh++});
    expected.push_back(bank);
  }
  for (int32_t bank = 1; bank < kBanks; bank += 2) {
    sets.push_back({fresh++});
    expected.push_back(bank);
  }
  const BankPacking packing = PackColourSets(sets, 15, 16);
  ExpectWellFormed(sets, packing, 15);
  EXPECT_EQ(packing.banksNeeded, kBanks);
  EXPECT_EQ(packing.bankOfSet, expected);
  for (const ColourSet& bank : packing.banks) EXPECT_EQ(bank.size(), 15u);
}

TEST(PackColourSets, RefusesASetLargerThanABank) {
  EXPECT_THROW(PackColourSets({ColourRun(1, 16)}, 15, 16), std::invalid_argument);
  EXPECT_THROW(PackColourSets({{1}}, 0, 16), std::invalid_argument);
  // Counted once repeats are gone: three colours written four times fit three.
  EXPECT_NO_THROW(PackColourSets({{1, 2, 2, 3}}, 3, 16));
}

// A set out of order or with repeats is taken as its sorted set: the same
// packing, colours at the top of the 16-bit range included.
TEST(PackColourSets, SetsOutOfOrderPackAsSorted) {
  const Sets sorted = {{1, 0x7FFF, 0xFFFF}, {2, 3}, {1, 2}, {0x7FFF, 0xFFFF}, {}, {3, 4}};
  const Sets shuffled = {{0xFFFF, 1, 0x7FFF, 1}, {3, 2}, {2, 1, 2}, {0xFFFF, 0x7FFF}, {}, {4, 3}};
  const BankPacking expected = PackColourSets(sorted, 3, 16);
  const BankPacking packing = PackColourSets(shuffled, 3, 16);
  ExpectWellFormed(sorted, packing, 3);
  EXPECT_EQ(packing.banks, expected.banks);
  EXPECT_EQ(packing.bankOfSet, expected.bankOfSet);
  EXPECT_EQ(packing.banksNeeded, expected.banksNeeded);
}

}  // namespace
