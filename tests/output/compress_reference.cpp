/*
 * Decodes LZ77, RLE and Huffman streams strictly, builds LZ77 streams greedily, and computes least
 * possible payload sizes. ReferenceUnpack reads the type and size from the header and hands one
 * decoder a Cursor and an Unpacked to fill; a decoder returns false as soon as the stream breaks a
 * rule, and the partial output is then dropped. GreedyLz77 and the two size functions stand apart
 * from that path and work on plain data.
 */
#include "compress_reference.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// A cursor over the stream that refuses to run past its end.
struct Cursor {
  const std::vector<uint8_t>& s;
  // Reading starts behind the four header bytes, so the stream must already be known to hold them.
  size_t at = 4;
  bool Take(uint8_t& byte) {
    if (at >= s.size()) return false;
    byte = s[at++];
    return true;
  }
};

bool UnpackLz77(Cursor& in, size_t size, Unpacked& result) {
  std::vector<uint8_t>& out = result.bytes;
  while (out.size() < size) {
    uint8_t flags = 0;
    if (!in.Take(flags)) return false;
    // Flags are used from bit 7 down. The size test also ends a block early, so leftover flag bits
    // of the last block are ignored.
    for (int item = 0; item < 8 && out.size() < size; ++item, flags <<= 1) {
      uint8_t first = 0;
      if (!in.Take(first)) return false;
      if ((flags & 0x80) == 0) {
        out.push_back(first);
        continue;
      }
      uint8_t second = 0;
      if (!in.Take(second)) return false;
      const int32_t count = (first >> 4) + 3;
      // Twelve bits hold distance - 1, giving 1 to 4096: the pair 0x10 0x01 means 4 bytes from 2
      // back.
      const int32_t distance = ((first & 0x0F) * 256 + second) + 1;
      if (static_cast<size_t>(distance) > out.size()) return false;
      if (out.size() + static_cast<size_t>(count) > size) return false;
      result.distances.push_back(distance);
      // Copying byte by byte lets a reference overlap its own output: at distance 1 the last byte
      // is repeated count times.
      for (int32_t k = 0; k < count; ++k) out.push_back(out[out.size() - distance]);
    }
  }
  return true;
}

bool UnpackRle(Cursor& in, size_t size, Unpacked& result) {
  std::vector<uint8_t>& out = result.bytes;
  while (out.size() < size) {
    uint8_t flag = 0;
    uint8_t value = 0;
    if (!in.Take(flag)) return false;
    if (flag >= 0x80) {
      if (!in.Take(value)) return false;
      // Runs are 3 to 130 bytes long: flag 0x82 gives 2 + 3 = 5.
      for (int k = 0; k < (flag - 0x80) + 3; ++k) out.push_back(value);
    } else {
      for (int k = 0; k <= flag; ++k) {
        if (!in.Take(value)) return false;
        out.push_back(value);
      }
    }
    // An item may overshoot while it is appended, so the excess is caught here: a run of 3 fails
    // when size is 2.
    if (out.size() > size) return false;
  }
  return true;
}

// The code of every leaf, found by walking the table from the root: the node
// byte at address a sends bit 0 to (a & ~1) + 2 * offset + 2 and bit 1 just
// after it; bits 7 and 6 say those are leaves.
using CodeBook = std::map<std::pair<int, uint64_t>, uint8_t>;  // (length, bits) -> symbol

// Depth-first walk that carries the path so far in bits. Children always lie after their node, so
// it ends; the length limit keeps every code within 64 bits.
bool CollectCodes(const std::vector<uint8_t>& s, size_t tableEnd, size_t address, int length,
                  uint64_t bits, CodeBook& book) {
  if (length > 60) return false;
  const uint8_t node = s[address];
  const size_t zero = (address & ~size_t{1}) + 2 * (node & 0x3F) + 2;
  for (int bit = 0; bit < 2; ++bit) {
    const size_t child = zero + static_cast<size_t>(bit);
    if (child >= tableEnd) return false;
    const bool leaf = (node & (bit == 0 ? 0x80 : 0x40)) != 0;
    const uint64_t code = bits * 2 + static_cast<uint64_t>(bit);
    if (leaf)
      book[{length + 1, code}] = s[child];
    else if (!CollectCodes(s, tableEnd, child, length + 1, code, book))
      return false;
  }
  return true;
}

bool UnpackHuffman(Cursor& in, size_t size, int symbolBits, Unpacked& result) {
  uint8_t sizeByte = 0;
  if (!in.Take(sizeByte)) return false;
  // The size byte counts pairs of bytes less one and is itself part of the table: 3 gives 4 + 2 *
  // 4 = 12. The result is at least 6, so once it fits the stream, the root at 5 can be read.
  const size_t tableEnd = 4 + 2 * (sizeByte + size_t{1});
  CodeBook book;
  if (tableEnd > in.s.size() || !CollectCodes(in.s, tableEnd, 5, 0, 0, book)) return false;
  in.at = tableEnd;
  const size_t symbols = symbolBits == 8 ? size : 2 * size;
  std::vector<uint8_t> decoded;
  std::pair<int, uint64_t> code{0, 0};
  uint32_t word = 0;
  // left counts the unread bits of word. A word is loaded only when another symbol is still
  // needed, so an empty result reads none.
  for (int left = 0; decoded.size() < symbols; --left) {
    if (left == 0) {
      uint8_t b[4];
      for (uint8_t& x : b)
        if (!in.Take(x)) return false;
      word = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
      left = 32;
    }
    code = {code.first + 1, code.second * 2 + ((word >> (left - 1)) & 1)};
    // The length is part of the key because codes 0 and 00 have equal bits.
    const auto found = book.find(code);
    if (found == book.end()) continue;
    if (found->second >= (1 << symbolBits)) return false;
    decoded.push_back(found->second);
    code = {0, 0};
  }
  // For 4-bit symbols the low nibble comes first: 1 then 2 makes 0x21.
  for (size_t k = 0; k < size; ++k)
    result.bytes.push_back(symbolBits == 8
                               ? decoded[k]
                               : static_cast<uint8_t>(decoded[2 * k] | (decoded[2 * k + 1] << 4)));
  return true;
}

}  // namespace

