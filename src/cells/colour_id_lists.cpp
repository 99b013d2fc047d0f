// Sorting many short lists, by a packed key where the lists are short enough.
#include "cells/colour_id_lists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

namespace {

constexpr size_t kKeyFields = 16;

// A list of at most kKeyFields ids as one comparable value: id + 1 in fields
// of `Bits` bits from the top of the first word down, the rest zero. Words
// compared in turn then order as the lists do, a list that is the beginning of
// a longer one coming first since its padding is below every id + 1. Fields
// of 8 bits, where every id + 1 fits, make a key of half the size to move.
template <size_t Bits>
struct PackedKey {
  static constexpr size_t kFieldsPerWord = 64 / Bits;
  static constexpr size_t kWords = kKeyFields / kFieldsPerWord;
  static constexpr size_t kLargestId = (size_t{1} << Bits) - 2;
  std::array<uint64_t, kWords> words{};
  int32_t list = 0;
};

template <size_t Bits>
bool KeyBefore(const PackedKey<Bits>& a, const PackedKey<Bits>& b) {
  for (size_t word = 0; word < a.words.size(); ++word) {
    if (a.words[word] != b.words[word]) return a.words[word] < b.words[word];
  }
  return a.list < b.list;
}

template <size_t Bits>
PackedKey<Bits> KeyOf(const ColourIdLists& lists, size_t list) {
  using Key = PackedKey<Bits>;
  const std::span<const uint16_t> ids = ListAt(lists, list);
  Key key;
  key.list = static_cast<int32_t>(list);
  for (size_t at = 0; at < ids.size(); ++at) {
    const auto shift = Bits * (Key::kFieldsPerWord - 1 - at % Key::kFieldsPerWord);
    key.words[at / Key::kFieldsPerWord] |= static_cast<uint64_t>(ids[at] + 1U) << shift;
  }
  return key;
}

// The keys are first counted out by their first field (the first id + 1, 0 for
// an empty list), which puts them in order of that field at once; each run is
// then sorted on its own, a short sort on keys near each other in memory.
template <size_t Bits>
std::vector<int32_t> OrderByPackedKeys(const ColourIdLists& lists, size_t largestId) {
  const auto fieldOf = [&](size_t list) {
    return ListAt(lists, list).empty() ? size_t{0} : lists.ids[lists.start[list]] + size_t{1};
  };
  std::vector<size_t> first(largestId + 3, 0);
  for (size_t list = 0; list < ListCount(lists); ++list) ++first[fieldOf(list)];
  std::exclusive_scan(first.begin(), first.end(), first.begin(), size_t{0});
  std::vector<size_t> next(first);
  std::vector<PackedKey<Bits>> keys(ListCount(lists));
  for (size_t list = 0; list < keys.size(); ++list) {
    keys[next[fieldOf(list)]++] = KeyOf<Bits>(lists, list);
  }
  for (size_t field = 0; field + 1 < first.size(); ++field) {
    const auto begin = keys.begin() + static_cast<std::ptrdiff_t>(first[field]);
    const auto end = keys.begin() + static_cast<std::ptrdiff_t>(first[field + 1]);
    if (end - begin > 1) std::sort(begin, end, KeyBefore<Bits>);
  }
  std::vector<int32_t> order(keys.size());
  for (size_t at = 0; at < keys.size(); ++at) order[at] = keys[at].list;
  return order;
}

std::vector<int32_t> OrderByComparing(const ColourIdLists& lists) {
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

}  // namespace

std::vector<int32_t> OrderLexicographically(const ColourIdLists& lists) {
  for (size_t list = 0; list < ListCount(lists); ++list) {
    if (ListAt(lists, list).size() > kKeyFields) return OrderByComparing(lists);
  }
  const auto largest = std::max_element(lists.ids.begin(), lists.ids.end());
  const size_t largestId = largest == lists.ids.end() ? 0 : *largest;
  if (largestId <= PackedKey<8>::kLargestId) return OrderByPackedKeys<8>(lists, largestId);
  if (largestId <= PackedKey<16>::kLargestId) return OrderByPackedKeys<16>(lists, largestId);
  return OrderByComparing(lists);
}
