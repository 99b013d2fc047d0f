// Colour reduction: pictures that fit come through unchanged and as the exact
// indexing gives them; every reduced output keeps the hardware's limits; the
// output is the same on every run and thread count; dithering; given banks.
#include "cells/colour_reduction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/any_picture_decoders.h"
#include "cells/picture_indexing.h"
#include "core/bytes.h"

namespace {

using Pixels = std::vector<uint32_t>;

// Components are not masked, so one above 255 would spill into its neighbour. Callers keep them in
// range.
uint32_t Argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return a << 24 | r << 16 | g << 8 | b;
}

// The 8-bit value a 5-bit component shows as.
uint32_t Shown(uint32_t v5) { return v5 << 3 | v5 >> 2; }

// Red sits in the lowest five bits and blue in the highest, the reverse of Argb. Each component
// must be at most 31.
uint16_t Colour15(uint32_t r5, uint32_t g5, uint32_t b5) {
  return static_cast<uint16_t>(b5 << 10 | g5 << 5 | r5);
}

// A fixed noisy picture: a smooth field in every hue with a little noise, so
// that nearly every cell has more than 15 colours.
Pixels NoisyPicture(int32_t width, int32_t height) {
  Pixels p;
  // The seed is fixed, so every call with the same size returns the same picture and tests may
  // compare separate runs.
  uint32_t state = 12345;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      state = state * 1103515245U + 12345U;
      const uint32_t n = state >> 16 & 31;
      // The mask wraps values past 255 back to dark ones: 250 + 31 gives 25. Bright edges
      // therefore hold sudden jumps as well as the smooth field.
      p.push_back(Argb((x * 255 / width + n) & 255, (y * 255 / height + 2 * n) & 255,
                       ((x + y) * 127 / (width + height) + 3 * n) & 255));
    }
  return p;
}

ReductionRequest RequestFor(int32_t width, int32_t height, int32_t maxBanks = 16) {
  ReductionRequest r;
  r.width = width;
  r.height = height;
  r.maxBanks = maxBanks;
  return r;
}

// A pixel is clear by its alpha or by matching the given colour in the top five bits of each
// channel. Components 0x10 and 0x17 therefore match, and the given colour's own alpha plays no
// part.
bool Transparent(const ReductionRequest& r, uint32_t p) {
  if (p >> 24 < 128) return true;
  if (!r.transparentGiven) return false;
  return (p >> 19 & 31) == (r.transparentColour >> 19 & 31) &&
         (p >> 11 & 31) == (r.transparentColour >> 11 & 31) &&
         (p >> 3 & 31) == (r.transparentColour >> 3 & 31);
}

// Every limit of the hardware on one output.
void ExpectWithinLimits(const Pixels& pixels, const ReductionRequest& r,
                        const ReductionResult& out) {
  // A failed ASSERT leaves only this helper; the calling test carries on with its next statement.
  ASSERT_FALSE(out.failed);
  const int32_t entries = r.depth == 8 ? 256 : 16;
  ASSERT_GE(out.banks, 1);
  // At 8 bits there is one palette whatever maxBanks says.
  EXPECT_LE(out.banks, r.depth == 8 ? 1 : r.maxBanks);
  ASSERT_EQ(out.palette.size(), static_cast<size_t>(out.banks * entries));
  for (const uint16_t c : out.palette) EXPECT_LE(c, 0x7FFF);
  // Partial cells at the right and bottom count as whole ones: 61 x 45 pixels in 8 x 8 cells make
  // 8 columns and 6 rows.
  const int32_t columns = (r.width + r.cellWidth - 1) / r.cellWidth;
  const int32_t rows = (r.height + r.cellHeight - 1) / r.cellHeight;
  ASSERT_EQ(out.bankOfCell.size(), static_cast<size_t>(columns * rows));
  ASSERT_EQ(out.indices.size(), pixels.size());
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x) {
      const size_t at = static_cast<size_t>(y * r.width + x);
      const int32_t bank =
          out.bankOfCell[static_cast<size_t>(y / r.cellHeight * columns + x / r.cellWidth)];
      ASSERT_LT(bank, out.banks);
      // One bank a cell: the pixel's index lies in its cell's bank.
      ASSERT_EQ(out.indices[at] / entries, r.depth == 8 ? 0 : bank) << x << "," << y;
      // This holds both ways: a transparent pixel must use place 0 of its bank, and an opaque one
      // must never do so. At 4 bits, index 35 is place 3 of bank 2 and index 32 its place 0.
      ASSERT_EQ(out.indices[at] % entries == 0, Transparent(r, pixels[at])) << x << "," << y;
    }
}

