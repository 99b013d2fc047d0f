#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "compress_reference.h"
#include "output/compress.h"

namespace {

using Bytes = std::vector<uint8_t>;
using F = CompressionFormat;

const F kEncodings[] = {F::Lz77, F::Lz77Vram, F::Rle, F::Huff4, F::Huff8, F::Auto};

// splitmix64, so every machine tests the same bytes.
struct Random {
  uint64_t state;
  uint32_t Below(uint32_t n) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<uint32_t>((z ^ (z >> 31)) % n);
  }
};

Bytes RandomBytes(size_t size, uint32_t alphabet, uint64_t seed) {
  Random random{seed};
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Below(alphabet));
  return bytes;
}

Bytes Filled(size_t size, uint8_t value) { return Bytes(size, value); }

Bytes Counting(size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Symbol counts that grow like Fibonacci numbers: the deepest Huffman tree.
Bytes FibonacciCounts(int symbols) {
  Bytes bytes;
  uint32_t a = 1, b = 1;
  for (int s = 0; s < symbols; ++s) {
    bytes.insert(bytes.end(), a, static_cast<uint8_t>(s));
    a = std::exchange(b, std::min<uint32_t>(a + b, 200000));
  }
  return bytes;
}

struct NamedData {
  std::string name;
  Bytes bytes;
};

// The inputs every format must carry through unchanged.
std::vector<NamedData> RoundTripInputs() {
  std::vector<NamedData> inputs;
  for (size_t size = 0; size <= 4; ++size)
    inputs.push_back({"random size " + std::to_string(size), RandomBytes(size, 256, size)});
  inputs.push_back({"all equal", Filled(70000, 0x5A)});
  inputs.push_back({"all zero, odd size", Filled(4099, 0)});
  inputs.push_back({"incompressible", RandomBytes(20000, 256, 7)});
  inputs.push_back({"nine distinct (one past a flag block)", Counting(9)});
  inputs.push_back({"17 equal (one past 8 items)", Filled(17, 3)});
  for (const size_t gap : {4094, 4095, 4096, 4097}) {  // a repeat at the window's edge
    const Bytes head = RandomBytes(18, 256, 11);
    inputs.push_back({"repeat after " + std::to_string(gap),
                      Concat({head, RandomBytes(gap - 18, 256, 12), head})});
  }
  for (const size_t run : {127, 128, 129, 130, 131, 132, 260, 261})
    inputs.push_back({"run " + std::to_string(run), Concat({Counting(5), Filled(run, 9)})});
  for (const size_t literals : {128, 129, 257})
    inputs.push_back({"literals " + std::to_string(literals), Counting(literals)});
  inputs.push_back({"repetitive", Concat({Counting(40), Counting(40), Filled(300, 1),
                                          RandomBytes(2000, 3, 5), Counting(200)})});
  inputs.push_back({"nibbles", RandomBytes(9000, 16, 8)});
  inputs.push_back({"256 symbols, equal counts", RandomBytes(30000, 256, 9)});
  inputs.push_back({"deep code tree", FibonacciCounts(26)});
  return inputs;
}

TEST(CompressBytes, EveryFormatRoundTripsThroughBothDecoders) {
  for (const NamedData& input : RoundTripInputs())
    for (const F format : kEncodings) {
      SCOPED_TRACE(input.name + " / " + std::string(GetCompressionName(format)));
      const CompressionResult packed = CompressBytes(format, input.bytes);
      ASSERT_TRUE(packed.ok);
      EXPECT_EQ(packed.bytes.size() % 4, 0u);
      const std::optional<Unpacked> reference = ReferenceUnpack(packed.bytes);
      ASSERT_TRUE(reference.has_value());
      EXPECT_EQ(reference->bytes, input.bytes);
      EXPECT_GT(reference->end + 4, packed.bytes.size()) << "more than padding after the end";
      const CompressionResult unpacked = DecompressBytes(packed.bytes);
      ASSERT_TRUE(unpacked.ok);
      EXPECT_EQ(unpacked.bytes, input.bytes);
    }
}

// Expected streams derived by hand from the format description.
struct Worked {
  const char* name;
  F format;
  Bytes data;
  Bytes stream;
};

std::vector<Worked> WorkedStreams() {
  return {
      // Header: type, then the size in three bytes, little-endian.
      {"lz77 empty", F::Lz77, {}, {0x10, 0, 0, 0}},
      // 'A', then 5 bytes from 1 back (flags 01......: 0x40; length-3 = 2,
      // distance-1 = 0: 0x20 0x00); 9 + 17 bits beat six literals.
      {"lz77 run", F::Lz77, Filled(6, 'A'), {0x10, 6, 0, 0, 0x40, 'A', 0x20, 0x00}},
      // No distance 1: two literals, then 4 bytes from 2 back (flags 001.....;
      // length-3 = 1, distance-1 = 1: 0x10 0x01), padded to 12.
      {"lz77-vram run",
       F::Lz77Vram,
       Filled(6, 'A'),
       {0x10, 6, 0, 0, 0x20, 'A', 'A', 0x10, 0x01, 0, 0, 0}},
      // Nine literals: a full block of eight, then a second flag byte.
      {"lz77 nine literals",
       F::Lz77,
       Counting(9),
       {0x10, 9, 0, 0, 0x00, 0, 1, 2, 3, 4, 5, 6, 7, 0x00, 8, 0}},
      {"rle empty", F::Rle, {}, {0x30, 0, 0, 0}},
      // Five 7s: run flag 0x80 | (5 - 3); then two literals: flag 2 - 1.
      {"rle run and literals",
       F::Rle,
       Concat({Filled(5, 7), {1, 2}}),
       {0x30, 7, 0, 0, 0x82, 7, 0x01, 1, 2, 0, 0, 0}},
      // 130, the longest run: 0x80 | 127.
      {"rle longest run", F::Rle, Filled(130, 0xAA), {0x30, 130, 0, 0, 0xFF, 0xAA, 0, 0}},
      // Huffman: the lighter subtree on the 0 side (ties: the lower symbol or
      // the older node). Root byte at 5, offset 0: children at 6 and 7.
      // "AAB": B = 0, A = 1; root 0xC0 (both children leaves); table of 4
      // bytes (size byte 4 / 2 - 1 = 1); bits 1 1 0 from bit 31: 0xC0000000.
      {"huff8 two symbols",
       F::Huff8,
       {'A', 'A', 'B'},
       {0x28, 3, 0, 0, 0x01, 0xC0, 'B', 'A', 0x00, 0x00, 0x00, 0xC0}},
      // "ABCC": C = 0; {A, B} inner at 7, its children at (7 & ~1) + 2 = 8, 9:
      // A = 10, B = 11. Root 0x80 (only the 0 side a leaf), node 7 0xC0; the
      // table padded to 8 bytes (size byte 3); bits 10 11 0 0: 0xB0000000.
      {"huff8 three symbols",
       F::Huff8,
       {'A', 'B', 'C', 'C'},
       {0x28, 4, 0, 0, 0x03, 0x80, 'C', 0xC0, 'A', 'B', 0, 0, 0x00, 0x00, 0x00, 0xB0}},
      // 0x21: low nibble 1 first, then 2; 1 = 0, 2 = 1: bits 0 1, 0x40000000.
      {"huff4 one byte",
       F::Huff4,
       {0x21},
       {0x24, 1, 0, 0, 0x01, 0xC0, 1, 2, 0x00, 0x00, 0x00, 0x40}},
      // No data: a tree still needs two leaves, symbols 0 and 1; no words.
      {"huff8 empty", F::Huff8, {}, {0x28, 0, 0, 0, 0x01, 0xC0, 0, 1}},
      // One distinct symbol: 0 joins it unused; 5 = 1, bits 1 1.
      {"huff8 one symbol",
       F::Huff8,
       {5, 5},
       {0x28, 2, 0, 0, 0x01, 0xC0, 0, 5, 0x00, 0x00, 0x00, 0xC0}},
  };
}

TEST(CompressBytes, WorkedStreams) {
  for (const Worked& worked : WorkedStreams()) {
    SCOPED_TRACE(worked.name);
    const CompressionResult packed = CompressBytes(worked.format, worked.data);
    ASSERT_TRUE(packed.ok);
    EXPECT_EQ(packed.bytes, worked.stream);
    const CompressionResult unpacked = DecompressBytes(worked.stream);
    ASSERT_TRUE(unpacked.ok);
    EXPECT_EQ(unpacked.bytes, worked.data);
  }
}

TEST(CompressBytes, Lz77FarLongReference) {
  // 256 distinct bytes, then the first 18 again: 32 blocks of eight literals,
  // then one reference of length 18 (0xF.) from 256 back (distance-1 0x0FF).
  const Bytes data = Concat({Counting(256), Counting(18)});
  Bytes expected = {0x10, 0x12, 0x01, 0x00};  // size 274
  for (int block = 0; block < 32; ++block) {
    expected.push_back(0x00);
    for (int k = 0; k < 8; ++k) expected.push_back(static_cast<uint8_t>(block * 8 + k));
  }
  expected.insert(expected.end(), {0x80, 0xF0, 0xFF, 0x00});  // one byte of padding
  EXPECT_EQ(CompressBytes(F::Lz77, data).bytes, expected);
}

TEST(CompressBytes, Lz77IsOptimal) {
  // Small alphabets give many overlapping matches, where greedy choices lose.
  for (uint64_t seed = 1; seed <= 24; ++seed)
    for (const F format : {F::Lz77, F::Lz77Vram}) {
      const Bytes data = RandomBytes(100 + 20 * seed, 2 + seed % 4, seed);
      SCOPED_TRACE(std::to_string(seed) + " " + std::string(GetCompressionName(format)));
      const std::optional<Unpacked> unpacked = ReferenceUnpack(CompressBytes(format, data).bytes);
      ASSERT_TRUE(unpacked.has_value());
      EXPECT_EQ(unpacked->end - 4, OptimalLz77Bytes(data, format == F::Lz77 ? 1 : 2));
    }
}

TEST(CompressBytes, Lz77NeverLongerThanGreedy) {
  for (const NamedData& input : RoundTripInputs()) {
    SCOPED_TRACE(input.name);
    EXPECT_LE(CompressBytes(F::Lz77, input.bytes).bytes.size(), GreedyLz77(input.bytes, 1).size());
    EXPECT_LE(CompressBytes(F::Lz77Vram, input.bytes).bytes.size(),
              GreedyLz77(input.bytes, 2).size());
  }
}

TEST(CompressBytes, Lz77VramNeverRefersOneBack) {
  for (const NamedData& input : RoundTripInputs()) {
    SCOPED_TRACE(input.name);
    const std::optional<Unpacked> unpacked =
        ReferenceUnpack(CompressBytes(F::Lz77Vram, input.bytes).bytes);
    ASSERT_TRUE(unpacked.has_value());
    for (const int32_t distance : unpacked->distances) ASSERT_GE(distance, 2);
  }
  // Plain LZ77 does use distance 1 where it pays, so the check above can fail.
  const std::optional<Unpacked> plain =
      ReferenceUnpack(CompressBytes(F::Lz77, Filled(50, 1)).bytes);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->distances.front(), 1);
}

