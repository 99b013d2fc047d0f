// Small integer helpers every subsystem shares.
#pragma once

#include <cstdint>

// The largest value of a 32-bit signed integer: the most bytes any buffer or
// file of the run may hold, and the top of every 32-bit field it writes.
inline constexpr int64_t kInt32Max = 2147483647;

// a / b rounded up, for a >= 0 and b > 0; other signs keep C++'s truncation of
// (a + b - 1) / b.
inline constexpr int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }
