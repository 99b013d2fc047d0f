// Colour sets into banks: prepare (renumber colours, drop sets another set
// holds), construct several packings and keep the smallest, then improve it
// until it meets the lower bound or the work budget is spent. Budgets count
// steps, never time, so that every run gives the same answer.
#include "bank_packing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <span>
#include <stdexcept>
#include <utility>

#include "cells/colour_id_lists.h"

namespace {

using Ids = std::vector<int32_t>;  // dense colour ids, sorted

// The instance as the packer sees it. Only sets no other set holds are items:
// a bank that takes the larger set takes the smaller one for free.
struct Problem {
  int32_t capacity = 0;
  std::vector<uint16_t> colourValue;  // dense id -> 15-bit colour
  ColourIdLists sets;                 // the input sets in dense ids
  std::vector<Ids> items;
  Ids itemOfSet;                 // input set -> item that holds it; -1 an empty set
  std::vector<Ids> itemsHaving;  // dense id -> items holding that colour
};

struct Bin {
  Ids colours;  // sorted
  Ids uses;     // per colour: how many of the bin's items hold it
  Ids items;
};

struct Packing {
  std::vector<Bin> bins;
  Ids binOfItem;  // -1 not placed
};

// Work budgets: enough for the benchmark pictures to reach their bound, small
// enough that thousands of cells stay well under a second. Below the caps
// they grow with the problem (items x bins x capacity, the work of one pass
// placing every item), so a small picture whose bound is out of reach is not
// held up by a budget sized for large ones.
constexpr int64_t kExactNodeBudget = 200000;
constexpr int64_t kExactNodesPerPass = 3;
constexpr int32_t kExactMaxItems = 40;
constexpr int64_t kSearchWorkBudget = 12000000;
constexpr int64_t kSearchWorkPerPass = 3000;
constexpr int32_t kTabuTenure = 7;
constexpr int64_t kPlanCost = 16;  // work of setting up one ejection plan
constexpr int32_t kCliqueCandidates = 1500;
constexpr int64_t kCliqueChecks = 400000;

int64_t ScaledBudget(const Problem& problem, int32_t bins, int64_t perPass, int64_t cap) {
  const int64_t items = static_cast<int64_t>(problem.items.size());
  const int64_t pass = items * bins * problem.capacity;
  const int64_t passes = std::max<int64_t>(1, items * perPass);
  return pass >= cap / passes ? cap : pass * passes;
}

uint64_t NextRandom(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 2685821657736338717ULL;
}

// Colours of `colours` that `bin` lacks; both sorted. The count stops once it
// passes `enough`, where a caller only asks whether the colours still fit.
template <typename Colours>
int32_t CountNewColours(const Ids& bin, const Colours& colours, int32_t enough = INT32_MAX) {
  int32_t missing = 0;
  size_t b = 0;
  for (const int32_t colour : colours) {
    while (b < bin.size() && bin[b] < colour) ++b;
    if ((b == bin.size() || bin[b] != colour) && ++missing > enough) break;
  }
  return missing;
}

void AddItem(const Problem& problem, Packing& packing, int32_t item, int32_t bin) {
  if (bin == static_cast<int32_t>(packing.bins.size())) packing.bins.emplace_back();
  Bin& target = packing.bins[static_cast<size_t>(bin)];
  for (const int32_t colour : problem.items[static_cast<size_t>(item)]) {
    const auto at = std::lower_bound(target.colours.begin(), target.colours.end(), colour);
    const auto index = at - target.colours.begin();
    if (at == target.colours.end() || *at != colour) {
      target.colours.insert(at, colour);
      target.uses.insert(target.uses.begin() + index, 0);
    }
    ++target.uses[static_cast<size_t>(index)];
  }
  target.items.push_back(item);
  packing.binOfItem[static_cast<size_t>(item)] = bin;
}

// Leaves the bin in place even when it becomes empty; DropEmptyBins tidies.
void RemoveItem(const Problem& problem, Packing& packing, int32_t item) {
  Bin& bin = packing.bins[static_cast<size_t>(packing.binOfItem[static_cast<size_t>(item)])];
  for (const int32_t colour : problem.items[static_cast<size_t>(item)]) {
    const auto at = std::lower_bound(bin.colours.begin(), bin.colours.end(), colour);
    const auto index = at - bin.colours.begin();
    if (--bin.uses[static_cast<size_t>(index)] == 0) {
      bin.colours.erase(at);
      bin.uses.erase(bin.uses.begin() + index);
    }
  }
  bin.items.erase(std::find(bin.items.begin(), bin.items.end(), item));
  packing.binOfItem[static_cast<size_t>(item)] = -1;
}

void DropEmptyBins(Packing& packing) {
  std::erase_if(packing.bins, [](const Bin& bin) { return bin.items.empty(); });
  for (size_t bin = 0; bin < packing.bins.size(); ++bin) {
    for (const int32_t item : packing.bins[bin].items) {
      packing.binOfItem[static_cast<size_t>(item)] = static_cast<int32_t>(bin);
    }
  }
}

Packing EmptyPacking(const Problem& problem) {
  Packing packing;
  packing.binOfItem.assign(problem.items.size(), -1);
  return packing;
}

int32_t BinCount(const Packing& packing) { return static_cast<int32_t>(packing.bins.size()); }

// The bin that takes `colours` adding the fewest new ones (then the fuller
// bin, then the first); bins.size() when none can, meaning a new bin.
int32_t ChooseBin(const Problem& problem, const Packing& packing, const Ids& colours) {
  int32_t best = BinCount(packing);
  int32_t bestNew = 0;
  int32_t bestLoad = 0;
  for (int32_t bin = 0; bin < BinCount(packing); ++bin) {
    const Ids& present = packing.bins[static_cast<size_t>(bin)].colours;
    const int32_t load = static_cast<int32_t>(present.size());
    const int32_t added = CountNewColours(present, colours);
    if (load + added > problem.capacity) continue;
    if (best == BinCount(packing) || added < bestNew || (added == bestNew && load > bestLoad)) {
      best = bin;
      bestNew = added;
      bestLoad = load;
    }
  }
  return best;
}

// ---- Preparation ----

// A colour's dense id is its rank among the colours that occur, in value
// order: found by marking which of the 16-bit values occur, then numbering the
// marked ones in turn. Only the entries of colours that occur are written or
// read, so the table is left unfilled.
std::unique_ptr<uint16_t[]> RankColours(const std::vector<ColourSet>& sets,
                                        std::vector<uint16_t>& colourValue) {
  std::array<uint64_t, 1024> present{};
  for (const ColourSet& set : sets) {
    for (const uint16_t colour : set) present[colour >> 6] |= uint64_t{1} << (colour & 63);
  }
  auto rank = std::make_unique_for_overwrite<uint16_t[]>(size_t{1} << 16);
  for (size_t word = 0; word < present.size(); ++word) {
    for (uint64_t bits = present[word]; bits != 0; bits &= bits - 1) {
      const auto colour = static_cast<uint16_t>(word * 64 + std::countr_zero(bits));
      rank[colour] = static_cast<uint16_t>(colourValue.size());
      colourValue.push_back(colour);
    }
  }
  return rank;
}

// Renumbers the colours densely in value order and normalises every set.
ColourIdLists DenseSets(const std::vector<ColourSet>& sets, int32_t capacity,
                        std::vector<uint16_t>& colourValue) {
  const std::unique_ptr<uint16_t[]> rank = RankColours(sets, colourValue);
  ColourIdLists dense;
  size_t total = 0;
  for (const ColourSet& set : sets) total += set.size();
  dense.ids.reserve(total);
  dense.start.reserve(sets.size() + 1);
  for (const ColourSet& set : sets) {
    const auto first = static_cast<std::ptrdiff_t>(dense.ids.size());
    for (const uint16_t colour : set) dense.ids.push_back(rank[colour]);
    // Ids follow the colours' order, so a set given sorted needs nothing more.
    const auto begin = dense.ids.begin() + first;
    if (std::adjacent_find(begin, dense.ids.end(), std::greater_equal<>()) != dense.ids.end()) {
      std::sort(begin, dense.ids.end());
      dense.ids.erase(std::unique(begin, dense.ids.end()), dense.ids.end());
    }
    if (static_cast<int32_t>(dense.ids.size() - dense.start.back()) > capacity) {
      throw std::invalid_argument("a colour set is larger than a bank");
    }
    dense.start.push_back(dense.ids.size());
  }
  return dense;
}

// Positions 0 to count - 1 by decreasing sizeOf(position), equal sizes by
// position: a counting sort, since sizes are small and the order must be
// stable.
template <typename SizeOf>
Ids OrderBySize(size_t count, const SizeOf& sizeOf) {
  size_t largest = 0;
  for (size_t at = 0; at < count; ++at) largest = std::max<size_t>(largest, sizeOf(at));
  std::vector<size_t> first(largest + 2, 0);  // where each size's run begins, largest first
  for (size_t at = 0; at < count; ++at) ++first[largest - sizeOf(at) + 1];
  std::partial_sum(first.begin(), first.end(), first.begin());
  Ids order(count);
  for (size_t at = 0; at < count; ++at) {
    order[first[largest - sizeOf(at)]++] = static_cast<int32_t>(at);
  }
  return order;
}

Ids OrderBySize(const ColourIdLists& lists) {
  return OrderBySize(ListCount(lists), [&](size_t list) { return ListAt(lists, list).size(); });
}

std::vector<Ids> ListItemsHaving(const std::vector<Ids>& items, size_t colourCount) {
  std::vector<Ids> having(colourCount);
  for (size_t item = 0; item < items.size(); ++item) {
    for (const int32_t colour : items[item]) {
      having[static_cast<size_t>(colour)].push_back(static_cast<int32_t>(item));
    }
  }
  return having;
}

// For each colour the sets having it, in one array: colour c's are
// sets[start[c]] up to sets[start[c + 1]].
struct SetsHaving {
  Ids sets;
  std::vector<size_t> start;
};

// The sets having each colour, largest first, then by position: the sets
// visited once in that order, so no list needs a sort of its own.
SetsHaving ListSetsHavingBySize(const ColourIdLists& sets, size_t colourCount) {
  SetsHaving having;
  having.start.assign(colourCount + 1, 0);
  for (const uint16_t colour : sets.ids) ++having.start[colour + 1U];
  std::partial_sum(having.start.begin(), having.start.end(), having.start.begin());
  std::vector<size_t> next(having.start.begin(), having.start.end() - 1);
  having.sets.resize(sets.ids.size());
  for (const int32_t set : OrderBySize(sets)) {
    for (const uint16_t colour : ListAt(sets, static_cast<size_t>(set))) {
      having.sets[next[colour]++] = set;
    }
  }
  return having;
}

// For every distinct set the largest other set holding it (the first of
// equals), or -1. Only sets with its rarest colour can hold it; those are
// sorted largest first, so the first superset found is the answer and the
// scan ends at the first set no larger than the one looked up.
Ids FindHolders(const ColourIdLists& distinct, const SetsHaving& having) {
  const auto holding = [&](uint16_t colour) {
    return having.start[colour + 1U] - having.start[colour];
  };
  Ids holder(ListCount(distinct), -1);
  for (size_t set = 0; set < holder.size(); ++set) {
    const std::span<const uint16_t> colours = ListAt(distinct, set);
    uint16_t rarest = colours.front();
    for (const uint16_t colour : colours) {
      if (holding(colour) < holding(rarest)) rarest = colour;
    }
    for (size_t at = having.start[rarest]; at < having.start[rarest + 1U]; ++at) {
      const int32_t other = having.sets[at];
      const std::span<const uint16_t> candidate = ListAt(distinct, static_cast<size_t>(other));
      if (candidate.size() <= colours.size()) break;
      if (std::includes(candidate.begin(), candidate.end(), colours.begin(), colours.end())) {
        holder[set] = other;
        break;
      }
    }
  }
  return holder;
}

// Distinct non-empty sets in lexicographic order, and for each input set its
// distinct set or -1.
ColourIdLists DistinctSets(const ColourIdLists& dense, Ids& distinctOfSet) {
  ColourIdLists distinct;
  distinctOfSet.assign(ListCount(dense), -1);
  std::span<const uint16_t> last;
  for (const int32_t set : OrderLexicographically(dense)) {
    const std::span<const uint16_t> colours = ListAt(dense, static_cast<size_t>(set));
    if (colours.empty()) continue;
    if (ListCount(distinct) == 0 || !std::ranges::equal(last, colours)) {
      distinct.ids.insert(distinct.ids.end(), colours.begin(), colours.end());
      distinct.start.push_back(distinct.ids.size());
      last = colours;
    }
    distinctOfSet[static_cast<size_t>(set)] = static_cast<int32_t>(ListCount(distinct)) - 1;
  }
  return distinct;
}

Problem PrepareProblem(const std::vector<ColourSet>& sets, int32_t capacity) {
  if (capacity < 1) throw std::invalid_argument("a bank must hold at least one colour");
  Problem problem;
  problem.capacity = capacity;
  problem.sets = DenseSets(sets, capacity, problem.colourValue);
  Ids distinctOfSet;
  const ColourIdLists distinct = DistinctSets(problem.sets, distinctOfSet);
  const Ids holder =
      FindHolders(distinct, ListSetsHavingBySize(distinct, problem.colourValue.size()));
  Ids itemOfDistinct(holder.size(), -1);
  for (size_t set = 0; set < holder.size(); ++set) {
    if (holder[set] >= 0) continue;
    itemOfDistinct[set] = static_cast<int32_t>(problem.items.size());
    const std::span<const uint16_t> colours = ListAt(distinct, set);
    problem.items.emplace_back(colours.begin(), colours.end());
  }
  problem.itemOfSet.assign(sets.size(), -1);
  for (size_t set = 0; set < sets.size(); ++set) {
    int32_t at = distinctOfSet[set];
    if (at < 0) continue;
    // Holders are strictly larger, so the chain ends at a set nothing holds.
    while (holder[static_cast<size_t>(at)] >= 0) at = holder[static_cast<size_t>(at)];
    problem.itemOfSet[set] = itemOfDistinct[static_cast<size_t>(at)];
  }
  problem.itemsHaving = ListItemsHaving(problem.items, problem.colourValue.size());
  return problem;
}

// ---- Lower bound ----

bool CannotShare(const Problem& problem, const Ids& a, const Ids& b) {
  const int32_t united = static_cast<int32_t>(a.size()) + CountNewColours(a, b);
  return united > problem.capacity;
}

Ids ItemsBySize(const Problem& problem) {
  return OrderBySize(problem.items.size(), [&](size_t item) { return problem.items[item].size(); });
}

// Two bounds hold for every packing: each colour takes a place in some bank,
// so at least ceil(colours / capacity) banks; and sets that pairwise cannot
// share a bank (their union is over capacity) need a bank each, so any such
// group is a bound. The group is grown greedily from each of a few large sets
// over the largest sets; a maximum group would be exact but costly.
int32_t FindLowerBound(const Problem& problem) {
  const int32_t colours = static_cast<int32_t>(problem.colourValue.size());
  int32_t bound = (colours + problem.capacity - 1) / problem.capacity;
  Ids order = ItemsBySize(problem);
  if (order.size() > static_cast<size_t>(kCliqueCandidates)) order.resize(kCliqueCandidates);
  int64_t checks = 0;  // a group cut short is still a valid bound
  for (size_t start = 0; start < std::min<size_t>(order.size(), 8); ++start) {
    Ids group{order[start]};
    for (const int32_t item : order) {
      if (checks > kCliqueChecks) break;
      checks += static_cast<int64_t>(group.size());
      const Ids& colours = problem.items[static_cast<size_t>(item)];
      const bool apart = std::all_of(group.begin(), group.end(), [&](int32_t member) {
        return CannotShare(problem, problem.items[static_cast<size_t>(member)], colours);
      });
      if (apart) group.push_back(item);
    }
    bound = std::max(bound, static_cast<int32_t>(group.size()));
  }
  return bound;
}

// ---- Constructions ----

Packing PackBestFit(const Problem& problem, const Ids& order) {
  Packing packing = EmptyPacking(problem);
  for (const int32_t item : order) {
    AddItem(problem, packing, item,
            ChooseBin(problem, packing, problem.items[static_cast<size_t>(item)]));
  }
  return packing;
}

// Groups of items linked by shared colours (union-find over the colours).
Ids FindGroups(const Problem& problem) {
  Ids parent(problem.colourValue.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&](int32_t colour) {
    while (parent[static_cast<size_t>(colour)] != colour) {
      colour = parent[static_cast<size_t>(colour)] =
          parent[static_cast<size_t>(parent[static_cast<size_t>(colour)])];
    }
    return colour;
  };
  for (const Ids& colours : problem.items) {
    for (const int32_t colour : colours) {
      parent[static_cast<size_t>(root(colour))] = root(colours.front());
    }
  }
  Ids group(problem.items.size());
  for (size_t item = 0; item < problem.items.size(); ++item) {
    group[item] = root(problem.items[item].front());
  }
  return group;
}

// Colours that only ever appear together are best kept together: a group of
// linked items whose union fits one bank goes in as one block, by best fit on
// the block's union, largest blocks first. Larger groups go item by item.
Packing PackByGroups(const Problem& problem) {
  const Ids group = FindGroups(problem);
  std::vector<Ids> unionOf(problem.colourValue.size());
  std::vector<Ids> membersOf(problem.colourValue.size());
  for (const int32_t item : ItemsBySize(problem)) {
    Ids& colours = unionOf[static_cast<size_t>(group[static_cast<size_t>(item)])];
    const Ids& own = problem.items[static_cast<size_t>(item)];
    Ids merged;
    std::set_union(colours.begin(), colours.end(), own.begin(), own.end(),
                   std::back_inserter(merged));
    colours = std::move(merged);
    membersOf[static_cast<size_t>(group[static_cast<size_t>(item)])].push_back(item);
  }
  std::vector<std::pair<Ids, Ids>> blocks;  // (colours, items)
  for (size_t g = 0; g < membersOf.size(); ++g) {
    if (membersOf[g].empty()) continue;
    if (static_cast<int32_t>(unionOf[g].size()) <= problem.capacity) {
      blocks.emplace_back(unionOf[g], membersOf[g]);
      continue;
    }
    for (const int32_t item : membersOf[g]) {
      blocks.emplace_back(problem.items[static_cast<size_t>(item)], Ids{item});
    }
  }
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  Packing packing = EmptyPacking(problem);
  for (const auto& [colours, items] : blocks) {
    const int32_t bin = ChooseBin(problem, packing, colours);
    for (const int32_t item : items) AddItem(problem, packing, item, bin);
  }
  return packing;
}

// The next item for the bin being filled: fewest new colours that still fit,
// then the larger item (more colours shared); with `byShared` the other way
// round. -1 when nothing fits.
int32_t PickForBin(const Problem& problem, const Packing& packing, const Ids& missing, int32_t room,
                   bool byShared) {
  int32_t best = -1;
  for (int32_t item = 0; item < static_cast<int32_t>(missing.size()); ++item) {
    const int32_t add = missing[static_cast<size_t>(item)];
    if (packing.binOfItem[static_cast<size_t>(item)] >= 0 || add > room) continue;
    if (best < 0) {
      best = item;
      continue;
    }
    const int32_t bestAdd = missing[static_cast<size_t>(best)];
    const int32_t size = static_cast<int32_t>(problem.items[static_cast<size_t>(item)].size());
    const int32_t bestSize = static_cast<int32_t>(problem.items[static_cast<size_t>(best)].size());
    const int32_t shared = size - add;
    const int32_t bestShared = bestSize - bestAdd;
    const bool better = byShared ? (shared > bestShared || (shared == bestShared && add < bestAdd))
                                 : (add < bestAdd || (add == bestAdd && size > bestSize));
    if (better) best = item;
  }
  return best;
}

// Puts `item` into `bin` and lowers the missing count of every item that
// shares one of the colours it brings.
void AddAndCount(const Problem& problem, Packing& packing, Ids& missing, int32_t item,
                 int32_t bin) {
  const Ids before =
      bin < BinCount(packing) ? packing.bins[static_cast<size_t>(bin)].colours : Ids{};
  AddItem(problem, packing, item, bin);
  for (const int32_t colour : problem.items[static_cast<size_t>(item)]) {
    if (std::binary_search(before.begin(), before.end(), colour)) continue;
    for (const int32_t other : problem.itemsHaving[static_cast<size_t>(colour)]) {
      --missing[static_cast<size_t>(other)];
    }
  }
}

// One bank at a time: open it with the largest item left and keep adding the
// item that brings the fewest new colours until nothing fits.
Packing PackBankByBank(const Problem& problem, bool byShared) {
  Packing packing = EmptyPacking(problem);
  Ids missing(problem.items.size());
  const auto resetMissing = [&] {
    for (size_t item = 0; item < missing.size(); ++item) {
      missing[item] = static_cast<int32_t>(problem.items[item].size());
    }
  };
  resetMissing();
  for (const int32_t seed : ItemsBySize(problem)) {
    if (packing.binOfItem[static_cast<size_t>(seed)] >= 0) continue;
    const int32_t bin = BinCount(packing);
    int32_t item = seed;
    while (item >= 0) {
      AddAndCount(problem, packing, missing, item, bin);
      const int32_t room =
          problem.capacity - static_cast<int32_t>(packing.bins.back().colours.size());
      item = PickForBin(problem, packing, missing, room, byShared);
    }
    resetMissing();
  }
  return packing;
}

// Plain first fit over the input sets by decreasing size, so that the packer
// is never worse than that baseline. Each item keeps the bin its own set went
// to; colours that only its subsets brought elsewhere are dropped.
// First fit looks at every input set, up to hundreds of thousands, so a bin
// keeps its colours also as one bit each, where that takes little memory: a
// set's new colours are then counted by a look-up a colour instead of a walk
// along the bin's.
constexpr size_t kFirstFitBitWords = size_t{1} << 16;  // over all bins

struct FirstFitBin {
  Ids colours;                 // sorted
  std::vector<uint64_t> bits;  // bit c for colour c; empty past kFirstFitBitWords
};

int32_t CountNewColoursByBits(const std::vector<uint64_t>& bits, std::span<const uint16_t> colours,
                              int32_t enough) {
  int32_t missing = 0;
  for (const uint16_t colour : colours) {
    if ((bits[colour >> 6] >> (colour & 63) & 1) == 0 && ++missing > enough) break;
  }
  return missing;
}

// The first bin with room for `colours` (bins.size() for a new one) and how
// many colours they add to it.
std::pair<size_t, int32_t> FirstFit(const std::vector<FirstFitBin>& bins,
                                    std::span<const uint16_t> colours, int32_t capacity) {
  for (size_t bin = 0; bin < bins.size(); ++bin) {
    const int32_t room = capacity - static_cast<int32_t>(bins[bin].colours.size());
    const int32_t added = bins[bin].bits.empty()
                              ? CountNewColours(bins[bin].colours, colours, room)
                              : CountNewColoursByBits(bins[bin].bits, colours, room);
    if (added <= room) return {bin, added};
  }
  return {bins.size(), static_cast<int32_t>(colours.size())};
}

void OpenFirstFitBin(std::vector<FirstFitBin>& bins, size_t colourCount) {
  const size_t words = (colourCount + 63) / 64;
  bins.emplace_back();
  if (bins.size() * words <= kFirstFitBitWords) bins.back().bits.assign(words, 0);
}

void AddToFirstFitBin(FirstFitBin& bin, std::span<const uint16_t> colours) {
  Ids merged;
  std::set_union(bin.colours.begin(), bin.colours.end(), colours.begin(), colours.end(),
                 std::back_inserter(merged));
  bin.colours = std::move(merged);
  if (bin.bits.empty()) return;
  for (const uint16_t colour : colours) bin.bits[colour >> 6] |= uint64_t{1} << (colour & 63);
}

Packing PackFirstFit(const Problem& problem) {
  std::vector<FirstFitBin> unions;
  Ids binOfItem(problem.items.size(), -1);
  for (const int32_t set : OrderBySize(problem.sets)) {
    const std::span<const uint16_t> colours = ListAt(problem.sets, static_cast<size_t>(set));
    const int32_t item = problem.itemOfSet[static_cast<size_t>(set)];
    if (item < 0) continue;
    const auto [bin, added] = FirstFit(unions, colours, problem.capacity);
    if (bin == unions.size()) OpenFirstFitBin(unions, problem.colourValue.size());
    if (added > 0) AddToFirstFitBin(unions[bin], colours);
    const bool own = colours.size() == problem.items[static_cast<size_t>(item)].size();
    if (own && binOfItem[static_cast<size_t>(item)] < 0) {
      binOfItem[static_cast<size_t>(item)] = static_cast<int32_t>(bin);
    }
  }
  Packing packing = EmptyPacking(problem);
  packing.bins.resize(unions.size());
  for (size_t item = 0; item < binOfItem.size(); ++item) {
    AddItem(problem, packing, static_cast<int32_t>(item), binOfItem[item]);
  }
  DropEmptyBins(packing);
  return packing;
}

// The smallest of several constructions. A picture that cannot fit anyway
// (its bound past maxBanks) gets only the cheap baseline, to be refused fast.
Packing ConstructBest(const Problem& problem, int32_t lowerBound, bool hopeless) {
  Packing best = PackFirstFit(problem);
  if (hopeless) return best;
  // In order of cost; one that meets the bound cannot be beaten, so the rest
  // are not built.
  const auto keepSmaller = [&](Packing candidate) {
    if (BinCount(candidate) < BinCount(best)) best = std::move(candidate);
    return BinCount(best) <= lowerBound;
  };
  if (BinCount(best) <= lowerBound || keepSmaller(PackByGroups(problem)) ||
      keepSmaller(PackBestFit(problem, ItemsBySize(problem))) ||
      keepSmaller(PackBankByBank(problem, false))) {
    return best;
  }
  keepSmaller(PackBankByBank(problem, true));
  return best;
}

// ---- Exact search ----

struct ExactSearch {
  const Problem& problem;
  Ids order;  // items by decreasing size: the hard ones decide early
  int32_t limit = 0;
  int64_t nodes = 0;
  int64_t budget = 0;
  Packing packing;
};

// Depth first: the next item into every bin it fits, or into one new bin
// while that stays within the limit. False when it fails or the budget ends.
bool PlaceFrom(ExactSearch& search, size_t next) {
  if (next == search.order.size()) return true;
  if (++search.nodes > search.budget) return false;
  const int32_t item = search.order[next];
  const Ids& colours = search.problem.items[static_cast<size_t>(item)];
  for (int32_t bin = 0; bin < BinCount(search.packing); ++bin) {
    const Ids& present = search.packing.bins[static_cast<size_t>(bin)].colours;
    if (static_cast<int32_t>(present.size()) + CountNewColours(present, colours) >
        search.problem.capacity) {
      continue;
    }
    AddItem(search.problem, search.packing, item, bin);
    if (PlaceFrom(search, next + 1)) return true;
    RemoveItem(search.problem, search.packing, item);
  }
  if (BinCount(search.packing) >= search.limit) return false;
  AddItem(search.problem, search.packing, item, BinCount(search.packing));
  if (PlaceFrom(search, next + 1)) return true;
  RemoveItem(search.problem, search.packing, item);
  search.packing.bins.pop_back();
  return false;
}

// Tries one bank fewer at a time down to the bound; small instances only.
// True when `best` is then known to be optimal: it meets the bound, or the
// search for one bank fewer ended without a packing within its budget.
bool ImproveExactly(const Problem& problem, Packing& best, int32_t lowerBound) {
  if (problem.items.size() > static_cast<size_t>(kExactMaxItems)) return false;
  const int64_t budget =
      ScaledBudget(problem, BinCount(best), kExactNodesPerPass, kExactNodeBudget);
  ExactSearch search{problem, ItemsBySize(problem), 0, 0, budget, EmptyPacking(problem)};
  while (BinCount(best) > lowerBound) {
    search.limit = BinCount(best) - 1;
    search.packing = EmptyPacking(problem);
    if (!PlaceFrom(search, 0)) return search.nodes <= search.budget;
    best = search.packing;
  }
  return true;
}

// ---- Local search ----

// State of the ejection search. An item's weight grows each time it is put
// out, so items that keep coming back are left alone and the search moves
// on; an item just placed is not put out again for a few steps.
struct Search {
  Ids weight;
  std::vector<int64_t> tabuUntil;
  uint64_t random = 0x9E3779B97F4A7C15ULL;
  int64_t step = 0;
  int64_t work = 0;
};

struct Ejection {
  int32_t bin = -1;
  Ids items;
  int64_t cost = 0;
};

// Takes the best item out of the plan's bin for placing `need`: the one that
// frees the most colours `need` does not bring itself, then the lighter one.
// Returns its position in the bin's item list and its gain, or -1.
std::pair<int32_t, int32_t> PickToEject(const Problem& problem, const Bin& bin, const Ids& uses,
                                        const std::vector<char>& taken, const Ids& need,
                                        Search& search, bool honourTabu) {
  int32_t best = -1;
  int32_t bestGain = -1;
  for (int32_t at = 0; at < static_cast<int32_t>(bin.items.size()); ++at) {
    const int32_t item = bin.items[static_cast<size_t>(at)];
    if (taken[static_cast<size_t>(at)]) continue;
    if (honourTabu && search.tabuUntil[static_cast<size_t>(item)] > search.step) continue;
    int32_t gain = 0;
    for (const int32_t colour : problem.items[static_cast<size_t>(item)]) {
      const auto index =
          std::lower_bound(bin.colours.begin(), bin.colours.end(), colour) - bin.colours.begin();
      if (uses[static_cast<size_t>(index)] == 1 &&
          !std::binary_search(need.begin(), need.end(), colour)) {
        ++gain;
      }
    }
    search.work += static_cast<int64_t>(problem.items[static_cast<size_t>(item)].size());
    const bool lighter =
        best >= 0 && search.weight[static_cast<size_t>(item)] <
                         search.weight[static_cast<size_t>(bin.items[static_cast<size_t>(best)])];
    if (gain > bestGain || (gain == bestGain && lighter)) {
      best = at;
      bestGain = gain;
    }
  }
  return {best, bestGain};
}

// The items to put out of `bin` so that item `placing` fits; cost -1 when
// that costs more than `limit` or tabu items stand in the way.
Ejection PlanEjection(const Problem& problem, const Packing& packing, Search& search, int32_t bin,
                      int32_t placing, int64_t limit, bool honourTabu) {
  const Bin& target = packing.bins[static_cast<size_t>(bin)];
  const Ids& need = problem.items[static_cast<size_t>(placing)];
  Ids uses = target.uses;
  std::vector<char> taken(target.items.size(), 0);
  int32_t excess = static_cast<int32_t>(target.colours.size()) +
                   CountNewColours(target.colours, need) - problem.capacity;
  Ejection plan{bin, {}, 0};
  while (excess > 0) {
    const auto [at, gain] = PickToEject(problem, target, uses, taken, need, search, honourTabu);
    if (at < 0) return {bin, {}, -1};
    const int32_t item = target.items[static_cast<size_t>(at)];
    taken[static_cast<size_t>(at)] = 1;
    plan.items.push_back(item);
    plan.cost += search.weight[static_cast<size_t>(item)];
    if (plan.cost > limit) return {bin, {}, -1};
    for (const int32_t colour : problem.items[static_cast<size_t>(item)]) {
      --uses[static_cast<size_t>(
          std::lower_bound(target.colours.begin(), target.colours.end(), colour) -
          target.colours.begin())];
    }
    excess -= gain;
  }
  return plan;
}

// The cheapest ejection over all bins, equal costs drawn at random (seeded).
// Without tabu every bin has one: emptying it makes room for any item.
Ejection ChooseEjection(const Problem& problem, const Packing& packing, Search& search,
                        int32_t placing, bool honourTabu) {
  Ejection best;
  int64_t ties = 0;
  for (int32_t bin = 0; bin < BinCount(packing); ++bin) {
    const int64_t limit = best.bin < 0 ? INT64_MAX : best.cost;
    search.work += kPlanCost;
    Ejection plan = PlanEjection(problem, packing, search, bin, placing, limit, honourTabu);
    if (plan.cost < 0) continue;
    if (best.bin >= 0 && plan.cost == best.cost) {
      if (NextRandom(search.random) % static_cast<uint64_t>(++ties + 1) != 0) continue;
    } else {
      ties = 0;
    }
    best = std::move(plan);
  }
  if (best.bin < 0 && honourTabu) return ChooseEjection(problem, packing, search, placing, false);
  return best;
}

// The largest item of the pool, the heavier of equals; taken out of the pool.
int32_t TakeFromPool(const Problem& problem, const Search& search, Ids& pool) {
  size_t best = 0;
  for (size_t at = 1; at < pool.size(); ++at) {
    const auto size = problem.items[static_cast<size_t>(pool[at])].size();
    const auto bestSize = problem.items[static_cast<size_t>(pool[best])].size();
    if (size > bestSize ||
        (size == bestSize && search.weight[static_cast<size_t>(pool[at])] >
                                 search.weight[static_cast<size_t>(pool[best])])) {
      best = at;
    }
  }
  const int32_t item = pool[best];
  pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best));
  return item;
}

