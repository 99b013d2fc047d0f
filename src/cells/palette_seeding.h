// Cells placed in the banks of a palette the user already has: strict (the
// banks are fixed) or seeded (the banks come first and grow: new colours in
// free places of a bank that can take the cell, then new banks).
#pragma once

#include <cstdint>
#include <vector>

#include "cells/bank_packing.h"

// The banks of a palette file as written (2 bytes a colour, little-endian),
// `bankEntries` entries a bank (16, or 256 for one palette), each bank its
// colours in their places after entry 0. Seeded, the black entries at the end
// of a bank are its free places and are left out. Empty when the file's size
// is not a whole number of banks, or there are more than `maxBanks`.
std::vector<ColourSet> BanksFromPaletteFile(const std::vector<uint8_t>& bytes, int32_t bankEntries,
                                            int32_t maxBanks, bool seeded);

struct GivenBankPlacing {
  bool placed = false;
  std::vector<ColourSet> banks;    // places kept; seeded ones grown and added to
  std::vector<int32_t> bankOfSet;  // one per set; an empty set gets bank 0
  int32_t failedSet = -1;          // strict: the first set no bank holds
  uint16_t missingColour = 0;      // strict: a colour of it missing from the nearest bank
  int32_t banksNeeded = 0;         // seeded: banks it took, also past maxBanks
  int32_t lowerBound = 0;          // seeded: no packing of the new banks has fewer
};

// Every set in a bank that holds all of its colours. A set fits a given bank
// first (the first that holds it); seeded, the rest go, largest first, into
// the bank with room that misses fewest of their colours, and what still has
// no bank is packed into new banks of `capacity` behind the given ones.
GivenBankPlacing PlaceInGivenBanks(const std::vector<ColourSet>& sets,
                                   const std::vector<ColourSet>& given, bool strict,
                                   int32_t capacity, int32_t maxBanks);
