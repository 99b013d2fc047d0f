// The benchmark inputs, made deterministically (a fixed seed and our own
// generator, so every machine gets the same bytes):
//   A: side x side, 8-bit, 4096 distinct 8 x 8 cells placed at random, each
//      at random also flipped (4096 x 4096 by default);
//   B: side x side, 4-bit, random pixels: every cell distinct (1024 x 1024);
//   C: side x side, 4-bit, a screen of which about half the cells repeat a
//      few tiles, some flipped (256 x 256).
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> MakeInputA(int32_t side = 4096);
std::vector<uint8_t> MakeInputB(int32_t side = 1024);
std::vector<uint8_t> MakeInputC(int32_t side = 256);
