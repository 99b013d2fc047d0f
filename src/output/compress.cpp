#include "output/compress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <queue>
#include <utility>

#include "core/bytes.h"
#include "output/lz77_matches.h"
#include "output/worker_tasks.h"

namespace {

constexpr uint8_t kTypeLz77 = 0x10;
constexpr uint8_t kTypeRle = 0x30;
constexpr uint8_t kTypeHuff4 = 0x24;
constexpr uint8_t kTypeHuff8 = 0x28;

constexpr int32_t kLzMinLength = kLz77MinLength;

constexpr int32_t kRleMinRun = 3;
constexpr int32_t kRleMaxRun = 130;
constexpr int32_t kRleMaxLiterals = 128;

std::vector<uint8_t> StartStream(uint8_t type, size_t size) {
  std::vector<uint8_t> out(4);
  PutU32LE(out.data(), (static_cast<uint32_t>(size) << 8) | type);
  return out;
}

void PadToWord(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

CompressionResult Success(CompressionFormat format, std::vector<uint8_t> bytes) {
  return {true, format, std::move(bytes)};
}

// ---- LZ77: the longest match at every position, then the cheapest parse.

// The cheapest parse (a literal costs 9 bits, a reference 17; each with its
// flag bit), from the back: the item it takes at each position (1 for a
// literal, else a length) written over that position's longest match, and
// the bits of the whole. Every prefix of a longest match is a match at the
// same distance, and a reference costs the same at any distance, so the
// longest match is all it needs. Ties go to a literal, then the shortest.
uint32_t ChooseLz77Parse(uint8_t* lengths, size_t size) {
  // The suffixes' costs, only as far ahead as a reference reaches.
  constexpr size_t kAhead = 32;
  std::array<uint32_t, kAhead> cost{};
  for (size_t i = size; i-- > 0;) {
    uint32_t cheapestAfterMatch = UINT32_MAX - 17;
    uint8_t length = 1;
    for (size_t j = i + kLzMinLength; j <= i + lengths[i]; ++j)
      if (cost[j % kAhead] < cheapestAfterMatch)
        cheapestAfterMatch = cost[j % kAhead], length = static_cast<uint8_t>(j - i);
    const uint32_t literal = 9 + cost[(i + 1) % kAhead];
    if (literal <= 17 + cheapestAfterMatch) length = 1;
    lengths[i] = length;
    cost[i % kAhead] = std::min(literal, 17 + cheapestAfterMatch);
  }
  return cost[0];
}

std::vector<uint8_t> EncodeLz77(std::span<const uint8_t> data, bool vramSafe, int32_t threads) {
  Lz77Matches matches = FindLz77Matches(data, vramSafe, threads);
  const uint32_t bits = ChooseLz77Parse(matches.lengths.get(), matches.size);
  std::vector<uint8_t> out = StartStream(kTypeLz77, data.size());
  out.reserve(4 + (bits + 7) / 8 + 3);
  size_t flagAt = 0;
  int32_t items = 0;
  for (size_t i = 0; i < data.size(); ++items) {
    if (items % 8 == 0) flagAt = out.size(), out.push_back(0);
    const uint8_t length = matches.lengths[i];
    if (length == 1) {
      out.push_back(data[i++]);
      continue;
    }
    out[flagAt] |= static_cast<uint8_t>(0x80 >> (items % 8));
    const int32_t field = matches.distances[i] - 1;
    out.push_back(static_cast<uint8_t>(((length - kLzMinLength) << 4) | (field >> 8)));
    out.push_back(static_cast<uint8_t>(field & 0xFF));
    i += length;
  }
  PadToWord(out);
  return out;
}

// ---- RLE: the cheapest parse, from the back, with sliding-window minima.

// Indices of a window that slides towards 0 (they join at the front and leave
// from the back), kept so that the back holds the one of smallest key.
struct SlidingMin {
  std::array<int32_t, 256> index{};
  uint8_t first = 0;
  int32_t count = 0;
};

template <typename Key>
void PushFront(SlidingMin& window, int32_t index, Key key) {
  while (window.count > 0 && key(window.index[window.first]) >= key(index))
    ++window.first, --window.count;
  window.index[--window.first] = index;
  ++window.count;
}

// Drops indices above `last`, then gives the index of smallest key.
int32_t SmallestUpTo(SlidingMin& window, int32_t last) {
  auto backSlot = [&] { return static_cast<uint8_t>(window.first + window.count - 1); };
  while (window.index[backSlot()] > last) --window.count;
  return window.index[backSlot()];
}

// The cheapest parse: per position the item to take there (+n literals or -n
// copies of one byte; left empty unless asked for), and the bytes of the
// items from position 0.
struct RleParse {
  std::vector<int16_t> choice;
  uint32_t bytes = 0;
};

RleParse ChooseRleParse(std::span<const uint8_t> data, bool keepChoice) {
  const auto n = static_cast<int32_t>(data.size());
  // The suffixes' costs, only as far ahead as an item reaches.
  std::array<uint32_t, 256> cost{};
  RleParse parse;
  if (keepChoice) parse.choice.assign(data.size(), 1);
  auto at = [](int32_t i) { return static_cast<size_t>(i) % 256; };
  auto literalKey = [&](int32_t j) { return cost[at(j)] + static_cast<uint32_t>(j); };
  auto runKey = [&](int32_t j) { return cost[at(j)]; };
  SlidingMin literals;
  SlidingMin run;
  int32_t runEnd = n;  // end of the run of equal bytes holding i
  for (int32_t i = n - 1; i >= 0; --i) {
    PushFront(literals, i + 1, literalKey);
    const int32_t j = SmallestUpTo(literals, i + kRleMaxLiterals);
    cost[at(i)] = 1 + cost[at(j)] + static_cast<uint32_t>(j - i);
    int32_t item = j - i;
    const auto pos = static_cast<size_t>(i);
    if (i + 1 < n && data[pos] != data[pos + 1]) run.count = 0, runEnd = i + 1;
    if (i + kRleMinRun <= runEnd) {
      PushFront(run, i + kRleMinRun, runKey);
      const int32_t k = SmallestUpTo(run, i + kRleMaxRun);
      if (2 + cost[at(k)] < cost[at(i)]) cost[at(i)] = 2 + cost[at(k)], item = i - k;
    }
    if (keepChoice) parse.choice[pos] = static_cast<int16_t>(item);
  }
  parse.bytes = cost[0];
  return parse;
}

size_t RleSize(const RleParse& parse) { return (4 + size_t{parse.bytes} + 3) / 4 * 4; }

std::vector<uint8_t> WriteRle(const RleParse& parse, std::span<const uint8_t> data) {
  const std::vector<int16_t>& choice = parse.choice;
  std::vector<uint8_t> out = StartStream(kTypeRle, data.size());
  out.reserve(RleSize(parse));
  for (size_t i = 0; i < data.size();) {
    const int16_t item = choice[i];
    if (item > 0) {
      out.push_back(static_cast<uint8_t>(item - 1));
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                 data.begin() + static_cast<std::ptrdiff_t>(i) + item);
      i += static_cast<size_t>(item);
    } else {
      out.push_back(static_cast<uint8_t>(0x80 | (-item - kRleMinRun)));
      out.push_back(data[i]);
      i += static_cast<size_t>(-item);
    }
  }
  PadToWord(out);
  return out;
}

// ---- Huffman.

struct HuffNode {
  uint64_t weight = 0;
  int32_t child[2] = {-1, -1};  // -1: a leaf
  int32_t symbol = 0;
};

struct HuffTree {
  std::vector<HuffNode> nodes;
  int32_t root = 0;
  int32_t leaves = 0;
};

std::vector<uint64_t> CountBytes(std::span<const uint8_t> data) {
  std::vector<uint64_t> counts(256, 0);
  for (const uint8_t byte : data) ++counts[byte];
  return counts;
}

// The counts of 4-bit symbols, both nibbles of every byte, from the bytes'.
std::vector<uint64_t> CountNibbles(const std::vector<uint64_t>& byteCounts) {
  std::vector<uint64_t> counts(16, 0);
  for (size_t byte = 0; byte < byteCounts.size(); ++byte) {
    counts[byte & 0x0F] += byteCounts[byte];
    counts[byte >> 4] += byteCounts[byte];
  }
  return counts;
}

// The Huffman tree of the symbols that occur; a tree needs two leaves, so
// unused symbols fill in when fewer occur.
HuffTree BuildHuffTree(const std::vector<uint64_t>& counts) {
  HuffTree tree;
  using Entry = std::pair<uint64_t, int32_t>;  // weight, node
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  int32_t filler = 2 - static_cast<int32_t>(std::count_if(counts.begin(), counts.end(),
                                                          [](uint64_t c) { return c > 0; }));
  for (size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] == 0 && filler-- <= 0) continue;
    HuffNode leaf;
    leaf.weight = counts[s];
    leaf.symbol = static_cast<int32_t>(s);
    queue.push({leaf.weight, static_cast<int32_t>(tree.nodes.size())});
    tree.nodes.push_back(leaf);
  }
  tree.leaves = static_cast<int32_t>(tree.nodes.size());
  while (queue.size() > 1) {
    HuffNode parent;
    for (int32_t& child : parent.child) child = queue.top().second, queue.pop();
    parent.weight = tree.nodes[static_cast<size_t>(parent.child[0])].weight +
                    tree.nodes[static_cast<size_t>(parent.child[1])].weight;
    queue.push({parent.weight, static_cast<int32_t>(tree.nodes.size())});
    tree.nodes.push_back(parent);
  }
  tree.root = queue.top().second;
  return tree;
}

