// Packing quality and time on generated pictures, against first-fit-decreasing
// by union size. A picture is 4096 cells; each cell's colour set is drawn from
// one of k planted banks of 15 colours ("easy": 1-15 colours a cell, "hard":
// 1-6, two pictures a k), from planted banks that share colours with their
// neighbours ("overlap": k is then only an upper bound on the optimum), or from
// a random pool with nothing planted ("random"). Fixed seeds: every machine
// gets the same pictures. "small" is a few dozen sets of planted banks, apart
// or sharing 3 colours (the fixed cost of a small picture). Prints one row a picture and the
// targets' verdicts; exits 1 when a target is missed.
//   bank_packing_bench [runs [family]]   (timing: median of `runs` runs,
//   default 5; only the families whose name starts with `family`)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cells/bank_packing.h"

namespace {

constexpr int32_t kCells = 4096;
constexpr int32_t kCapacity = 15;
constexpr int32_t kMaxBanks = 16;  // the default limit of a picture

// splitmix64: a generator of its own, apart from the packer's tie-breaking.
uint64_t Next(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

int32_t Below(uint64_t& state, int32_t bound) {
  return static_cast<int32_t>(Next(state) % static_cast<uint64_t>(bound));
}

// `count` distinct 15-bit colours.
std::vector<uint16_t> DistinctColours(uint64_t& state, int32_t count) {
  std::vector<uint16_t> colours;
  std::vector<char> used(32768, 0);
  while (static_cast<int32_t>(colours.size()) < count) {
    const auto colour = static_cast<uint16_t>(Below(state, 32768));
    if (used[colour]) continue;
    used[colour] = 1;
    colours.push_back(colour);
  }
  return colours;
}

// A random subset of `pool` of `size` colours, sorted.
ColourSet DrawSet(uint64_t& state, std::vector<uint16_t> pool, int32_t size) {
  for (int32_t at = 0; at < size; ++at) {
    std::swap(pool[static_cast<size_t>(at)],
              pool[static_cast<size_t>(at + Below(state, static_cast<int32_t>(pool.size()) - at))]);
  }
  ColourSet set(pool.begin(), pool.begin() + size);
  std::sort(set.begin(), set.end());
  return set;
}

// Planted banks of 15 colours; bank j shares its first `shared` colours with
// the last ones of bank j - 1.
std::vector<ColourSet> PlantedPicture(uint64_t seed, int32_t k, int32_t maxSize, int32_t shared,
                                      int32_t cells = kCells) {
  uint64_t state = seed;
  const std::vector<uint16_t> colours = DistinctColours(state, kCapacity * k);
  std::vector<std::vector<uint16_t>> banks;
  for (int32_t bank = 0; bank < k; ++bank) {
    const int32_t first = bank * (kCapacity - shared);
    banks.emplace_back(colours.begin() + first, colours.begin() + first + kCapacity);
  }
  std::vector<ColourSet> sets;
  for (int32_t cell = 0; cell < cells; ++cell) {
    const auto& bank = banks[static_cast<size_t>(Below(state, k))];
    sets.push_back(DrawSet(state, bank, 1 + Below(state, maxSize)));
  }
  return sets;
}

std::vector<ColourSet> RandomPicture(uint64_t seed, int32_t poolSize, int32_t maxSize) {
  uint64_t state = seed;
  const std::vector<uint16_t> pool = DistinctColours(state, poolSize);
  std::vector<ColourSet> sets;
  for (int32_t cell = 0; cell < kCells; ++cell) {
    sets.push_back(DrawSet(state, pool, 1 + Below(state, std::min(maxSize, poolSize))));
  }
  return sets;
}

// The baseline: sets by decreasing size (stable), each into the first bank
// whose union with it stays within capacity, else a new bank.
int32_t FirstFitDecreasing(std::vector<ColourSet> sets) {
  std::stable_sort(sets.begin(), sets.end(),
                   [](const ColourSet& a, const ColourSet& b) { return a.size() > b.size(); });
  std::vector<ColourSet> banks;
  for (const ColourSet& set : sets) {
    bool placed = false;
    for (ColourSet& bank : banks) {
      ColourSet merged;
      std::set_union(bank.begin(), bank.end(), set.begin(), set.end(), std::back_inserter(merged));
      if (static_cast<int32_t>(merged.size()) > kCapacity) continue;
      bank = std::move(merged);
      placed = true;
      break;
    }
    if (!placed) banks.push_back(set);
  }
  return static_cast<int32_t>(banks.size());
}

// Every set inside its bank and no bank over capacity.
bool IsValid(const std::vector<ColourSet>& sets, const BankPacking& packing) {
  for (const ColourSet& bank : packing.banks) {
    if (static_cast<int32_t>(bank.size()) > kCapacity) return false;
  }
  for (size_t set = 0; set < sets.size(); ++set) {
    ColourSet bank = packing.banks.empty()
                         ? ColourSet{}
                         : packing.banks[static_cast<size_t>(packing.bankOfSet[set])];
    std::sort(bank.begin(), bank.end());
    if (!std::includes(bank.begin(), bank.end(), sets[set].begin(), sets[set].end())) return false;
  }
  return true;
}

struct Row {
  std::string family;
  int32_t k = 0;  // planted banks, or the random pool's size
  int32_t ours = 0;
  int32_t ffd = 0;
  int32_t bound = 0;
  double ms = 0;
  bool valid = false;
  uint64_t digest = 0;
};

// FNV-1a over the banks and every set's bank: two builds that print the same
// digest packed the picture the same way.
uint64_t Digest(const BankPacking& packing) {
  uint64_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](uint64_t value) {
    for (int byte = 0; byte < 4; ++byte) {
      hash = (hash ^ ((value >> (8 * byte)) & 0xFF)) * 1099511628211ULL;
    }
  };
  for (const ColourSet& bank : packing.banks) {
    mix(bank.size());
    for (const uint16_t colour : bank) mix(colour);
  }
  for (const int32_t bank : packing.bankOfSet) mix(static_cast<uint32_t>(bank));
  return hash;
}

struct Options {
  int runs = 5;
  std::string only;
};

Row Measure(const std::string& family, int32_t k, const std::vector<ColourSet>& sets,
            const Options& options) {
  Row row{family, k};
  if (!family.starts_with(options.only)) return row;
  const int runs = options.runs;
  std::vector<double> times;
  BankPacking packing;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    packing = PackColourSets(sets, kCapacity, kMaxBanks);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  row.ms = times[times.size() / 2];
  row.ours = packing.banksNeeded;
  row.bound = packing.lowerBound;
  row.ffd = FirstFitDecreasing(sets);
  row.valid = IsValid(sets, packing);
  row.digest = Digest(packing);
  std::printf("%-8s %5d %6d %6d %6d %9.3f  %016llx%s\n", family.c_str(), k, row.ours, row.ffd,
              row.bound, row.ms, static_cast<unsigned long long>(row.digest),
              row.valid ? "" : "  INVALID");
  return row;
}

std::vector<Row> RunAll(const Options& runs) {
  std::vector<Row> rows;
  std::printf("%-8s %5s %6s %6s %6s %9s  %s\n", "family", "k", "ours", "FFD", "bound", "ms",
              "digest");
  for (int32_t k = 1; k <= 16; ++k) {
    for (uint64_t copy = 0; copy < 2; ++copy) {
      rows.push_back(Measure("easy", k, PlantedPicture(1000 + 2 * k + copy, k, 15, 0), runs));
    }
  }
  for (int32_t k = 1; k <= 16; ++k) {
    for (uint64_t copy = 0; copy < 2; ++copy) {
      rows.push_back(Measure("hard", k, PlantedPicture(2000 + 2 * k + copy, k, 6, 0), runs));
    }
  }
  for (int32_t k = 2; k <= 16; k += 2) {
    rows.push_back(Measure("overlap", k, PlantedPicture(3000 + k, k, 6, 3), runs));
  }
  // A few dozen sets, as a small picture of drawn art gives: the fixed cost.
  for (int32_t k = 2; k <= 8; ++k) {
    for (const int32_t shared : {0, 3}) {
      rows.push_back(Measure("small" + std::to_string(shared), k,
                             PlantedPicture(5000 + 10 * k + shared, k, 12, shared, 40), runs));
    }
  }
  for (const int32_t pool : {16, 24, 40, 64, 100, 160, 240}) {
    for (const int32_t maxSize : {6, 15}) {
      rows.push_back(Measure("random" + std::to_string(maxSize), pool,
                             RandomPicture(4000 + pool + maxSize, pool, maxSize), runs));
    }
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc > 1) options.runs = std::max(1, std::atoi(argv[1]));
  if (argc > 2) options.only = argv[2];
  std::vector<Row> rows = RunAll(options);
  std::erase_if(rows, [&](const Row& row) { return !row.family.starts_with(options.only); });
  int32_t easyMissed = 0, hardFound = 0, hardCount = 0, hardOver = 0, randomWorse = 0, invalid = 0;
  double smallSlowest = 0;
  for (const Row& row : rows) {
    invalid += row.valid ? 0 : 1;
    if (row.family == "easy") easyMissed += row.ours != row.k ? 1 : 0;
    if (row.family == "hard") {
      ++hardCount;
      hardFound += row.ours == row.k ? 1 : 0;
      hardOver += row.ours > row.k + 2 ? 1 : 0;
    }
    if (row.family.starts_with("small")) smallSlowest = std::max(smallSlowest, row.ms);
    if (row.family.starts_with("random")) randomWorse += row.ours > row.ffd ? 1 : 0;
  }
  std::printf("\neasy: k found on all but %d\n", easyMissed);
  std::printf("hard: k found on %d of %d, more than k + 2 on %d\n", hardFound, hardCount, hardOver);
  std::printf("random: more banks than FFD on %d\n", randomWorse);
  std::printf("small: slowest %.3f ms (target under 1)\n", smallSlowest);
  std::printf("invalid packings: %d\n", invalid);
  const bool met = easyMissed == 0 && hardFound * 5 >= hardCount * 4 && hardOver == 0 &&
                   randomWorse == 0 && invalid == 0 && smallSlowest < 1.0;
  std::printf("targets %s\n", met ? "met" : "MISSED");
  return met ? 0 : 1;
}
