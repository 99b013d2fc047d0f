#include "output/lz77_matches.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "output/worker_tasks.h"

namespace {

struct Match {
  int32_t length = 0;
  int32_t distance = 0;
};

Match Longer(Match a, Match b) { return b.length > a.length ? b : a; }

constexpr int32_t kNoPosition = -(1 << 30);  // farther back than any window
constexpr int32_t kLinkMask = 8191;          // link slots: a power of two above the window
// Matches this long or longer come from the trees, shorter ones from hash
// chains. Keying the trees on more bytes keeps them small where short
// matches are everywhere (few-colour pixels), and a short match is one exact
// compare away in a chain.
constexpr int32_t kTreeKey = 5;
constexpr int32_t kHashBits = 15;

// A binary search tree of the strings (up to 18 bytes) starting at earlier
// positions, one tree per hash of the first kTreeKey bytes. The newest string
// is the root and every node is newer than all below it, so the first node out
// of the window ends a walk; and a walk passes the strings next to the sought
// one in sorted order, which share its longest prefix: the longest match is
// exact. Beside it, for the shorter matches, a chain of the earlier positions
// with the same hash of 3 bytes, newest first.
struct MatchFinder {
  std::span<const uint8_t> data;
  std::vector<int32_t> heads = std::vector<int32_t>(size_t{1} << kHashBits, kNoPosition);
  std::vector<int32_t> links = std::vector<int32_t>(2 * (kLinkMask + 1), kNoPosition);
  std::vector<int32_t> chainHeads = std::vector<int32_t>(size_t{1} << kHashBits, kNoPosition);
  std::vector<int32_t> chainLinks = std::vector<int32_t>(kLinkMask + 1, kNoPosition);
  int32_t replaced = kNoPosition;  // the node the last insertion took the place of
};

// A hash of the `bytes` bytes (3 to 8) at `pos`, in kHashBits bits; one load where
// eight bytes are left and the byte order allows.
uint32_t HashAt(std::span<const uint8_t> data, int32_t pos, int32_t bytes) {
  uint64_t v = 0;
  if (std::endian::native == std::endian::little && static_cast<size_t>(pos) + 8 <= data.size()) {
    std::memcpy(&v, data.data() + pos, 8);
    v &= ~uint64_t{0} >> (64 - 8 * bytes);
  } else {
    for (int32_t k = 0; k < bytes; ++k)
      v |= static_cast<uint64_t>(data[static_cast<size_t>(pos + k)]) << (8 * k);
  }
  return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ULL) >> (64 - kHashBits));
}

// How far the bytes at a and b agree, from `from` up to `limit`: eight at a
// time where the byte order lets the lowest differing bit name the byte.
int32_t AgreeingLength(const uint8_t* a, const uint8_t* b, int32_t from, int32_t limit) {
  int32_t length = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; length + 8 <= limit; length += 8) {
      uint64_t x = 0;
      uint64_t y = 0;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      if (x != y) return length + std::countr_zero(x ^ y) / 8;
    }
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

// The longest match for the string at `pos` among `candidate` and the nodes
// below it, other than `skip`; with `insert`, `pos` then takes the place of
// `candidate` (the root its hash's head now names).
template <bool insert>
Match WalkMatchTree(MatchFinder& finder, int32_t pos, int32_t candidate, int32_t skip) {
  const uint8_t* data = finder.data.data();
  const int32_t limit = std::min(kLz77MaxLength, static_cast<int32_t>(finder.data.size()) - pos);
  int32_t* smaller = &finder.links[2 * static_cast<size_t>(pos & kLinkMask)];
  int32_t* greater = smaller + 1;
  int32_t smallerLength = 0;
  int32_t greaterLength = 0;
  Match best;
  while (pos - candidate <= kLz77Window) {
    int32_t* pair = &finder.links[2 * static_cast<size_t>(candidate & kLinkMask)];
    const int32_t length =
        AgreeingLength(data + candidate, data + pos, std::min(smallerLength, greaterLength), limit);
    if (length > best.length && candidate != skip) best = {length, pos - candidate};
    if (length == limit) {  // the new string takes the old one's place
      if (insert) *smaller = pair[0], *greater = pair[1], finder.replaced = candidate;
      return best;
    }
    if (data[candidate + length] < data[pos + length]) {
      if (insert) *smaller = candidate;
      smaller = pair + 1, smallerLength = length, candidate = pair[1];
    } else {
      if (insert) *greater = candidate;
      greater = pair, greaterLength = length, candidate = pair[0];
    }
  }
  if (insert) *smaller = *greater = finder.replaced = kNoPosition;
  return best;
}