TEST(CompressBytes, RleIsOptimal) {
  for (uint64_t seed = 1; seed <= 16; ++seed) {
    // Runs of every length around the limits, between literals.
    Random random{seed};
    Bytes data;
    while (data.size() < 1500) {
      const auto length = static_cast<size_t>(random.Below(seed % 2 ? 6 : 300));
      data.insert(data.end(), length, static_cast<uint8_t>(random.Below(3)));
    }
    SCOPED_TRACE(seed);
    const std::optional<Unpacked> unpacked = ReferenceUnpack(CompressBytes(F::Rle, data).bytes);
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(unpacked->end - 4, OptimalRleBytes(data));
  }
}

TEST(CompressBytes, AutoTakesTheSmallestAndSaysWhich) {
  Bytes twoNibbles = RandomBytes(5000, 4, 4);  // nibbles 0 and 1 only
  for (uint8_t& b : twoNibbles) b = static_cast<uint8_t>((b & 1) | ((b & 2) << 3));
  const std::vector<std::pair<NamedData, F>> cases = {
      {{"long runs", Filled(5000, 0)}, F::Rle},
      {{"a repeat", Concat({RandomBytes(500, 256, 5), RandomBytes(500, 256, 5)})}, F::Lz77},
      {{"two nibble values", twoNibbles}, F::Huff4},
      {{"sixteen byte values", RandomBytes(5000, 16, 3)}, F::Huff8},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input.name);
    const CompressionResult chosen = CompressBytes(F::Auto, input.bytes);
    ASSERT_TRUE(chosen.ok);
    EXPECT_EQ(chosen.format, expected);
    EXPECT_EQ(chosen.bytes, CompressBytes(chosen.format, input.bytes).bytes);
    for (const F format : {F::Lz77, F::Lz77Vram, F::Rle, F::Huff4, F::Huff8})
      EXPECT_LE(chosen.bytes.size(), CompressBytes(format, input.bytes).bytes.size());
  }
}