// The PSNR is compared without tolerance, so even a last-bit difference from adding errors in
// another order fails.
void ExpectSame(const ReductionResult& a, const ReductionResult& b) {
  EXPECT_EQ(a.palette, b.palette);
  EXPECT_EQ(a.bankOfCell, b.bankOfCell);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(a.psnr, b.psnr);
}

TEST(ReduceColours, PictureThatFitsComesThroughAsTheExactIndexingGivesIt) {
  // 24 x 16: six cells, each of 4 to 15 colours of values that show as
  // themselves, 40 colours in all, with a transparent pixel in each cell.
  const int32_t width = 24, height = 16;
  // The same picture is kept twice: as ARGB words for ReduceColours and as R, G, B, A bytes for
  // the rows given to IndexPicture.
  Pixels pixels;
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t cell = y / 8 * 3 + x / 8;
      // The divisor grows by two per cell, so cell 0 has 4 shades and cell 5 has 14. The blue
      // value differs in each cell, so no two cells share a colour.
      const uint32_t shade = static_cast<uint32_t>((x % 8 + y % 8) % (4 + 2 * cell));
      const bool clear = x % 8 == 7 && y % 8 == 7;
      // Shown makes each component one that survives the trip to five bits and back, which the
      // zero error below depends on. Its arguments stay within 31: red reaches at most 13 + 15 =
      // 28.
      const uint32_t p = Argb(Shown(shade + 3 * static_cast<uint32_t>(cell)), Shown(31 - shade),
                              Shown(static_cast<uint32_t>(cell) * 5), clear ? 0 : 255);
      pixels.push_back(p);
      rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
  for (const int32_t depth : {4, 8}) {
    // Four banks of 15 are enough for the 4, 6, 8, 10, 12 and 14 shades, for example as 14, 12, 10
    // + 4 and 8 + 6.
    ReductionRequest r = RequestFor(width, height, 4);
    r.depth = depth;
    const ReductionResult out = ReduceColours(pixels, r);
    ExpectWithinLimits(pixels, r, out);
    EXPECT_FALSE(out.reduced);
    EXPECT_EQ(out.changedPixels, 0);
    // With no error at all the ratio has a zero divisor, hence infinity.
    EXPECT_TRUE(std::isinf(out.psnr));
    EXPECT_EQ(out.meanSquaredError, 0);

    // The second route gets the same depth, bank limit and whole-picture region; otherwise the
    // indices could not be compared one by one.
    IndexingRequest exact;
    exact.depth = depth;
    exact.maxBanks = 4;
    exact.regionWidth = width;
    exact.regionHeight = height;
    IndexingResult indexed;
    std::string message;
    Picture source = NewPicture(width, height, 32);
    for (int32_t y = 0; y < height; ++y)
      std::copy_n(rgba.begin() + int64_t{y} * width * 4, width * 4, MutableRow(source, y));
    ASSERT_TRUE(IndexPicture(source, exact, Language::English, indexed, message)) << message;
    const Picture& image = indexed.image;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        ASSERT_EQ(out.indices[size_t(y * width + x)], IndexAt(image, x, y));
    // Entry 0 is left out of the comparison. The others are cut from eight to five bits before
    // they are matched.
    for (size_t i = 1; i < out.palette.size(); ++i) {
      const Rgba entry = image.palette[i];
      EXPECT_EQ(out.palette[i], Colour15(entry.red >> 3, entry.green >> 3, entry.blue >> 3)) << i;
    }
  }
}

