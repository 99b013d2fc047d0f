// The test code's own view of the firmware's compressed streams, written from
// the format description and not from the encoder: decoders that keep what a
// test wants to look at, a plain greedy LZ77 encoder, and brute-force optimum
// sizes for small inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct Unpacked {
  std::vector<uint8_t> bytes;
  size_t end = 0;                  // stream bytes read, header included, padding not
  std::vector<int32_t> distances;  // LZ77: every reference's distance, in order
};

// Any of the four stream types; nullopt for anything not exactly as described.
std::optional<Unpacked> ReferenceUnpack(const std::vector<uint8_t>& stream);

// LZ77 taking the longest match (distance minDistance..4096) at every step.
std::vector<uint8_t> GreedyLz77(const std::vector<uint8_t>& data, int32_t minDistance);

// The fewest bytes (flag bytes included, header and padding not) any LZ77 or
// RLE stream of `data` can take, by trying every match. Small inputs only.
size_t OptimalLz77Bytes(const std::vector<uint8_t>& data, int32_t minDistance);
size_t OptimalRleBytes(const std::vector<uint8_t>& data);