// Auto may leave out a candidate only when it cannot win: on data where LZ77
// or RLE wins by little or loses by little, auto's stream is still the
// smallest of the four, the first of them on a tie.
TEST(CompressBytes, AutoLeavesOutOnlyCandidatesThatLose) {
  std::vector<NamedData> inputs = RoundTripInputs();
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    Random random{seed};
    // Noise with short repeats from far back, every `gap` bytes.
    Bytes repeats = RandomBytes(6000, 256, seed);
    const size_t gap = 12 + 6 * seed;
    for (size_t at = 4200; at + 18 < repeats.size(); at += gap) {
      const size_t from = at - 1 - random.Below(4096);
      std::copy_n(repeats.begin() + static_cast<std::ptrdiff_t>(from), 3 + random.Below(16),
                  repeats.begin() + static_cast<std::ptrdiff_t>(at));
    }
    inputs.push_back({"repeats every " + std::to_string(gap), repeats});
    // Noise with short runs of equal bytes, one in `every` bytes.
    Bytes runs = RandomBytes(6000, 256, seed + 100);
    const size_t every = 40 + 40 * seed;
    for (size_t at = 0; at + 6 < runs.size(); at += every)
      std::fill_n(runs.begin() + static_cast<std::ptrdiff_t>(at), 3 + random.Below(4), runs[at]);
    inputs.push_back({"runs every " + std::to_string(every), runs});
  }
  for (const NamedData& input : inputs) {
    SCOPED_TRACE(input.name);
    const CompressionResult chosen = CompressBytes(F::Auto, input.bytes, 3);
    std::optional<std::pair<F, size_t>> best;
    for (const F format : {F::Lz77, F::Rle, F::Huff4, F::Huff8}) {
      const size_t size = CompressBytes(format, input.bytes).bytes.size();
      if (size > 0 && (!best || size < best->second)) best = {format, size};
    }
    ASSERT_TRUE(chosen.ok);
    EXPECT_EQ(chosen.format, best->first);
    EXPECT_EQ(chosen.bytes.size(), best->second);
  }
}