TEST(ReduceColours, TakesTheReductionOnlyWhenThePictureDoesNotFit) {
  // Two cells of 15 colours each, no colour shared: two banks fit, one not.
  Pixels pixels;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // The 64 pixels of a cell run through 15 values more than four times. The left cell uses
      // reds 0 to 14 and the right one blues 16 to 30, so black appears only on the left.
      const uint32_t v = static_cast<uint32_t>((y * 8 + x % 8) % 15);
      pixels.push_back(x < 8 ? Argb(Shown(v), 0, 0) : Argb(0, 0, Shown(v + 16)));
    }
  const ReductionResult two = ReduceColours(pixels, RequestFor(16, 8, 2));
  EXPECT_FALSE(two.reduced);
  EXPECT_EQ(two.banks, 2);
  EXPECT_EQ(two.changedPixels, 0);
  const ReductionResult one = ReduceColours(pixels, RequestFor(16, 8, 1));
  ExpectWithinLimits(pixels, RequestFor(16, 8, 1), one);
  EXPECT_TRUE(one.reduced);
  EXPECT_EQ(one.banks, 1);
  EXPECT_GT(one.meanSquaredError, 0);
  // 30 colours in 15 places: about every second pixel one step off.
  EXPECT_GT(one.psnr, 35.0);
}