// An inner node whose children are still to be placed, and its table index.
struct PendingNode {
  int32_t node;
  int32_t at;
};

// The last pair that may hold a node's children: 6 bits of offset.
int32_t DeadlineOf(const PendingNode& p) { return p.at / 2 + 64; }

// Whether every pending node but `skip` (plus skip's inner children, placed
// now in pair q) can still get its children in time, served first due first.
bool OthersInTime(const HuffTree& tree, const std::vector<PendingNode>& pending, size_t skip,
                  int32_t q) {
  std::vector<int32_t> deadlines;
  for (size_t k = 0; k < pending.size(); ++k)
    if (k != skip) deadlines.push_back(DeadlineOf(pending[k]));
  for (const int32_t child : tree.nodes[static_cast<size_t>(pending[skip].node)].child)
    if (tree.nodes[static_cast<size_t>(child)].child[0] >= 0) deadlines.push_back(q + 64);
  std::sort(deadlines.begin(), deadlines.end());
  for (size_t k = 0; k < deadlines.size(); ++k)
    if (deadlines[k] < q + 1 + static_cast<int32_t>(k)) return false;
  return true;
}

// Which pending node gets pair q: the newest (depth first keeps few nodes
// waiting) unless that would leave another too far from its children; then
// the one due first. -1 when one is already overdue.
int32_t ChoosePending(const HuffTree& tree, const std::vector<PendingNode>& pending, int32_t q) {
  const size_t newest = pending.size() - 1;
  if (DeadlineOf(pending[newest]) >= q && OthersInTime(tree, pending, newest, q))
    return static_cast<int32_t>(newest);
  size_t due = 0;
  for (size_t k = 1; k < pending.size(); ++k)
    if (DeadlineOf(pending[k]) < DeadlineOf(pending[due])) due = k;
  return DeadlineOf(pending[due]) >= q ? static_cast<int32_t>(due) : -1;
}

