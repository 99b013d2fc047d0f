// Packing the colour sets of 4-bit cells into palette banks. A cell can be
// drawn in a bank that holds all of its colours, so a bank's load is the union
// of the sets placed in it, not their sum. The fewest banks is a hard problem:
// the packer tries several constructions, an exact search on small instances
// and a bounded local search, and when the result does not fit it says how
// many banks it needed and how many any packing needs at least.
#pragma once

#include <cstdint>
#include <vector>

// One cell's colours: 15-bit colours, sorted, no duplicates, transparent left
// out. An empty set is a cell that is transparent all over.
using ColourSet = std::vector<uint16_t>;

struct BankPacking {
  bool fits = false;               // banks.size() <= maxBanks
  std::vector<ColourSet> banks;    // by first use in the order of the sets; colours canonical
  std::vector<int32_t> bankOfSet;  // one per input set; an empty set gets bank 0
  int32_t banksNeeded = 0;         // banks.size(), also when it is more than maxBanks
  int32_t lowerBound = 0;          // no packing of these sets has fewer banks
};

// Packs `sets` into banks of at most `capacity` colours each. The banks are
// filled also when they do not fit: `fits` and the two counts tell. The same
// input always gives the same output (no clock, no unseeded randomness). A set
// larger than `capacity` is the caller's refusal to make; here it throws
// std::invalid_argument, as does a capacity below 1.
BankPacking PackColourSets(const std::vector<ColourSet>& sets, int32_t capacity, int32_t maxBanks);

// The canonical order within a bank: darker first (luma on the 5-bit channels,
// red in bits 0-4, green 5-9, blue 10-14), equal brightness by value. Banks in
// this order make cells that differ only in their bank equal.
bool ComesBeforeInBank(uint16_t a, uint16_t b);