TEST(CompressBytes, AutoBreaksTiesInAFixedOrder) {
  // Empty: LZ77 and RLE both a bare header. Four distinct bytes: LZ77 a flag
  // byte and four literals, RLE a count byte and four literals, 12 bytes each
  // padded (Huffman 16 and 20).
  const std::vector<std::pair<Bytes, Bytes>> cases = {
      {{}, {0x10, 0x00, 0x00, 0x00}},
      {{1, 2, 3, 4}, {0x10, 0x04, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00}},
  };
  for (const auto& [input, expected] : cases) {
    const CompressionResult chosen = CompressBytes(F::Auto, input);
    EXPECT_EQ(chosen.format, F::Lz77);
    EXPECT_EQ(chosen.bytes, expected);
    EXPECT_EQ(CompressBytes(F::Rle, input).bytes.size(), expected.size());
  }
}

TEST(CompressBytes, TheSameBytesOnAnyNumberOfThreads) {
  std::vector<NamedData> inputs = RoundTripInputs();
  inputs.push_back({"long, few values", RandomBytes(300000, 3, 13)});
  inputs.push_back({"long, zeros", Filled(200000, 0)});
  // Huffman winners, their codes written in parts that end inside a word.
  inputs.push_back({"long, any byte", RandomBytes(300001, 256, 14)});
  Bytes skewed = RandomBytes(300003, 255, 15);
  for (uint8_t& b : skewed) b = static_cast<uint8_t>((b % 5) | ((b % 3) << 4));
  inputs.push_back({"long, skewed nibbles", skewed});
  for (const NamedData& input : inputs)
    for (const F format : kEncodings) {
      SCOPED_TRACE(input.name + " / " + std::string(GetCompressionName(format)));
      const CompressionResult one = CompressBytes(format, input.bytes, 1);
      const CompressionResult many = CompressBytes(format, input.bytes, 6);
      EXPECT_EQ(many.format, one.format);
      EXPECT_EQ(many.bytes, one.bytes);
      // Auto writes its winner as that format alone does.
      if (format == F::Auto) {
        EXPECT_EQ(many.bytes, CompressBytes(many.format, input.bytes).bytes);
      }
    }
}

TEST(CompressBytes, DataTooLongForTheHeaderFails) {
  const Bytes longest(kMaxUncompressedSize, 0);
  EXPECT_TRUE(CompressBytes(F::Rle, longest).ok);
  const Bytes tooLong(kMaxUncompressedSize + 1, 0);
  for (const F format : kEncodings) {
    SCOPED_TRACE(std::string(GetCompressionName(format)));
    const CompressionResult packed = CompressBytes(format, tooLong);
    EXPECT_FALSE(packed.ok);
    EXPECT_TRUE(packed.bytes.empty());
  }
}

