/*
 * Draws the scene as an 8x4 grid of 8x8 tiles and stores it as a BMP. MakePixels calls ScenePixel
 * for each pixel, which picks the tile and gets a palette index from its shape function.
 */
#include "support/example_picture.h"

#include "core/bitmap_format.h"
#include "support/bitmap_builder.h"

namespace {

// One 8x8 tile: an arrow-like shape that differs from its mirror images.
int ArrowTile(int x, int y) {
  if (y == 0 || x == 0) return 1;
  // Indices 2 to 4 in diagonal stripes: (2, 3) gives 2 + 5 % 3 = 4.
  if (x <= y && x < 5) return 2 + (x + y) % 3;
  return x == 7 ? 5 : 0;
}

// Index 6 fills rows 3 and 7 and one column, which moves from x = 0 in the upper half to x = 4 in
// the lower.
int BrickTile(int x, int y) { return (y % 4 == 3 || (x + (y / 4) * 4) % 8 == 0) ? 6 : 7; }

// Cell kinds across the 8x4 grid: 0 sky, 1 arrow, 2 arrow mirrored,
// 3 arrow upside down, 4 arrow turned, 5 bricks.
int ScenePixel(int x, int y) {
  const int grid[4][8] = {
      {0, 1, 0, 2, 0, 0, 1, 0},
      {0, 3, 0, 4, 0, 2, 0, 0},
      {5, 5, 5, 5, 5, 5, 5, 5},
      {5, 5, 1, 5, 5, 5, 5, 5},
  };
  const int cx = x % 8, cy = y % 8;
  // Mirroring reverses the coordinates, so (24, 8), kind 4, reads ArrowTile(7, 7) = 5.
  switch (grid[y / 8][x / 8]) {
    case 1:
      return ArrowTile(cx, cy);
    case 2:
      return ArrowTile(7 - cx, cy);
    case 3:
      return ArrowTile(cx, 7 - cy);
    case 4:
      return ArrowTile(7 - cx, 7 - cy);
    case 5:
      return BrickTile(cx, cy);
    default:
      return 0;
  }
}

}  // namespace

std::vector<uint8_t> BuildExamplePicture() {
  BmpFixture fixture;
  fixture.bits = 4;
  fixture.width = 64;
  fixture.height = 32;
  fixture.pixelsPerMetre = kBmpPixelsPerMetre;
  fixture.paletteUnused = 0;
  fixture.palette = {
      {0, 0, 0},       {255, 255, 255}, {40, 40, 200}, {40, 200, 40},
      {200, 40, 40},   {0, 200, 200},   {60, 60, 120}, {90, 110, 170},
      {128, 128, 128}, {255, 0, 255},   {0, 255, 255}, {255, 255, 0},
      {64, 0, 0},      {0, 64, 0},      {0, 0, 64},    {200, 200, 200},
  };
  fixture.pixels = MakePixels(fixture.width, fixture.height, ScenePixel);
  return BuildBmp(fixture);
}