// For the VRAM-safe form, which may not refer one back: the longest match at
// `pos` that the root, pos - 1, hides from the walk. It is there only in a run
// (pos - 1 shares kTreeKey bytes or more with pos): the root sorts next to pos
// and what lies on its far side, or was dropped when it joined (a string equal
// to it), shares at most the run with pos. The dropped one, or one byte more
// of the run before (distance 2), gives exactly that; else the far side (both
// sides, when the root is a whole match) is searched.
Match HiddenByRoot(MatchFinder& finder, int32_t pos, int32_t root) {
  const uint8_t* data = finder.data.data();
  const int32_t limit = std::min(kLz77MaxLength, static_cast<int32_t>(finder.data.size()) - pos);
  if (root != pos - 1) return {};
  const int32_t run = AgreeingLength(data + root, data + pos, 0, limit);
  if (run < kTreeKey) return {};
  if (pos >= 2 && data[pos - 2] == data[pos]) return {run, 2};
  if (pos - finder.replaced <= kLz77Window) return {run, pos - finder.replaced};
  const int32_t* pair = &finder.links[2 * static_cast<size_t>(root & kLinkMask)];
  if (run == limit)
    return Longer(WalkMatchTree<false>(finder, pos, pair[0], root),
                  WalkMatchTree<false>(finder, pos, pair[1], root));
  const bool rootSmaller = data[root + run] < data[pos + run];
  return WalkMatchTree<false>(finder, pos, rootSmaller ? pair[0] : pair[1], root);
}

// With `search`, the longest match under kTreeKey bytes at `pos`, from
// minDistance back, among the earlier positions with the same hash of 3
// bytes; then `pos` joins that chain.
Match ChainMatch(MatchFinder& finder, int32_t pos, int32_t minDistance, bool search) {
  const uint8_t* data = finder.data.data();
  const int32_t limit = std::min(kTreeKey - 1, static_cast<int32_t>(finder.data.size()) - pos);
  int32_t& head = finder.chainHeads[HashAt(finder.data, pos, kLz77MinLength)];
  Match best;
  for (int32_t c = search ? head : kNoPosition; pos - c <= kLz77Window && best.length < limit;
       c = finder.chainLinks[static_cast<size_t>(c & kLinkMask)]) {
    const int32_t length = AgreeingLength(data + c, data + pos, 0, limit);
    if (length > best.length && length >= kLz77MinLength && pos - c >= minDistance)
      best = {length, pos - c};
  }
  finder.chainLinks[static_cast<size_t>(pos & kLinkMask)] = head;
  head = pos;
  return best;
}

// The longest match at `pos`, from minDistance (1 or 2) back; `pos` then joins
// the tree and the chain.
Match LongestMatch(MatchFinder& finder, int32_t pos, int32_t minDistance) {
  const int32_t left = static_cast<int32_t>(finder.data.size()) - pos;
  Match best;
  if (left >= kTreeKey) {
    int32_t& head = finder.heads[HashAt(finder.data, pos, kTreeKey)];
    const int32_t root = head;
    if (minDistance > 1) best = HiddenByRoot(finder, pos, root);
    head = pos;
    best = Longer(WalkMatchTree<true>(finder, pos, root, minDistance > 1 ? pos - 1 : -1), best);
  } else {
    finder.replaced = kNoPosition;
  }
  return Longer(best, ChainMatch(finder, pos, minDistance, best.length < kTreeKey));
}

// Parts this size or more: each replays the window before it, which is
// then a small share of its work.
constexpr size_t kLeastPart = size_t{64} << 10;
// The replay starts a little farther back than any match reaches.
constexpr int32_t kReplay = kLz77Window + kLz77MaxLength;