// Empties bin `victim` and places its items elsewhere, putting other items
// out where none fits, until the pool is empty (true) or the work passes
// `workLimit` (false, the packing restored).
bool EmptyOneBin(const Problem& problem, Packing& packing, Search& search, int32_t victim,
                 int64_t workLimit) {
  const Packing saved = packing;
  Ids pool = packing.bins[static_cast<size_t>(victim)].items;
  for (const int32_t item : pool) RemoveItem(problem, packing, item);
  DropEmptyBins(packing);
  while (!pool.empty()) {
    if (search.work > workLimit) {
      packing = saved;
      return false;
    }
    ++search.step;
    const int32_t item = TakeFromPool(problem, search, pool);
    const Ids& colours = problem.items[static_cast<size_t>(item)];
    search.work += static_cast<int64_t>(packing.bins.size() * colours.size());
    const int32_t bin = ChooseBin(problem, packing, colours);
    if (bin < BinCount(packing)) {
      AddItem(problem, packing, item, bin);
      continue;
    }
    const Ejection out = ChooseEjection(problem, packing, search, item, true);
    for (const int32_t other : out.items) {
      RemoveItem(problem, packing, other);
      pool.push_back(other);
      ++search.weight[static_cast<size_t>(other)];
    }
    AddItem(problem, packing, item, out.bin);
    search.tabuUntil[static_cast<size_t>(item)] = search.step + kTabuTenure;
  }
  return true;
}

