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

bool FitsPackedKeys(const ColourIdLists& lists) {
  for (size_t list = 0; list < ListCount(lists); ++list) {
    if (ListAt(lists, list).size() > kKeyFields) return false;
  }
  return std::find(lists.ids.begin(), lists.ids.end(), uint16_t{0xFFFF}) == lists.ids.end();
}

std::vector<int32_t> OrderByPackedKeys(const ColourIdLists& lists) {
  std::vector<PackedKey> keys(ListCount(lists));
  for (size_t list = 0; list < keys.size(); ++list) {
    const std::span<const uint16_t> ids = ListAt(lists, list);
    PackedKey& key = keys[list];
    key.list = static_cast<int32_t>(list);
    for (size_t at = 0; at < ids.size(); ++at) {
      const auto shift = 16 * (kFieldsPerWord - 1 - at % kFieldsPerWord);
      key.words[at / kFieldsPerWord] |= static_cast<uint64_t>(ids[at] + 1U) << shift;
    }
  }
  std::sort(keys.begin(), keys.end(), KeyBefore);
  std::vector<int32_t> order(keys.size());
  for (size_t at = 0; at < keys.size(); ++at) order[at] = keys[at].list;
  return order;
}

}  // namespace

std::vector<int32_t> OrderLexicographically(const ColourIdLists& lists) {
  if (FitsPackedKeys(lists)) return OrderByPackedKeys(lists);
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
