// The pieces of colour reduction that train one palette: colours on the
// 15-bit lattice, the weighted error, the nearest colour of a palette, and
// k-means training of a palette on a set of weighted points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An empty slot's components: no pixel is nearer to it than to a colour.
constexpr float kFarColour = 1.0e6F;

// Channel weights of the error, as floats so the distance loops vectorise;
// every distance is a whole number well below 2^24, so exact in a float.
struct ColourWeights {
  float red = 3;
  float green = 4;
  float blue = 2;
};

// One palette: `capacity` places (15, or 255), the first `fixed` of them given
// and never moved. Slots past `count` hold a far colour no pixel picks. The
// components are the 8-bit values the colour shows as.
struct FitPalette {
  int32_t capacity = 15;
  int32_t fixed = 0;
  int32_t count = 0;
  std::vector<float> red, green, blue;  // slots: capacity rounded up to 16
  std::vector<uint16_t> colour;         // 15-bit, one per slot
};

// Distinct source colours with how many pixels have each.
struct FitPoints {
  std::vector<float> red, green, blue, weight;
};

// A palette of `capacity` places holding the given colours fixed.
FitPalette NewFitPalette(int32_t capacity, const std::vector<uint16_t>& fixedColours);

// The 8-bit value a 5-bit component shows as, and the 5-bit component whose
// shown value is nearest to `mean`.
int32_t Widen5(int32_t v);
int32_t NearestLevel(double mean);

void SetPaletteColour(FitPalette& palette, int32_t place, uint16_t colour);

inline float Distance(const ColourWeights& w, float dr, float dg, float db) {
  return w.red * dr * dr + w.green * dg * dg + w.blue * db * db;
}

// The nearest place of `palette` to (r, g, b), and its weighted distance.
// Sixteen distances at a time in loops the compiler vectorises; inline, as
// nearly all the time of a reduction is spent here.
inline int32_t NearestPlace(const FitPalette& palette, const ColourWeights& w, float r, float g,
                            float b, float& distance) {
  float best = kFarColour * kFarColour;
  int32_t place = 0;
  const std::size_t slots = palette.red.size();
  for (std::size_t base = 0; base < slots; base += 16) {
    float d[16];
    for (std::size_t k = 0; k < 16; ++k)
      d[k] = Distance(w, r - palette.red[base + k], g - palette.green[base + k],
                      b - palette.blue[base + k]);
    for (std::size_t k = 0; k < 16; ++k) {
      if (d[k] < best) {
        best = d[k];
        place = static_cast<int32_t>(base + k);
      }
    }
  }
  distance = best;
  return place;
}

// The distance alone, the smallest found by halving.
inline float NearestDistance(const FitPalette& palette, const ColourWeights& w, float r, float g,
                             float b) {
  float best = kFarColour * kFarColour;
  const std::size_t slots = palette.red.size();
  for (std::size_t base = 0; base < slots; base += 16) {
    float d[16];
    for (std::size_t k = 0; k < 16; ++k)
      d[k] = Distance(w, r - palette.red[base + k], g - palette.green[base + k],
                      b - palette.blue[base + k]);
    for (std::size_t half = 8; half > 0; half /= 2)
      for (std::size_t k = 0; k < half; ++k) d[k] = d[k + half] < d[k] ? d[k + half] : d[k];
    best = d[0] < best ? d[0] : best;
  }
  return best;
}

// The distinct colours among (red, green, blue)[i] for the indices given.
FitPoints CollectPoints(const std::vector<float>& red, const std::vector<float>& green,
                        const std::vector<float>& blue, const std::vector<int32_t>& indices);

// Fills the free places of `palette` for `points`: the cluster of largest
// error split along its main axis until the places are full or every cluster
// is one colour, then k-means rounds. Returns the weighted error.
double BuildPalette(const FitPoints& points, const ColourWeights& w, FitPalette& palette);

// Up to `rounds` k-means rounds from the palette's present colours, then up to
// `replacements` tries to move the weakest colour into the cluster of largest
// error, each kept only if it lowers the error. Returns the weighted error.
double TrainPalette(const FitPoints& points, const ColourWeights& w, int32_t rounds,
                    int32_t replacements, FitPalette& palette);