// Bins by rising load, then fewer items: the easiest to empty first.
Ids BinsToEmpty(const Packing& packing) {
  Ids order(packing.bins.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const Bin& x = packing.bins[static_cast<size_t>(a)];
    const Bin& y = packing.bins[static_cast<size_t>(b)];
    if (x.colours.size() != y.colours.size()) return x.colours.size() < y.colours.size();
    return x.items.size() < y.items.size();
  });
  return order;
}

// Removes one bin after another while a bin can be emptied within the budget;
// each round tries the three weakest bins, a share of the budget each.
void ImproveLocally(const Problem& problem, Packing& packing, int32_t lowerBound) {
  Search search;
  search.weight.assign(problem.items.size(), 1);
  search.tabuUntil.assign(problem.items.size(), 0);
  const int64_t budget =
      ScaledBudget(problem, BinCount(packing), kSearchWorkPerPass, kSearchWorkBudget);
  while (BinCount(packing) > lowerBound && search.work < budget) {
    bool emptied = false;
    for (const int32_t victim : BinsToEmpty(packing)) {
      const int64_t share = (budget - search.work) / 3;
      if (EmptyOneBin(problem, packing, search, victim, search.work + share)) {
        emptied = true;
        break;
      }
      if (search.work >= budget) break;
    }
    if (!emptied) break;
  }
}