// The tree table from the size byte on (index 0; the root at index 1), pair k
// at indices 2k and 2k + 1, padded to a multiple of 4; empty when some node's
// children cannot be placed within 63 pairs of it.
std::vector<uint8_t> LayOutHuffTree(const HuffTree& tree) {
  std::vector<uint8_t> table(static_cast<size_t>(2 * tree.leaves + 2) / 4 * 4, 0);
  std::vector<PendingNode> pending = {{tree.root, 1}};
  for (int32_t q = 1; !pending.empty(); ++q) {
    const int32_t k = ChoosePending(tree, pending, q);
    if (k < 0) return {};
    const PendingNode parent = pending[static_cast<size_t>(k)];
    pending.erase(pending.begin() + k);
    uint8_t flags = 0;
    for (int32_t side = 0; side < 2; ++side) {
      const int32_t child = tree.nodes[static_cast<size_t>(parent.node)].child[side];
      const HuffNode& node = tree.nodes[static_cast<size_t>(child)];
      if (node.child[0] >= 0) {
        pending.push_back({child, 2 * q + side});
      } else {
        table[static_cast<size_t>(2 * q + side)] = static_cast<uint8_t>(node.symbol);
        flags |= side == 0 ? 0x80 : 0x40;
      }
    }
    table[static_cast<size_t>(parent.at)] = static_cast<uint8_t>(flags | (q - parent.at / 2 - 1));
  }
  table[0] = static_cast<uint8_t>(table.size() / 2 - 1);
  return table;
}

struct HuffCode {
  uint32_t bits = 0;
  int32_t length = 0;
};

