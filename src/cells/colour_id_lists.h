// Many short lists of dense colour ids held in one array, for the bank
// packer: a picture has up to hundreds of thousands of colour sets of a few
// colours each, and a vector each costs more in allocation than the work done
// on it. Ids fit 16 bits, as the colours they number do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// List i is ids[start[i]] up to ids[start[i + 1]]; start has one entry more
// than there are lists.
struct ColourIdLists {
  std::vector<uint16_t> ids;
  std::vector<size_t> start{0};
};

inline size_t ListCount(const ColourIdLists& lists) { return lists.start.size() - 1; }

inline std::span<const uint16_t> ListAt(const ColourIdLists& lists, size_t list) {
  return {lists.ids.data() + lists.start[list], lists.start[list + 1] - lists.start[list]};
}

// The positions of all lists in the order std::vector's operator< gives them
// (element by element, a list before the longer lists it begins), equal lists
// by position.
std::vector<int32_t> OrderLexicographically(const ColourIdLists& lists);
