// The longest match at every position of a stream, for the LZ77 encoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

inline constexpr int32_t kLz77MinLength = 3;
inline constexpr int32_t kLz77MaxLength = 18;
inline constexpr int32_t kLz77Window = 4096;

// Per position of `size` the longest match, the newest-found of that length:
// its length (0 where none reaches kLz77MinLength) and distance. Left
// uninitialised when made, so that each part's thread first touches its own.
struct Lz77Matches {
  size_t size = 0;
  std::unique_ptr<uint8_t[]> lengths;
  std::unique_ptr<uint16_t[]> distances;
};

// The matches of `data`; vramSafe never takes distance 1. The data is cut in
// parts of `partSize` bytes (0: one part a thread, none very small) on up to
// `threads` threads; every part first replays the window before it, so the
// matches are the same whatever the cut.
Lz77Matches FindLz77Matches(std::span<const uint8_t> data, bool vramSafe, int32_t threads,
                            size_t partSize = 0);

// How many positions of [begin, end) no reference can cover: no kLz77MinLength
// bytes starting there or up to kLz77MaxLength - 1 before it are found again
// within the window behind them. Any cut of the data into parts gives counts
// that add up to the whole's.
size_t Lz77UncoverableIn(std::span<const uint8_t> data, size_t begin, size_t end);
