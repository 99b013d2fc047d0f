// Writes the bundled example: a 64x32 16-colour picture, a little scene of
// tiles in which cells repeat and appear mirrored and upside down.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  Put16(f, at, v & 0xFFFF);
  Put16(f, at + 2, v >> 16);
}

// One 8x8 tile: an arrow-like shape that differs from its mirror images.
int ArrowTile(int x, int y) {
  if (y == 0 || x == 0) return 1;
  if (x <= y && x < 5) return 2 + (x + y) % 3;
  return x == 7 ? 5 : 0;
}

int BrickTile(int x, int y) { return (y % 4 == 3 || (x + (y / 4) * 4) % 8 == 0) ? 6 : 7; }

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "example.bmp";
  constexpr int kWidth = 64, kHeight = 32, kStride = 32;
  std::vector<uint8_t> f(118 + kStride * kHeight, 0);
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, static_cast<uint32_t>(f.size()));
  Put32(f, 10, 118);
  Put32(f, 14, 40);
  Put32(f, 18, kWidth);
  Put32(f, 22, kHeight);
  Put16(f, 26, 1);
  Put16(f, 28, 4);
  Put32(f, 38, 3780);
  Put32(f, 42, 3780);
  const std::array<std::array<uint8_t, 3>, 16> colours = {{
      {0, 0, 0},
      {255, 255, 255},
      {40, 40, 200},
      {40, 200, 40},
      {200, 40, 40},
      {0, 200, 200},
      {60, 60, 120},
      {90, 110, 170},
      {128, 128, 128},
      {255, 0, 255},
      {0, 255, 255},
      {255, 255, 0},
      {64, 0, 0},
      {0, 64, 0},
      {0, 0, 64},
      {200, 200, 200},
  }};
  for (int i = 0; i < 16; ++i) {
    f[54 + 4 * i] = colours[i][0];
    f[55 + 4 * i] = colours[i][1];
    f[56 + 4 * i] = colours[i][2];
  }
  // Cell kinds across the 8x4 grid: 0 sky, 1 arrow, 2 arrow mirrored,
  // 3 arrow upside down, 4 arrow turned, 5 bricks.
  const int grid[4][8] = {
      {0, 1, 0, 2, 0, 0, 1, 0},
      {0, 3, 0, 4, 0, 2, 0, 0},
      {5, 5, 5, 5, 5, 5, 5, 5},
      {5, 5, 1, 5, 5, 5, 5, 5},
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int kind = grid[y / 8][x / 8];
      const int cx = x % 8, cy = y % 8;
      int v = 0;
      switch (kind) {
        case 1:
          v = ArrowTile(cx, cy);
          break;
        case 2:
          v = ArrowTile(7 - cx, cy);
          break;
        case 3:
          v = ArrowTile(cx, 7 - cy);
          break;
        case 4:
          v = ArrowTile(7 - cx, 7 - cy);
          break;
        case 5:
          v = BrickTile(cx, cy);
          break;
        default:
          v = 0;
          break;
      }
      uint8_t& byte = f[118 + static_cast<size_t>(kHeight - 1 - y) * kStride + x / 2];
      byte |= (x % 2 == 0) ? static_cast<uint8_t>(v << 4) : static_cast<uint8_t>(v);
    }
  }
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr || std::fwrite(f.data(), 1, f.size(), out) != f.size()) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