// Each symbol's code (left 0, right 1); false when one is longer than 32 bits.
bool AssignCodes(const HuffTree& tree, std::vector<HuffCode>& codes) {
  std::vector<std::pair<int32_t, HuffCode>> stack = {{tree.root, {}}};
  while (!stack.empty()) {
    const auto [index, code] = stack.back();
    stack.pop_back();
    const HuffNode& node = tree.nodes[static_cast<size_t>(index)];
    if (node.child[0] < 0) {
      codes[static_cast<size_t>(node.symbol)] = code;
      continue;
    }
    if (code.length == 32) return false;
    for (uint32_t side = 0; side < 2; ++side)
      stack.push_back({node.child[side], {(code.bits << 1) | side, code.length + 1}});
  }
  return true;
}

// Bits into 32-bit little-endian words, each filled from bit 31 down. Codes
// gather in a 64-bit buffer, newest in the low bits, and leave it a whole word
// at a time into room the caller has sized.
struct BitWriter {
  uint8_t* next = nullptr;
  uint64_t pending = 0;  // the low `count` bits are still to be written
  int32_t count = 0;     // below 32 between codes
};

void PutCode(BitWriter& writer, HuffCode code) {
  // A code is at most 32 bits and fewer than 32 wait: the sum fits 64.
  writer.pending = (writer.pending << code.length) | code.bits;
  writer.count += code.length;
  if (writer.count < 32) return;
  writer.count -= 32;
  PutU32LE(writer.next, static_cast<uint32_t>(writer.pending >> writer.count));
  writer.next += 4;
}

void FlushBits(BitWriter& writer) {
  if (writer.count > 0) PutCode(writer, {0, 32 - writer.count});
}

// A tree that does not fit the table's offsets or a 32-bit code is built again
// from flatter counts, until it fits; an empty result if even equal counts fail.
std::vector<uint8_t> FittingHuffTable(std::vector<uint64_t> counts, std::vector<HuffCode>& codes) {
  for (;;) {
    const HuffTree tree = BuildHuffTree(counts);
    std::vector<uint8_t> table = LayOutHuffTree(tree);
    if (!table.empty() && AssignCodes(tree, codes)) return table;
    if (std::all_of(counts.begin(), counts.end(), [](uint64_t c) { return c <= 1; })) return {};
    for (uint64_t& c : counts) c = (c + 1) / 2;
  }
}

// What a Huffman stream is written from; the table empty when no tree fits.
struct HuffPlan {
  std::vector<uint8_t> table;
  std::vector<HuffCode> codes;
  uint64_t codeBits = 0;
};

HuffPlan PlanHuffman(const std::vector<uint64_t>& counts) {
  HuffPlan plan;
  plan.codes.resize(counts.size());
  plan.table = FittingHuffTable(counts, plan.codes);
  for (size_t symbol = 0; symbol < counts.size(); ++symbol)
    plan.codeBits += counts[symbol] * static_cast<uint64_t>(plan.codes[symbol].length);
  return plan;
}

// The stream's size: header, table and the codes in whole words; 0 when no
// tree fits.
size_t HuffmanSize(const HuffPlan& plan) {
  if (plan.table.empty()) return 0;
  return 4 + plan.table.size() + static_cast<size_t>((plan.codeBits + 31) / 32 * 4);
}

// The bits the codes of the bytes counted in `byteCounts` take.
uint64_t CodeBitsOf(const HuffPlan& plan, const std::vector<uint64_t>& byteCounts, int32_t bits) {
  uint64_t total = 0;
  for (size_t b = 0; b < byteCounts.size(); ++b) {
    const int32_t length =
        bits == 8 ? plan.codes[b].length : plan.codes[b & 0x0F].length + plan.codes[b >> 4].length;
    total += byteCounts[b] * static_cast<uint64_t>(length);
  }
  return total;
}

// The words at the ends of a part's codes, which the parts beside it may
// share: kept apart and ORed in once every part is written.
struct EdgeWords {
  size_t first = 0;  // word index
  std::array<uint8_t, 4> firstBits{};
  std::optional<size_t> last;
  std::array<uint8_t, 4> lastBits{};
};