std::optional<Unpacked> ReferenceUnpack(const std::vector<uint8_t>& stream) {
  if (stream.size() < 4) return std::nullopt;
  const size_t size = stream[1] | (stream[2] << 8) | (stream[3] << 16);
  Cursor in{stream};
  Unpacked result;
  bool ok = false;
  // An unknown type byte matches no branch and leaves ok false.
  if (stream[0] == 0x10) ok = UnpackLz77(in, size, result);
  if (stream[0] == 0x30) ok = UnpackRle(in, size, result);
  if (stream[0] == 0x24) ok = UnpackHuffman(in, size, 4, result);
  if (stream[0] == 0x28) ok = UnpackHuffman(in, size, 8, result);
  if (!ok) return std::nullopt;
  result.end = in.at;
  return result;
}

std::vector<uint8_t> GreedyLz77(const std::vector<uint8_t>& data, int32_t minDistance) {
  const auto n = static_cast<int32_t>(data.size());
  // Chains of earlier positions by a hash of their first three bytes.
  std::vector<int32_t> newest(1 << 16, -1);
  std::vector<int32_t> older(data.size(), -1);
  auto key = [&](int32_t p) {
    return ((data[p] * 251 + data[p + 1]) * 241 + data[p + 2]) & 0xFFFF;
  };
  // Positions with fewer than three bytes left are not chained, since key would read past the end.
  auto insert = [&](int32_t p) {
    if (p + 3 > n) return;
    older[p] = newest[key(p)];
    newest[key(p)] = p;
  };
  std::vector<uint8_t> out = {0x10, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(n >> 16)};
  size_t flagAt = 0;
  for (int32_t i = 0, items = 0; i < n; ++items) {
    // The flag byte is reserved before its eight items and filled in later through its index,
    // which stays valid when out reallocates.
    if (items % 8 == 0) flagAt = out.size(), out.push_back(0);
    int32_t bestLength = 0;
    int32_t bestDistance = 0;
    // The chain runs from newest to oldest, so distances only grow and the first one beyond 4096
    // ends the search. Hash collisions do no harm, as the bytes themselves are compared.
    for (int32_t c = i + 3 <= n ? newest[key(i)] : -1; c >= 0 && i - c <= 4096 && bestLength < 18;
         c = older[c]) {
      if (i - c < minDistance) continue;
      int32_t length = 0;
      while (length < 18 && i + length < n && data[c + length] == data[i + length]) ++length;
      if (length > bestLength) bestLength = length, bestDistance = i - c;
    }
    if (bestLength < 3) {
      out.push_back(data[i]);
      insert(i++);
      continue;
    }
    out[flagAt] |= static_cast<uint8_t>(0x80 >> (items % 8));
    out.push_back(static_cast<uint8_t>(((bestLength - 3) << 4) | ((bestDistance - 1) >> 8)));
    out.push_back(static_cast<uint8_t>(bestDistance - 1));
    // Every position covered by the match is chained too, so later matches can start inside it.
    for (int32_t k = 0; k < bestLength; ++k) insert(i++);
  }
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

// Works from the end backwards, so the best cost of each shorter tail is known when needed.
// minDistance must be at least 1, or a byte would match itself.
size_t OptimalLz77Bytes(const std::vector<uint8_t>& data, int32_t minDistance) {
  const size_t n = data.size();
  std::vector<size_t> bits(n + 1, 0);  // fewest bits for data[i..]: items of 9 and 17 bits
  for (size_t i = n; i-- > 0;) {
    bits[i] = 9 + bits[i + 1];
    for (size_t d = static_cast<size_t>(minDistance); d <= std::min<size_t>(i, 4096); ++d)
      for (size_t length = 1; length <= 18 && i + length <= n; ++length) {
        if (data[i + length - 1] != data[i + length - 1 - d]) break;
        if (length >= 3) bits[i] = std::min(bits[i], 17 + bits[i + length]);
      }
  }
  // Rounding up pays for a partly used flag byte: six equal bytes at distance 1 cost 9 + 17 = 26
  // bits, so 4 bytes.
  return (bits[0] + 7) / 8;
}

size_t OptimalRleBytes(const std::vector<uint8_t>& data) {
  const size_t n = data.size();
  std::vector<size_t> bytes(n + 1, 0);
  for (size_t i = n; i-- > 0;) {
    // The one-byte literal below always replaces this, so no later sum starts from SIZE_MAX.
    bytes[i] = SIZE_MAX;
    for (size_t count = 1; count <= 128 && i + count <= n; ++count)
      bytes[i] = std::min(bytes[i], 1 + count + bytes[i + count]);
    // A run stops growing at the first byte that differs from data[i]. Five 7s, then 1 and 2, cost
    // 2 + 3 = 5 bytes.
    for (size_t count = 1; count <= 130 && i + count <= n && data[i + count - 1] == data[i];
         ++count)
      if (count >= 3) bytes[i] = std::min(bytes[i], 2 + bytes[i + count]);
  }
  return bytes[0];
}
