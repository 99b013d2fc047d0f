/*
 * Builds whole BMP files in memory for the benchmarks. Each maker starts a generator from its own
 * fixed seed, fills a square picture of colour indices and passes it to EncodeBmp, which adds a
 * grey colour table. Inputs A and C are drawn tile by tile, while B takes its pixels straight from
 * the generator. The order of draws fixes the bytes, so adding, dropping or reordering a draw
 * changes the picture.
 */
#include "bench_inputs.h"

#include <cstddef>
#include <utility>

#include "core/bitmap_format.h"
#include "support/bitmap_builder.h"

namespace {

// splitmix64: small, fast, and the same everywhere.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // n must not be 0. For a power of two the remainder is exactly even; for 24 the bias is
  // negligible against a 64-bit draw.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

// A picture of colour indices, top row first, one byte a pixel.
struct Picture {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> pixels;
  uint8_t& At(int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Uncompressed bottom-up BMP, 40-byte info header, full grey colour table.
std::vector<uint8_t> EncodeBmp(Picture picture, int bits) {
  const int64_t colours = int64_t{1} << bits;
  BmpFixture fixture;
  fixture.bits = bits;
  fixture.width = picture.width;
  fixture.height = picture.height;
  fixture.imageSize = static_cast<uint32_t>(BitmapRowStride(picture.width, bits) * picture.height);
  fixture.colourCount = static_cast<uint32_t>(colours);
  fixture.paletteUnused = 0;
  for (int64_t i = 0; i < colours; ++i) {
    // Spreads the indices evenly over 0-255: at 4 bits the step is 17, so index 5 becomes 85, and
    // at 8 bits the grey equals the index. The divisor needs bits to be at least 1.
    const auto grey = static_cast<uint8_t>(i * 255 / (colours - 1));
    fixture.palette.push_back({grey, grey, grey});
  }
  fixture.pixels = std::move(picture.pixels);
  return BuildBmp(fixture);
}

using Tile = std::vector<uint8_t>;  // 64 pixels, top row first

Tile RandomTile(Random& random, uint32_t colours) {
  Tile tile(64);
  for (uint8_t& v : tile) v = static_cast<uint8_t>(random.Below(colours));
  return tile;
}

// Draws `tile` at cell (cx, cy), upside down and/or mirrored.
void DrawTile(Picture& picture, const Tile& tile, int32_t cx, int32_t cy, bool upsideDown,
              bool mirrored) {
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 8; ++c) {
      // Flipping changes where a pixel is read, not where it is written. With both flips, r = 0
      // and c = 2 read row 7, column 5, which is tile[61].
      const int32_t fromR = upsideDown ? 7 - r : r;
      const int32_t fromC = mirrored ? 7 - c : c;
      picture.At(cx * 8 + c, cy * 8 + r) = tile[static_cast<size_t>(fromR * 8 + fromC)];
    }
}

Picture Blank(int32_t side) {
  return {side, side, std::vector<uint8_t>(static_cast<size_t>(side) * static_cast<size_t>(side))};
}

}  // namespace

std::vector<uint8_t> MakeInputA(int32_t side) {
  Random random{0xA};
  std::vector<Tile> tiles;
  // Nothing checks that the tiles differ; 64 random bytes each make a repeat practically
  // impossible.
  for (int i = 0; i < 4096; ++i) tiles.push_back(RandomTile(random, 256));
  Picture picture = Blank(side);
  for (int32_t cy = 0; cy < side / 8; ++cy)
    for (int32_t cx = 0; cx < side / 8; ++cx) {
      // Drawn in its own statement, so it precedes the tile's draw. Bit 0 turns the tile upside
      // down, bit 1 mirrors it, and 3 does both.
      const uint32_t flip = random.Below(4);
      DrawTile(picture, tiles[random.Below(4096)], cx, cy, flip & 1, flip & 2);
    }
  return EncodeBmp(std::move(picture), 8);
}

std::vector<uint8_t> MakeInputB(int32_t side) {
  Random random{0xB};
  Picture picture = Blank(side);
  for (uint8_t& v : picture.pixels) v = static_cast<uint8_t>(random.Below(16));
  return EncodeBmp(std::move(picture), 4);
}

std::vector<uint8_t> MakeInputC(int32_t side) {
  // Half the cells come from 24 tiles of few colours (sky, ground, bricks),
  // some of them flipped; the rest are one-off cells.
  Random random{0xC};
  std::vector<Tile> tiles;
  for (int i = 0; i < 24; ++i) tiles.push_back(RandomTile(random, 4));
  Picture picture = Blank(side);
  for (int32_t cy = 0; cy < side / 8; ++cy)
    for (int32_t cx = 0; cx < side / 8; ++cx) {
      if (random.Below(2) == 0) {
        // 0 and 4-7 leave the tile plain, 5 cases in 8; 1, 2 and 3 give each kind of flip once.
        const uint32_t flip = random.Below(8);  // mostly plain
        DrawTile(picture, tiles[random.Below(24)], cx, cy, flip == 1 || flip == 3,
                 flip == 2 || flip == 3);
      } else {
        DrawTile(picture, RandomTile(random, 16), cx, cy, false, false);
      }
    }
  return EncodeBmp(std::move(picture), 4);
}