// One part's codes from bit `start` of the code area `words`: the words
// between its ends stored, the ends handed back.
EdgeWords WriteHuffmanPart(const HuffPlan& plan, std::span<const uint8_t> part, int32_t bits,
                           uint64_t start, uint8_t* words) {
  EdgeWords edges;
  edges.first = static_cast<size_t>(start / 32);
  uint8_t* const firstEnd = edges.firstBits.data() + 4;
  uint8_t* const second = words + (edges.first + 1) * 4;
  BitWriter writer{edges.firstBits.data(), 0, static_cast<int32_t>(start % 32)};
  const auto put = [&](HuffCode code) {
    PutCode(writer, code);
    if (writer.next == firstEnd) writer.next = second;
  };
  for (const uint8_t byte : part) {
    if (bits == 8) {
      put(plan.codes[byte]);
    } else {
      put(plan.codes[byte & 0x0F]);
      put(plan.codes[byte >> 4]);
    }
  }
  if (writer.count > 0 && writer.next != edges.firstBits.data()) {
    edges.last = static_cast<size_t>(writer.next - words) / 4;
    writer.next = edges.lastBits.data();
  }
  FlushBits(writer);
  return edges;
}

// The stream, its codes written in parts side by side on up to `threads`:
// part p is the bytes from size * p / parts up to the next, and its codes
// take partBits[p] bits.
std::vector<uint8_t> WriteHuffman(const HuffPlan& plan, std::span<const uint8_t> data, int32_t bits,
                                  const std::vector<uint64_t>& partBits, int32_t threads) {
  if (plan.table.empty()) return {};
  std::vector<uint8_t> out = StartStream(bits == 8 ? kTypeHuff8 : kTypeHuff4, data.size());
  out.resize(HuffmanSize(plan));
  std::copy(plan.table.begin(), plan.table.end(), out.begin() + 4);
  uint8_t* const words = out.data() + 4 + plan.table.size();
  const size_t parts = partBits.size();
  std::vector<uint64_t> starts(parts, 0);
  for (size_t p = 1; p < parts; ++p) starts[p] = starts[p - 1] + partBits[p - 1];
  std::vector<EdgeWords> edges(parts);
  RunTasks(parts, threads, [&](size_t p) {
    const size_t begin = data.size() * p / parts;
    const size_t end = data.size() * (p + 1) / parts;
    edges[p] = WriteHuffmanPart(plan, data.subspan(begin, end - begin), bits, starts[p], words);
  });
  const auto orInto = [&](size_t word, const std::array<uint8_t, 4>& bitsOf) {
    for (size_t k = 0; k < 4; ++k) words[word * 4 + k] |= bitsOf[k];
  };
  for (size_t p = 0; p < parts; ++p) {
    if (partBits[p] == 0) continue;  // no word of its own, maybe none past the last
    orInto(edges[p].first, edges[p].firstBits);
    if (edges[p].last) orInto(*edges[p].last, edges[p].lastBits);
  }
  return out;
}

std::vector<uint8_t> WriteHuffmanWhole(const HuffPlan& plan, std::span<const uint8_t> data,
                                       int32_t bits) {
  return WriteHuffman(plan, data, bits, {plan.codeBits}, 1);
}

std::vector<uint8_t> EncodeIn(CompressionFormat format, std::span<const uint8_t> data,
                              int32_t threads) {
  switch (format) {
    case CompressionFormat::Lz77:
      return EncodeLz77(data, false, threads);
    case CompressionFormat::Lz77Vram:
      return EncodeLz77(data, true, threads);
    case CompressionFormat::Rle:
      return WriteRle(ChooseRleParse(data, true), data);
    case CompressionFormat::Huff4:
      return WriteHuffmanWhole(PlanHuffman(CountNibbles(CountBytes(data))), data, 4);
    default:
      return WriteHuffmanWhole(PlanHuffman(CountBytes(data)), data, 8);
  }
}

// Bytes in runs of kRleMinRun or more equal bytes, at [begin, end): only those
// can go into run items. Each byte is judged by its neighbours alone, so parts
// of the data are counted apart.
size_t RleRunBytesIn(std::span<const uint8_t> data, size_t begin, size_t end) {
  // same(k): bytes k and k + 1 are equal.
  const auto same = [&](size_t k) { return k + 1 < data.size() && data[k] == data[k + 1]; };
  bool twoBefore = begin >= 2 && same(begin - 2);
  bool before = begin >= 1 && same(begin - 1);
  bool here = same(begin);
  size_t inRuns = 0;
  for (size_t k = begin; k < end; ++k) {
    const bool after = same(k + 1);
    inRuns += static_cast<size_t>((twoBefore && before) || (before && here) || (here && after));
    twoBefore = before, before = here, here = after;
  }
  return inRuns;
}