TEST(DecompressBytes, RejectsMalformedStreams) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"shorter than a header", {0x10, 0, 0}},
      {"unknown type", {0x20, 1, 0, 0, 0}},
      {"type with reserved bits", {0x11, 0, 0, 0}},
      {"lz77 without a flag byte", {0x10, 1, 0, 0}},
      {"lz77 literal missing", {0x10, 2, 0, 0, 0x00, 'A'}},
      {"lz77 reference cut in half", {0x10, 4, 0, 0, 0x40, 'A', 0x00}},
      {"lz77 reference before the start", {0x10, 4, 0, 0, 0x40, 'A', 0x00, 0x01}},
      {"lz77 reference past the size", {0x10, 4, 0, 0, 0x40, 'A', 0x10, 0x00}},
      {"lz77 huge size, little data", {0x10, 0xFF, 0xFF, 0xFF, 0x00, 'A', 'B'}},
      {"rle run past the size", {0x30, 2, 0, 0, 0x80, 'A'}},
      {"rle run byte missing", {0x30, 3, 0, 0, 0x80}},
      {"rle literals cut short", {0x30, 3, 0, 0, 0x02, 'A', 'B'}},
      {"rle literals past the size", {0x30, 1, 0, 0, 0x01, 'A', 'B'}},
      {"huffman table past the end", {0x28, 1, 0, 0, 0x05, 0xC0, 'A', 'B'}},
      {"huffman without a size byte", {0x28, 1, 0, 0}},
      {"huffman bitstream missing", {0x28, 1, 0, 0, 0x01, 0xC0, 'A', 'B'}},
      {"huffman bitstream cut short", {0x28, 33, 0, 0, 0x01, 0xC0, 'A', 'B', 0, 0, 0, 0}},
      {"huffman child outside the table", {0x28, 1, 0, 0, 0x01, 0x3F, 'A', 'B', 0, 0, 0, 0}},
      {"huff4 leaf above 15", {0x24, 1, 0, 0, 0x01, 0xC0, 0x11, 0x12, 0, 0, 0, 0}},
  };
  for (const auto& [name, stream] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DecompressBytes(stream).ok);
    EXPECT_FALSE(ReferenceUnpack(stream).has_value()) << "the case itself is not malformed";
  }
}

TEST(DecompressBytes, ReportsTheFormatAndIgnoresPadding) {
  const Bytes stream = {0x30, 3, 0, 0, 0x80, 'Z', 0, 0, 0, 0, 0, 0};
  const CompressionResult unpacked = DecompressBytes(stream);
  ASSERT_TRUE(unpacked.ok);
  EXPECT_EQ(unpacked.format, F::Rle);
  EXPECT_EQ(unpacked.bytes, Filled(3, 'Z'));
  EXPECT_EQ(DecompressBytes(Bytes{0x10, 0, 0, 0}).format, F::Lz77);
  EXPECT_EQ(DecompressBytes(Bytes{0x24, 0, 0, 0, 1, 0xC0, 0, 1}).format, F::Huff4);
}

TEST(DetectCompressedStream, NamesTheHeaderType) {
  EXPECT_EQ(DetectCompressedStream(Bytes{0x10, 0, 0, 0}), F::Lz77);
  EXPECT_EQ(DetectCompressedStream(Bytes{0x30, 9, 9, 9}), F::Rle);
  EXPECT_EQ(DetectCompressedStream(Bytes{0x24, 0, 0, 0}), F::Huff4);
  EXPECT_EQ(DetectCompressedStream(Bytes{0x28, 0, 0, 0}), F::Huff8);
  EXPECT_EQ(DetectCompressedStream(Bytes{0x28, 0, 0}), std::nullopt);
  EXPECT_EQ(DetectCompressedStream(Bytes{0x00, 0, 0, 0}), std::nullopt);
}

TEST(CompressionNames, ReadAndWrittenBothWays) {
  for (const F format : kEncodings)
    EXPECT_EQ(ParseCompressionName(GetCompressionName(format)), format);
  EXPECT_EQ(ParseCompressionName("lz77-vram"), F::Lz77Vram);
  EXPECT_EQ(ParseCompressionName("huff4"), F::Huff4);
  for (const char* wrong : {"", "LZ77", "lz", "huff", "lz77vram", "auto "})
    EXPECT_EQ(ParseCompressionName(wrong), std::nullopt) << wrong;
}

}  // namespace