// The matches at [begin, end), after replaying the positions before them that
// the window still sees.
void FindMatchesIn(std::span<const uint8_t> data, int32_t minDistance, int32_t begin, int32_t end,
                   Lz77Matches& matches) {
  MatchFinder finder{data};
  for (int32_t i = std::max(0, begin - kReplay); i < end; ++i) {
    const Match match = LongestMatch(finder, i, minDistance);
    if (i < begin) continue;
    const bool usable = match.length >= kLz77MinLength;
    matches.lengths[static_cast<size_t>(i)] = static_cast<uint8_t>(usable ? match.length : 0);
    matches.distances[static_cast<size_t>(i)] = static_cast<uint16_t>(usable ? match.distance : 0);
  }
}

// A small chain table for Lz77UncoverableIn: about one position a chain
// within the window, so a start is one or two exact compares away.
constexpr int32_t kCoverHashBits = 15;

uint32_t Hash3At(const uint8_t* at) {
  const uint32_t v = at[0] | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16);
  return (v * 0x9E3779B1U) >> (32 - kCoverHashBits);
}

}  // namespace

size_t Lz77UncoverableIn(std::span<const uint8_t> data, size_t begin, size_t end) {
  const uint8_t* bytes = data.data();
  // Starts up to kLz77MaxLength - 1 before `begin` cover it, and each looks
  // a window back.
  const size_t reach = static_cast<size_t>(kLz77Window + kLz77MaxLength);
  const size_t first = begin > reach ? begin - reach : 0;
  const auto starts = static_cast<int64_t>(data.size()) - kLz77MinLength + 1;
  std::vector<int32_t> heads(size_t{1} << kCoverHashBits, kNoPosition);
  std::vector<int32_t> links(kLinkMask + 1, kNoPosition);
  int64_t lastStart = kNoPosition;
  size_t uncoverable = 0;
  for (size_t i = first; i < end; ++i) {
    const auto pos = static_cast<int32_t>(i);
    if (pos < starts) {
      int32_t& head = heads[Hash3At(bytes + i)];
      for (int32_t c = head; pos - c <= kLz77Window; c = links[static_cast<size_t>(c & kLinkMask)])
        if (bytes[c] == bytes[i] && bytes[c + 1] == bytes[i + 1] && bytes[c + 2] == bytes[i + 2]) {
          lastStart = pos;
          break;
        }
      links[static_cast<size_t>(pos & kLinkMask)] = head;
      head = pos;
    }
    if (i >= begin && pos - lastStart >= kLz77MaxLength) ++uncoverable;
  }
  return uncoverable;
}

Lz77Matches FindLz77Matches(std::span<const uint8_t> data, bool vramSafe, int32_t threads,
                            size_t partSize) {
  Lz77Matches matches{data.size(), std::make_unique_for_overwrite<uint8_t[]>(data.size()),
                      std::make_unique_for_overwrite<uint16_t[]>(data.size())};
  // Positions from which a match could start: kLz77MinLength bytes or more left.
  const auto least = static_cast<size_t>(kLz77MinLength);
  const size_t starts = data.size() < least ? 0 : data.size() - least + 1;
  std::fill(matches.lengths.get() + starts, matches.lengths.get() + data.size(), uint8_t{0});
  std::fill(matches.distances.get() + starts, matches.distances.get() + data.size(), uint16_t{0});
  const auto most = static_cast<size_t>(std::max(1, threads));
  if (partSize == 0)
    partSize = (starts + most - 1) / std::clamp<size_t>(starts / kLeastPart, 1, most);
  const size_t parts = partSize == 0 ? 0 : (starts + partSize - 1) / partSize;
  const size_t workers = std::min(parts, most);
  RunTasks(workers, threads, [&](size_t worker) {
    for (size_t p = worker; p < parts; p += workers)
      FindMatchesIn(data, vramSafe ? 2 : 1, static_cast<int32_t>(p * partSize),
                    static_cast<int32_t>(std::min(starts, (p + 1) * partSize)), matches);
  });
  return matches;
}