// The bytes' counts at [begin, end), in four tables so that neighbouring
// equal bytes do not wait on one another's count.
void CountBytesIn(std::span<const uint8_t> data, size_t begin, size_t end,
                  std::vector<uint64_t>& counts) {
  std::array<std::array<uint32_t, 256>, 4> tables{};
  size_t k = begin;
  for (; k + 4 <= end; k += 4)
    for (size_t t = 0; t < 4; ++t) ++tables[t][data[k + t]];
  for (; k < end; ++k) ++tables[0][data[k]];
  for (const auto& table : tables)
    for (size_t b = 0; b < 256; ++b) counts[b] += table[b];
}

// What the candidates' sizes are judged from before any is encoded: the byte
// counts, and the bytes only literals can carry in LZ77 and in RLE.
struct AutoSurvey {
  std::vector<uint64_t> byteCounts = std::vector<uint64_t>(256, 0);
  std::vector<std::vector<uint64_t>> partCounts;  // byteCounts part by part
  size_t lz77Literal = 0;
  size_t rleLiteral = 0;
};

// The survey in parts of 64 KiB or more, side by side on up to `threads`.
AutoSurvey SurveyForAuto(std::span<const uint8_t> data, int32_t threads) {
  constexpr size_t kLeastPart = size_t{64} << 10;
  const size_t parts =
      std::clamp<size_t>(data.size() / kLeastPart, 1, static_cast<size_t>(std::max(1, threads)));
  std::vector<AutoSurvey> part(parts);
  RunTasks(parts, threads, [&](size_t p) {
    const size_t begin = data.size() * p / parts;
    const size_t end = data.size() * (p + 1) / parts;
    CountBytesIn(data, begin, end, part[p].byteCounts);
    part[p].lz77Literal = Lz77UncoverableIn(data, begin, end);
    part[p].rleLiteral = (end - begin) - RleRunBytesIn(data, begin, end);
  });
  AutoSurvey whole;
  for (const AutoSurvey& one : part) {
    whole.partCounts.push_back(one.byteCounts);
    for (size_t b = 0; b < 256; ++b) whole.byteCounts[b] += one.byteCounts[b];
    whole.lz77Literal += one.lz77Literal;
    whole.rleLiteral += one.rleLiteral;
  }
  return whole;
}

// The bits of each surveyed part's codes.
std::vector<uint64_t> PartBits(const HuffPlan& plan, const AutoSurvey& survey, int32_t bits) {
  std::vector<uint64_t> partBits;
  for (const std::vector<uint64_t>& counts : survey.partCounts)
    partBits.push_back(CodeBitsOf(plan, counts, bits));
  return partBits;
}

size_t PaddedStreamSize(size_t body) { return (4 + body + 3) / 4 * 4; }

// The smallest an LZ77 stream can be: a literal takes 9 bits with its flag, a
// reference 17 for at most 18 bytes, and `literal` bytes no reference covers.
size_t Lz77LeastSize(size_t size, size_t literal) {
  const size_t bits18 = 162 * literal + 17 * (size - literal);  // 18 times the bits
  return PaddedStreamSize((bits18 + 143) / 144);
}

// The smallest an RLE stream can be: every `literal` byte (out of runs) is
// stored, with a count byte for 128 of them at most, and a run item takes two
// bytes for 130 bytes at most.
size_t RleLeastSize(size_t size, size_t literal) {
  return PaddedStreamSize(literal + (literal + 127) / 128 + (2 * (size - literal) + 129) / 130);
}

