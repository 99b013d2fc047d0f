// Sorting many short lists, by a packed key where the lists are short enough.
#include "cells/colour_id_lists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

namespace {

constexpr size_t kKeyWords = 4;
constexpr size_t kFieldsPerWord = 4;
constexpr size_t kKeyFields = kKeyWords * kFieldsPerWord;

// A list of at most kKeyFields ids below 0xFFFF as one comparable value: id + 1
// in 16-bit fields from the top of the first word down, the rest zero. Words
// compared in turn then order as the lists do, a list that is the beginning of
// a longer one coming first since its padding is below every id + 1.
struct PackedKey {
  std::array<uint64_t, kKeyWords> words{};
  int32_t list = 0;
};

bool KeyBefore(const PackedKey& a, const PackedKey& b) {
  for (size_t word = 0; word < kKeyWords; ++word) {
    if (a.words[word] != b.words[word]) return a.words[word] < b.words[word];
  }
  return a.list < b.list;
}

// The largest id of all lists, or -1 when a list is too long for a key.
int32_t LargestIdForKeys(const ColourIdLists& lists) {
  for (size_t list = 0; list < ListCount(lists); ++list) {
    if (ListAt(lists, list).size() > kKeyFields) return -1;
  }
  const auto largest = std::max_element(lists.ids.begin(), lists.ids.end());
  return largest == lists.ids.end() ? 0 : *largest;
}

PackedKey KeyOf(const ColourIdLists& lists, size_t list) {
  const std::span<const uint16_t> ids = ListAt(lists, list);
  PackedKey key;
  key.list = static_cast<int32_t>(list);
  for (size_t at = 0; at < ids.size(); ++at) {
    const auto shift = 16 * (kFieldsPerWord - 1 - at % kFieldsPerWord);
    key.words[at / kFieldsPerWord] |= static_cast<uint64_t>(ids[at] + 1U) << shift;
  }
  return key;
}

// The keys are first counted out by their first field (the first id + 1, 0 for
// an empty list), which puts them in order of that field at once; each run is
// then sorted on its own, a short sort on keys near each other in memory.
std::vector<int32_t> OrderByPackedKeys(const ColourIdLists& lists, int32_t largestId) {
  const auto fieldOf = [&](size_t list) {
    return ListAt(lists, list).empty() ? size_t{0} : lists.ids[lists.start[list]] + size_t{1};
  };
  std::vector<size_t> first(static_cast<size_t>(largestId) + 3, 0);
  for (size_t list = 0; list < ListCount(lists); ++list) ++first[fieldOf(list)];
  std::exclusive_scan(first.begin(), first.end(), first.begin(), size_t{0});
  std::vector<size_t> next(first);
  std::vector<PackedKey> keys(ListCount(lists));
  for (size_t list = 0; list < keys.size(); ++list)
    keys[next[fieldOf(list)]++] = KeyOf(lists, list);
  for (size_t field = 0; field + 1 < first.size(); ++field) {
    const auto begin = keys.begin() + static_cast<std::ptrdiff_t>(first[field]);
    const auto end = keys.begin() + static_cast<std::ptrdiff_t>(first[field + 1]);
    if (end - begin > 1) std::sort(begin, end, KeyBefore);
  }
  std::vector<int32_t> order(keys.size());
  for (size_t at = 0; at < keys.size(); ++at) order[at] = keys[at].list;
  return order;
}

}  // namespace

std::vector<int32_t> OrderLexicographically(const ColourIdLists& lists) {
  const int32_t largestId = LargestIdForKeys(lists);
  if (largestId >= 0 && largestId < 0xFFFF) return OrderByPackedKeys(lists, largestId);
  std::vector<int32_t> order(ListCount(lists));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const auto x = ListAt(lists, static_cast<size_t>(a));
    const auto y = ListAt(lists, static_cast<size_t>(b));
    if (std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end())) return true;
    if (std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end())) return false;
    return a < b;
  });
  return order;
}
