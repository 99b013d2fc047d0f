/*
 * Reads a palette file into banks of 15-bit colours and finds a bank for each colour set.
 * PlaceInGivenBanks first looks for a given bank that already holds the whole set. A strict run
 * stops at the first set without one; a seeded run hands the sets still marked -1 to GrowBanks,
 * which fills up banks with room and packs the rest into new ones. Colours and banks are only
 * appended, so places and bank numbers handed out earlier stay valid.
 */
#include "cells/palette_seeding.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "core/bytes.h"

std::vector<ColourSet> BanksFromPaletteFile(const std::vector<uint8_t>& bytes, int32_t bankEntries,
                                            int32_t maxBanks, bool seeded) {
  // `bankEntries` must be at least 1, since the bank's byte size is a divisor here. With 16
  // entries a bank takes 32 bytes: a 64-byte file gives 2 banks, and 48 bytes are refused.
  const std::size_t bankBytes = 2 * static_cast<std::size_t>(bankEntries);
  const std::size_t count = bytes.size() / bankBytes;
  if (bytes.empty() || bytes.size() % bankBytes != 0 || count > static_cast<std::size_t>(maxBanks))
    return {};
  std::vector<ColourSet> banks(count);
  for (std::size_t b = 0; b < count; ++b) {
    ColourSet& bank = banks[b];
    for (std::size_t i = 1; i < static_cast<std::size_t>(bankEntries); ++i)
      bank.push_back(static_cast<uint16_t>(GetU16LE(&bytes[b * bankBytes + 2 * i]) & 0x7FFF));
    // Black between other colours stays, or the colours after it would move to other places.
    if (seeded)
      while (!bank.empty() && bank.back() == 0) bank.pop_back();
  }
  return banks;
}

namespace {

// Colours of `set` that `bank` lacks, in the set's order.
ColourSet Missing(const ColourSet& set, const ColourSet& bank) {
  ColourSet missing;
  for (const uint16_t c : set)
    if (std::find(bank.begin(), bank.end(), c) == bank.end()) missing.push_back(c);
  return missing;
}

// The bank missing fewest colours of `set`, -1 when `room` rules every bank
// out: with room, a bank must have space for what it misses.
int32_t NearestBank(const ColourSet& set, const std::vector<ColourSet>& banks, bool room,
                    int32_t capacity) {
  int32_t best = -1;
  std::size_t bestMissing = 0;
  for (std::size_t b = 0; b < banks.size(); ++b) {
    const std::size_t missing = Missing(set, banks[b]).size();
    if (room && banks[b].size() + missing > static_cast<std::size_t>(capacity)) continue;
    // Strictly fewer, so on a tie the lowest bank index wins.
    if (best < 0 || missing < bestMissing) {
      best = static_cast<int32_t>(b);
      bestMissing = missing;
    }
  }
  return best;
}

// Seeded: the sets with no bank yet go, largest first, into banks with room;
// what is left is packed into new banks.
bool GrowBanks(const std::vector<ColourSet>& sets, int32_t capacity, int32_t maxBanks,
               GivenBankPlacing& out) {
  std::vector<std::size_t> order(sets.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sets[a].size() > sets[b].size(); });
  std::vector<ColourSet> rest;
  std::vector<std::size_t> restOf;
  for (const std::size_t s : order) {
    if (out.bankOfSet[s] >= 0) continue;
    const int32_t bank = NearestBank(sets[s], out.banks, true, capacity);
    if (bank < 0) {
      rest.push_back(sets[s]);
      restOf.push_back(s);
      continue;
    }
    // Missing returns its own vector before the first append, so growing the bank does not disturb
    // the loop. Sets later in the order see the grown bank.
    for (const uint16_t c : Missing(sets[s], out.banks[static_cast<std::size_t>(bank)]))
      out.banks[static_cast<std::size_t>(bank)].push_back(c);
    out.bankOfSet[s] = bank;
  }
  const auto first = static_cast<int32_t>(out.banks.size());
  const BankPacking packing =
      PackColourSets(rest, capacity, std::max<int32_t>(0, maxBanks - first));
  // The packing numbers its banks from 0: behind 3 given banks, its bank 1 becomes bank 4.
  for (std::size_t i = 0; i < rest.size(); ++i)
    out.bankOfSet[restOf[i]] = first + packing.bankOfSet[i];
  out.banks.insert(out.banks.end(), packing.banks.begin(), packing.banks.end());
  out.banksNeeded = first + packing.banksNeeded;
  out.lowerBound = first + packing.lowerBound;
  return out.banksNeeded <= maxBanks;
}

}  // namespace

GivenBankPlacing PlaceInGivenBanks(const std::vector<ColourSet>& sets,
                                   const std::vector<ColourSet>& given, bool strict,
                                   int32_t capacity, int32_t maxBanks) {
  GivenBankPlacing out;
  out.banks = given;
  out.bankOfSet.assign(sets.size(), -1);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    if (sets[s].empty()) {
      out.bankOfSet[s] = 0;
      continue;
    }
    for (std::size_t b = 0; b < given.size() && out.bankOfSet[s] < 0; ++b)
      if (Missing(sets[s], given[b]).empty()) out.bankOfSet[s] = static_cast<int32_t>(b);
    if (out.bankOfSet[s] >= 0 || !strict) continue;
    out.failedSet = static_cast<int32_t>(s);
    const int32_t nearest = NearestBank(sets[s], given, false, capacity);
    // `nearest` is -1 only when no bank was given. Otherwise the set misses a colour in each given
    // bank, so element 0 exists.
    out.missingColour =
        nearest < 0 ? sets[s][0] : Missing(sets[s], given[static_cast<std::size_t>(nearest)])[0];
    return out;
  }
  out.banksNeeded = static_cast<int32_t>(out.banks.size());
  out.lowerBound = out.banksNeeded;
  out.placed = strict || GrowBanks(sets, capacity, maxBanks, out);
  // Empty sets were sent to bank 0, so that bank must exist even when none was given or added.
  if (out.banks.empty()) out.banks.emplace_back();
  return out;
}