// The four candidates, in the order that breaks ties. Huffman's sizes are
// known exactly from the code lengths and RLE's from its parse, so only the
// winner is written; LZ77 and RLE are not tried where their least size
// already loses to Huffman.
CompressionResult CompressAuto(std::span<const uint8_t> data, int32_t threads) {
  const AutoSurvey survey = SurveyForAuto(data, threads);
  const HuffPlan huff4 = PlanHuffman(CountNibbles(survey.byteCounts));
  const HuffPlan huff8 = PlanHuffman(survey.byteCounts);
  size_t huffSmallest = SIZE_MAX;
  for (const HuffPlan* plan : {&huff4, &huff8})
    if (!plan->table.empty()) huffSmallest = std::min(huffSmallest, HuffmanSize(*plan));
  const bool tryLz77 = Lz77LeastSize(data.size(), survey.lz77Literal) <= huffSmallest;
  const bool tryRle = RleLeastSize(data.size(), survey.rleLiteral) <= huffSmallest;
  RleParse rle;
  std::vector<uint8_t> lz77;
  if (tryLz77 && tryRle) {
    // LZ77, the longest, starts at once here; RLE's parse waits for a worker.
    RunTasks(2, threads, [&](size_t task) {
      if (task == 1) rle = ChooseRleParse(data, false);
      if (task == 0) lz77 = EncodeLz77(data, false, std::max(1, threads - 1));
    });
  } else if (tryLz77) {
    lz77 = EncodeLz77(data, false, threads);
  } else if (tryRle) {
    rle = ChooseRleParse(data, false);
  }
  const std::array<std::pair<CompressionFormat, size_t>, 4> sizes = {{
      {CompressionFormat::Lz77, tryLz77 ? lz77.size() : 0},
      {CompressionFormat::Rle, tryRle ? RleSize(rle) : 0},
      {CompressionFormat::Huff4, HuffmanSize(huff4)},
      {CompressionFormat::Huff8, HuffmanSize(huff8)},
  }};
  std::optional<std::pair<CompressionFormat, size_t>> best;
  for (const auto& candidate : sizes)
    if (candidate.second > 0 && (!best || candidate.second < best->second)) best = candidate;
  switch (best->first) {
    case CompressionFormat::Lz77:
      return Success(CompressionFormat::Lz77, std::move(lz77));
    case CompressionFormat::Rle:
      return Success(CompressionFormat::Rle, WriteRle(ChooseRleParse(data, true), data));
    case CompressionFormat::Huff4:
      return Success(CompressionFormat::Huff4,
                     WriteHuffman(huff4, data, 4, PartBits(huff4, survey, 4), threads));
    default:
      return Success(CompressionFormat::Huff8,
                     WriteHuffman(huff8, data, 8, PartBits(huff8, survey, 8), threads));
  }
}

// ---- Decoders. `size` is the header's; every read is checked first.

CompressionResult Failure() { return {}; }

std::vector<uint8_t> StartOutput(size_t size, size_t streamSize) {
  std::vector<uint8_t> out;
  out.reserve(std::min(size, streamSize * 8));
  return out;
}

CompressionResult DecodeLz77(std::span<const uint8_t> s, size_t size) {
  std::vector<uint8_t> out = StartOutput(size, s.size());
  size_t at = 4;
  while (out.size() < size) {
    if (at >= s.size()) return Failure();
    const uint8_t flags = s[at++];
    for (int32_t bit = 0; bit < 8 && out.size() < size; ++bit) {
      if ((flags & (0x80 >> bit)) == 0) {
        if (at >= s.size()) return Failure();
        out.push_back(s[at++]);
        continue;
      }
      if (at + 2 > s.size()) return Failure();
      const size_t length = static_cast<size_t>(s[at] >> 4) + kLzMinLength;
      const size_t distance = static_cast<size_t>(((s[at] & 0x0F) << 8) | s[at + 1]) + 1;
      at += 2;
      if (distance > out.size() || length > size - out.size()) return Failure();
      for (size_t k = 0; k < length; ++k) {
        const uint8_t byte = out[out.size() - distance];
        out.push_back(byte);
      }
    }
  }
  return Success(CompressionFormat::Lz77, std::move(out));
}

CompressionResult DecodeRle(std::span<const uint8_t> s, size_t size) {
  std::vector<uint8_t> out = StartOutput(size, s.size());
  size_t at = 4;
  while (out.size() < size) {
    if (at >= s.size()) return Failure();
    const uint8_t flag = s[at++];
    const bool isRun = (flag & 0x80) != 0;
    const size_t count = static_cast<size_t>(flag & 0x7F) + (isRun ? kRleMinRun : 1);
    const size_t stored = isRun ? 1 : count;
    if (count > size - out.size() || stored > s.size() - at) return Failure();
    if (isRun)
      out.insert(out.end(), count, s[at]);
    else
      out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(at),
                 s.begin() + static_cast<std::ptrdiff_t>(at + count));
    at += stored;
  }
  return Success(CompressionFormat::Rle, std::move(out));
}

// The Huffman bitstream, a word at a time; false once it runs out.
struct BitReader {
  std::span<const uint8_t> s;
  size_t at;
  uint32_t word = 0;
  int32_t left = 0;
};

