// The indexing with `reduce`: a picture that does not fit becomes the 8-bit
// picture of its reduced colours, the same for any thread count, its cells
// counted from the region's corner, transparency kept as entry 0.
#include "cells/picture_reduction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cells/picture_indexing.h"
#include "core/picture.h"

namespace {

// 40x24 RGBA of smooth ramps and a texture: every cell far over 15 colours;
// the pixels of x + y < 3 transparent.
Picture Colourful() {
  Picture picture = NewPicture(40, 24, 32);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      uint8_t* p = MutableRow(picture, y) + 4 * x;
      const int wave = (x * 11 + y * 5) % 19;
      p[0] = uint8_t(x * 6 + wave);
      p[1] = uint8_t(y * 9 + wave);
      p[2] = uint8_t(200 - x * 2 - y * 3);
      p[3] = x + y < 3 ? 0 : 255;
    }
  return picture;
}

IndexingRequest Reducing(int32_t depth, int32_t maxBanks) {
  IndexingRequest r;
  r.depth = depth;
  r.maxBanks = maxBanks;
  r.regionWidth = 40;
  r.regionHeight = 24;
  r.reduce = true;
  return r;
}

std::vector<uint8_t> PixelsOf(const Picture& picture) {
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x) pixels.push_back(IndexAt(picture, x, y));
  return pixels;
}

IndexingResult Indexed(const Picture& picture, const IndexingRequest& r) {
  IndexingResult out;
  std::string message;
  EXPECT_TRUE(IndexPicture(picture, r, Language::English, out, message)) << message;
  return out;
}

TEST(ReducePicture, TheThreadCountChangesNoPixelNorColour) {
  struct Case {
    int32_t depth;
    int32_t maxBanks;
    DitherMode dither;
  };
  const std::vector<Case> cases = {{4, 16, DitherMode::None},
                                   {4, 3, DitherMode::Ordered},
                                   {4, 5, DitherMode::Diffusion},
                                   {8, 16, DitherMode::None}};
  for (const Case& c : cases) {
    IndexingRequest r = Reducing(c.depth, c.maxBanks);
    r.dither = c.dither;
    r.threads = 1;
    const IndexingResult one = Indexed(Colourful(), r);
    r.threads = 8;
    const IndexingResult eight = Indexed(Colourful(), r);
    EXPECT_TRUE(one.reduction.reduced);
    EXPECT_EQ(PixelsOf(one.image), PixelsOf(eight.image)) << c.maxBanks;
    EXPECT_EQ(one.banks, eight.banks);
    for (size_t i = 0; i < 256; ++i) {
      const Rgba a = one.image.palette[i];
      const Rgba b = eight.image.palette[i];
      EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue) << i;
    }
    EXPECT_EQ(one.reduction.psnr, eight.reduction.psnr);
  }
}

// A region at (3, 5): pixels outside it are 0, and each of its cells, counted
// from its own corner, is drawn in one bank.
TEST(ReducePicture, CellsAreTheRegionsAndTheRestStaysZero) {
  IndexingRequest r = Reducing(4, 4);
  r.regionX = 3;
  r.regionY = 5;
  r.regionWidth = 32;
  r.regionHeight = 16;
  const IndexingResult out = Indexed(Colourful(), r);
  ASSERT_TRUE(out.reduction.reduced);
  EXPECT_LE(out.banks, 4);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const bool inside = x >= 3 && x < 35 && y >= 5 && y < 21;
      const uint8_t pixel = IndexAt(out.image, x, y);
      if (!inside) {
        EXPECT_EQ(pixel, 0) << x << "," << y;
        continue;
      }
      const int32_t cornerX = 3 + (x - 3) / 8 * 8;
      const int32_t cornerY = 5 + (y - 5) / 8 * 8;
      EXPECT_EQ(pixel >> 4, IndexAt(out.image, cornerX, cornerY) >> 4) << x << "," << y;
      EXPECT_LT(pixel >> 4, out.banks);
    }
  EXPECT_EQ((out.reduction.worstCellX - 3) % 8, 0);
  EXPECT_EQ((out.reduction.worstCellY - 5) % 8, 0);
}

// Transparent by alpha, by the --transparent colour or, in a palette
// picture, by index 0: entry 0 of the bank, which holds the --transparent
// colour's own 24 bits.
TEST(ReducePicture, TransparentPixelsAreEntryZero) {
  IndexingRequest r = Reducing(4, 2);
  r.transparentGiven = true;
  r.transparentColour = 0x123456;
  Picture picture = Colourful();
  uint8_t* marked = MutableRow(picture, 10) + 4 * 20;
  marked[0] = 0x12, marked[1] = 0x34, marked[2] = 0x56;
  const IndexingResult out = Indexed(picture, r);
  EXPECT_EQ(IndexAt(out.image, 0, 0) & 15, 0);
  EXPECT_EQ(IndexAt(out.image, 20, 10) & 15, 0);
  EXPECT_NE(IndexAt(out.image, 21, 10) & 15, 0);
  const Rgba zero = out.image.palette[16];
  EXPECT_TRUE(zero.red == 0x12 && zero.green == 0x34 && zero.blue == 0x56);

  // 8-bit palette picture of 256 colours, index 0 in the corner.
  Picture indexed = NewPicture(32, 16, 8);
  for (int32_t i = 0; i < 256; ++i)
    indexed.palette[size_t(i)] = Rgba{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255};
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) MutableRow(indexed, y)[x] = uint8_t((x * 8 + y * 3) % 256);
  IndexingRequest q = Reducing(4, 2);
  q.regionWidth = 32;
  q.regionHeight = 16;
  const IndexingResult fromIndices = Indexed(indexed, q);
  EXPECT_TRUE(fromIndices.reduction.reduced);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      EXPECT_EQ(IndexAt(fromIndices.image, x, y) % 16 == 0, IndexAt(indexed, x, y) == 0)
          << x << "," << y;
}

}  // namespace