TEST(ReduceColours, EveryOutputKeepsTheLimits) {
  struct Case {
    const char* name;
    int32_t width, height, depth, maxBanks, cell;
    DitherMode dither;
    bool transparent;
  };
  const Case cases[] = {
      {"one bank", 64, 64, 4, 1, 8, DitherMode::None, false},
      {"four banks, odd size", 61, 45, 4, 4, 8, DitherMode::None, false},
      {"sixteen banks", 96, 80, 4, 16, 8, DitherMode::None, false},
      {"16 x 16 cells", 64, 48, 4, 3, 16, DitherMode::None, false},
      {"ordered", 64, 64, 4, 4, 8, DitherMode::Ordered, false},
      {"diffusion", 64, 64, 4, 4, 8, DitherMode::Diffusion, false},
      {"transparent colour", 64, 64, 4, 6, 8, DitherMode::Diffusion, true},
      {"one palette", 80, 64, 8, 1, 8, DitherMode::None, false},
      {"one palette, diffusion", 80, 64, 8, 1, 8, DitherMode::Diffusion, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels pixels = NoisyPicture(c.width, c.height);
    // Clearing the top bit turns alpha 255 into 127, just under the limit of 128, in pixels 0, 37,
    // 74 and so on.
    for (size_t i = 0; i < pixels.size(); i += 37) pixels[i] &= 0x7FFFFFFF;  // alpha below 128
    ReductionRequest r = RequestFor(c.width, c.height, c.maxBanks);
    r.depth = c.depth;
    r.cellWidth = r.cellHeight = c.cell;
    r.dither = c.dither;
    r.transparentGiven = c.transparent;
    // Pixel 5 is not among those made clear above, so this is the colour of an opaque pixel. It is
    // set in every case, but transparentGiven decides whether it counts.
    r.transparentColour = pixels[5] & 0xFFFFFF;
    const ReductionResult out = ReduceColours(pixels, r);
    ExpectWithinLimits(pixels, r, out);
    EXPECT_TRUE(out.reduced);
    EXPECT_GT(out.psnr, 20.0);
    EXPECT_GE(out.worstCell, 0);
    // The worst cell cannot be better than the average over the whole picture.
    EXPECT_GE(out.worstCellError, out.meanSquaredError);
    if (c.transparent) {
      // Place 0 of every bank must hold the transparent colour, cut to five bits a component.
      const uint16_t clear =
          Colour15(pixels[5] >> 19 & 31, pixels[5] >> 11 & 31, pixels[5] >> 3 & 31);
      for (size_t b = 0; b < out.palette.size(); b += c.depth == 8 ? 256 : 16)
        EXPECT_EQ(out.palette[b], clear);
    }
  }
}

TEST(ReduceColours, MoreBanksDrawBetter) {
  const Pixels pixels = NoisyPicture(128, 96);
  double last = 0;
  for (const int32_t banks : {1, 4, 16}) {
    const ReductionResult out = ReduceColours(pixels, RequestFor(128, 96, banks));
    // Each step up in banks must gain more than half a decibel, so a reduction that leaves the
    // extra banks idle fails here.
    EXPECT_GT(out.psnr, last + 0.5) << banks;
    last = out.psnr;
  }
}

TEST(ReduceColours, SameOutputOnEveryRunAndThreadCount) {
  const Pixels pixels = NoisyPicture(120, 88);
  // Diffusion passes error from pixel to pixel, so its result depends on drawing order, which
  // makes it the harder case for several threads.
  for (const DitherMode dither : {DitherMode::None, DitherMode::Diffusion}) {
    ReductionRequest r = RequestFor(120, 88, 8);
    r.dither = dither;
    const ReductionResult first = ReduceColours(pixels, r);
    for (const int32_t threads : {1, 2, 8}) {
      r.threads = threads;
      ExpectSame(first, ReduceColours(pixels, r));
    }
  }
}

// Two greys in one given bank and a flat grey halfway between them.
struct TwoGreys {
  // Halfway is exact: 99 is 33 away from both 66 and 132, so neither given colour is nearer.
  Pixels pixels = Pixels(16 * 16, Argb(99, 99, 99));  // between 66 and 132
  ReductionRequest request = RequestFor(16, 16, 1);
  TwoGreys(DitherMode dither) {
    request.givenUse = GivenBanks::Fixed;
    // The greys land in places 1 and 2, as place 0 is kept for transparent pixels. The tests below
    // count on these indices.
    request.givenBanks = {{Colour15(8, 8, 8), Colour15(16, 16, 16)}};  // show as 66 and 132
    request.dither = dither;
  }
};

TEST(ReduceColours, OrderedDitherDrawsTheBayerMatrix) {
  static const int kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  const TwoGreys greys(DitherMode::Ordered);
  // Half the matrix lies below 32, so half the pixels turn dark: value 0 at (0, 0) gives index 1
  // and value 32 at (1, 0) gives index 2.
  const ReductionResult out = ReduceColours(greys.pixels, greys.request);
  ExpectWithinLimits(greys.pixels, greys.request, out);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      EXPECT_EQ(out.indices[size_t(y * 16 + x)], kBayer[y % 8][x % 8] < 32 ? 1 : 2)
          << x << "," << y;
  const ReductionResult plain = ReduceColours(greys.pixels, TwoGreys(DitherMode::None).request);
  for (const uint8_t i : plain.indices) EXPECT_EQ(i, 1);  // a tie goes to the first place
}

TEST(ReduceColours, DiffusionMixesTheColoursOfTheCellsBank) {
  const TwoGreys greys(DitherMode::Diffusion);
  const ReductionResult out = ReduceColours(greys.pixels, greys.request);
  ExpectWithinLimits(greys.pixels, greys.request, out);
  // The grey is halfway, so about half of the 256 pixels should be light. The tolerance allows 120
  // to 136.
  int32_t light = 0;
  for (const uint8_t i : out.indices) light += i == 2;
  EXPECT_NEAR(light, 128, 8);

  // Banks of their own left and right: diffusion never takes a colour of the
  // other bank into a cell, even where the error runs across the border.
  Pixels pixels;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      pixels.push_back(x < 16 ? Argb(40 + 8 * (x % 8), 20, 20) : Argb(20, 20, 40 + 8 * (x % 8)));
  ReductionRequest r = RequestFor(32, 16, 2);
  r.dither = DitherMode::Diffusion;
  r.givenUse = GivenBanks::Fixed;
  // The left reds run from 40 to 96, between the given 33 and 99, and the right blues likewise, so
  // each cell has error to spread.
  r.givenBanks = {{Colour15(4, 2, 2), Colour15(12, 2, 2)}, {Colour15(2, 2, 4), Colour15(2, 2, 12)}};
  const ReductionResult banks = ReduceColours(pixels, r);
  ExpectWithinLimits(pixels, r, banks);
  // The list is two rows of four cells, with the left two in each row using the red bank.
  EXPECT_EQ(banks.bankOfCell, (std::vector<int32_t>{0, 0, 1, 1, 0, 0, 1, 1}));
}

TEST(ReduceColours, FixedBanksDrawWithTheirOwnColoursOnly) {
  // Given: a bank of reds, a bank of blues; the picture reddish noise on the
  // left, bluish on the right.
  const int32_t width = 32, height = 16;
  Pixels pixels;
  const Pixels noise = NoisyPicture(width, height);
  for (int32_t i = 0; i < width * height; ++i) {
    const uint32_t n = noise[size_t(i)] & 63;
    // The strong component runs from 150 to 213, which the given 148, 181 and 214 enclose. The
    // other two stay at 31 or below.
    pixels.push_back(i % width < 16 ? Argb(150 + n, n / 2, n / 2) : Argb(n / 2, n / 2, 150 + n));
  }
  // Sixteen banks are allowed but two are given. Fixed must not fill up the rest, which the count
  // of two below checks.
  ReductionRequest r = RequestFor(width, height, 16);
  r.givenUse = GivenBanks::Fixed;
  r.givenBanks = {{Colour15(18, 0, 0), Colour15(22, 2, 2), Colour15(26, 4, 4)},
                  {Colour15(0, 0, 18), Colour15(2, 2, 22), Colour15(4, 4, 26), Colour15(9, 9, 9)}};
  const ReductionResult out = ReduceColours(pixels, r);
  ExpectWithinLimits(pixels, r, out);
  EXPECT_TRUE(out.reduced);
  ASSERT_EQ(out.banks, 2);
  // Entry 0 black, the given colours in their places, the rest black.
  const std::vector<uint16_t> expected = {
      0, 0x0012, 0x0856, 0x109A, 0,      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // bank 0
      0, 0x4800, 0x5842, 0x6884, 0x2529, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Values follow Colour15: 0x0856 is 2 x 1024 + 2 x 32 + 22, the second red.
  EXPECT_EQ(out.palette, expected);
  EXPECT_EQ(out.bankOfCell, (std::vector<int32_t>{0, 0, 1, 1, 0, 0, 1, 1}));
  for (size_t i = 0; i < pixels.size(); ++i)
    EXPECT_NE(out.indices[i] % 16, 0) << i;  // every pixel one of the given colours
}

TEST(ReduceColours, SeededBanksStayAndNewOnesFollow) {
  const Pixels pixels = NoisyPicture(64, 64);
  ReductionRequest r = RequestFor(64, 64, 5);
  r.givenUse = GivenBanks::Seeded;
  const std::vector<uint16_t> given = {Colour15(31, 0, 0), Colour15(0, 31, 0), Colour15(0, 0, 31)};
  r.givenBanks = {given};
  const ReductionResult out = ReduceColours(pixels, r);
  ExpectWithinLimits(pixels, r, out);
  // The given bank counts towards the limit, so four new ones join it.
  EXPECT_EQ(out.banks, 5);
  // The given colours keep their places in bank 0.
  EXPECT_EQ(std::vector<uint16_t>(out.palette.begin() + 1, out.palette.begin() + 4), given);
  const ReductionResult alone = ReduceColours(pixels, RequestFor(64, 64, 5));
  EXPECT_GT(out.psnr, alone.psnr - 1.5);  // three places taken, still near as good

  // The request keeps maxBanks at 5, yet the output must be a single palette with the given
  // colours still in entries 1 to 3.
  r.depth = 8;
  const ReductionResult one = ReduceColours(pixels, r);
  ExpectWithinLimits(pixels, r, one);
  EXPECT_EQ(std::vector<uint16_t>(one.palette.begin() + 1, one.palette.begin() + 4), given);
}

TEST(ReduceColours, RefusesRequestsItCannotServe) {
  const Pixels pixels = NoisyPicture(16, 16);
  // Applies one change to an otherwise valid 16 x 16 request and passes only the first count
  // pixels, so each refusal has a single cause.
  auto failed = [&](auto change, size_t count) {
    ReductionRequest r = RequestFor(16, 16);
    change(r);
    return ReduceColours(std::span<const uint32_t>(pixels.data(), count), r).failed;
  };
  // The unchanged request must pass, or the refusals below would prove nothing.
  EXPECT_FALSE(failed([](ReductionRequest&) {}, 256));
  // One pixel fewer than 16 x 16 needs.
  EXPECT_TRUE(failed([](ReductionRequest&) {}, 255));
  EXPECT_TRUE(failed([](ReductionRequest& r) { r.depth = 5; }, 256));
  EXPECT_TRUE(failed([](ReductionRequest& r) { r.maxBanks = 17; }, 256));
  // A cell width of zero would leave the number of columns undefined.
  EXPECT_TRUE(failed([](ReductionRequest& r) { r.cellWidth = 0; }, 256));
  EXPECT_TRUE(failed([](ReductionRequest& r) { r.givenUse = GivenBanks::Fixed; }, 256));
  EXPECT_TRUE(failed(
      [](ReductionRequest& r) {
        r.givenUse = GivenBanks::Seeded;
        // Sixteen colours are one too many, as a 4-bit bank has 15 places besides place 0.
        r.givenBanks = {std::vector<uint16_t>(16, 1)};
      },
      256));
}

}  // namespace