bool ReadBit(BitReader& reader, uint32_t& bit) {
  if (reader.left == 0) {
    if (reader.s.size() - reader.at < 4) return false;
    reader.word = GetU32LE(reader.s.data() + reader.at);
    reader.at += 4, reader.left = 32;
  }
  bit = (reader.word >> --reader.left) & 1u;
  return true;
}

// One symbol: from the root (at 5) down to a leaf; -1 when the bits run out or
// a child lies outside the table. Children lie after their parent, so this ends.
int32_t ReadSymbol(BitReader& reader, size_t tableEnd) {
  size_t node = 5;
  for (;;) {
    uint32_t bit = 0;
    if (!ReadBit(reader, bit)) return -1;
    const uint8_t byte = reader.s[node];
    const size_t child = (node & ~size_t{1}) + static_cast<size_t>(byte & 0x3F) * 2 + 2 + bit;
    if (child >= tableEnd) return -1;
    node = child;
    if ((byte & (bit != 0 ? 0x40 : 0x80)) != 0) return reader.s[node];
  }
}

CompressionResult DecodeHuffman(std::span<const uint8_t> s, size_t size, int32_t bits) {
  if (s.size() < 5) return Failure();
  const size_t tableEnd = 4 + (static_cast<size_t>(s[4]) + 1) * 2;
  if (tableEnd > s.size()) return Failure();
  std::vector<uint8_t> out = StartOutput(size, s.size());
  BitReader reader{s, tableEnd};
  const size_t symbols = bits == 8 ? size : 2 * size;
  for (size_t k = 0; k < symbols; ++k) {
    const int32_t symbol = ReadSymbol(reader, tableEnd);
    if (symbol < 0 || symbol >= (1 << bits)) return Failure();
    if (bits == 8 || k % 2 == 0)
      out.push_back(static_cast<uint8_t>(symbol));
    else
      out.back() = static_cast<uint8_t>(out.back() | (symbol << 4));
  }
  return Success(bits == 8 ? CompressionFormat::Huff8 : CompressionFormat::Huff4, std::move(out));
}

constexpr std::array<std::pair<CompressionFormat, std::string_view>, 6> kNames = {{
    {CompressionFormat::Lz77, "lz77"},
    {CompressionFormat::Lz77Vram, "lz77-vram"},
    {CompressionFormat::Rle, "rle"},
    {CompressionFormat::Huff4, "huff4"},
    {CompressionFormat::Huff8, "huff8"},
    {CompressionFormat::Auto, "auto"},
}};

}  // namespace

CompressionResult CompressBytes(CompressionFormat format, std::span<const uint8_t> data,
                                int32_t threads) {
  if (data.size() > kMaxUncompressedSize) return {false, format, {}};
  if (format == CompressionFormat::Auto) return CompressAuto(data, threads);
  std::vector<uint8_t> bytes = EncodeIn(format, data, threads);
  return {!bytes.empty(), format, std::move(bytes)};
}

CompressionResult DecompressBytes(std::span<const uint8_t> stream) {
  const std::optional<CompressionFormat> format = DetectCompressedStream(stream);
  if (!format) return Failure();
  const size_t size = GetU32LE(stream.data()) >> 8;
  switch (*format) {
    case CompressionFormat::Lz77:
      return DecodeLz77(stream, size);
    case CompressionFormat::Rle:
      return DecodeRle(stream, size);
    case CompressionFormat::Huff4:
      return DecodeHuffman(stream, size, 4);
    default:
      return DecodeHuffman(stream, size, 8);
  }
}

std::optional<CompressionFormat> DetectCompressedStream(std::span<const uint8_t> stream) {
  if (stream.size() < 4) return std::nullopt;
  switch (stream[0]) {
    case kTypeLz77:
      return CompressionFormat::Lz77;
    case kTypeRle:
      return CompressionFormat::Rle;
    case kTypeHuff4:
      return CompressionFormat::Huff4;
    case kTypeHuff8:
      return CompressionFormat::Huff8;
    default:
      return std::nullopt;
  }
}

std::optional<CompressionFormat> ParseCompressionName(std::string_view name) {
  for (const auto& [format, text] : kNames)
    if (text == name) return format;
  return std::nullopt;
}

std::string_view GetCompressionName(CompressionFormat format) {
  for (const auto& [candidate, text] : kNames)
    if (candidate == format) return text;
  return "";
}