// ---- Result ----

BankPacking AssembleResult(const Problem& problem, const Packing& packing, int32_t maxBanks,
                           int32_t lowerBound) {
  BankPacking result;
  Ids bankOfBin(packing.bins.size(), -1);
  result.bankOfSet.assign(problem.itemOfSet.size(), 0);
  for (size_t set = 0; set < problem.itemOfSet.size(); ++set) {
    const int32_t item = problem.itemOfSet[set];
    if (item < 0) continue;
    const auto bin = static_cast<size_t>(packing.binOfItem[static_cast<size_t>(item)]);
    if (bankOfBin[bin] < 0) {
      bankOfBin[bin] = static_cast<int32_t>(result.banks.size());
      ColourSet bank;
      for (const int32_t colour : packing.bins[bin].colours) {
        bank.push_back(problem.colourValue[static_cast<size_t>(colour)]);
      }
      std::sort(bank.begin(), bank.end(), ComesBeforeInBank);
      result.banks.push_back(std::move(bank));
    }
    result.bankOfSet[set] = bankOfBin[bin];
  }
  result.banksNeeded = static_cast<int32_t>(result.banks.size());
  result.lowerBound = lowerBound;
  result.fits = result.banksNeeded <= maxBanks;
  return result;
}

}  // namespace

bool ComesBeforeInBank(uint16_t a, uint16_t b) {
  const auto luma = [](uint16_t colour) {
    return 299 * (colour & 31) + 587 * ((colour >> 5) & 31) + 114 * ((colour >> 10) & 31);
  };
  const int32_t la = luma(a);
  const int32_t lb = luma(b);
  return la != lb ? la < lb : a < b;
}

BankPacking PackColourSets(const std::vector<ColourSet>& sets, int32_t capacity, int32_t maxBanks) {
  const Problem problem = PrepareProblem(sets, capacity);
  const int32_t lowerBound = FindLowerBound(problem);
  // Past maxBanks no search can make the picture fit: the construction's
  // count is reported as it is, and a hopeless picture is refused quickly.
  const bool hopeless = lowerBound > maxBanks;
  Packing packing = ConstructBest(problem, lowerBound, hopeless);
  if (!hopeless && BinCount(packing) > lowerBound &&
      !ImproveExactly(problem, packing, lowerBound)) {
    ImproveLocally(problem, packing, lowerBound);
  }
  return AssembleResult(problem, packing, maxBanks, lowerBound);
}
