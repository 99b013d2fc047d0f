/*
 * Fits a small palette of 15-bit colours to a weighted set of points. CollectPoints merges equal
 * pixels into points, NewFitPalette lays down the fixed colours, and BuildPalette adds colours by
 * splitting the cluster of largest error until the palette is full or nothing can be split. It
 * ends in TrainPalette, which can also be called alone on a filled palette: it runs k-means rounds
 * and then tries moving the least useful colour to where the error is largest. Throughout, Labels
 * ties points to palette places, the first `fixed` places keep their colours, and a trained
 * palette replaces the old one only if its error is lower.
 */
#include "cells/colour_fitting.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Rounds up to a multiple of 16, so that loops over blocks of 16 stay inside the arrays: 15 gives
// 16 and 255 gives 256.
std::size_t Slots(int32_t capacity) { return static_cast<std::size_t>((capacity + 15) / 16 * 16); }

// Each point's nearest place and its distance, and the error of them all.
struct Labels {
  // `place` indexes the palette. `distance` is for one pixel of that colour; users multiply it by
  // the point's weight.
  std::vector<int32_t> place;
  std::vector<float> distance;
};

double LabelPoints(const FitPoints& points, const ColourWeights& w, const FitPalette& palette,
                   Labels& labels) {
  const std::size_t n = points.weight.size();
  labels.place.resize(n);
  labels.distance.resize(n);
  double error = 0;
  for (std::size_t i = 0; i < n; ++i) {
    labels.place[i] = NearestPlace(palette, w, points.red[i], points.green[i], points.blue[i],
                                   labels.distance[i]);
    error += static_cast<double>(labels.distance[i]) * points.weight[i];
  }
  return error;
}

uint16_t LatticeColour(double red, double green, double blue) {
  // Red sits in the low five bits and blue in the top five, the order SetPaletteColour unpacks.
  return static_cast<uint16_t>(NearestLevel(blue) << 10 | NearestLevel(green) << 5 |
                               NearestLevel(red));
}

// Each free colour moved to the mean of its points; a colour with no point
// goes to the point drawn worst. True when a colour moved.
bool MoveCentroids(const FitPoints& points, const FitPalette& palette, Labels& labels,
                   FitPalette& out) {
  const auto places = static_cast<std::size_t>(palette.count);
  // Four sums for each place: red, green and blue times weight, then the weight itself.
  std::vector<double> sum(4 * places, 0.0);
  for (std::size_t i = 0; i < points.weight.size(); ++i) {
    double* s = &sum[4 * static_cast<std::size_t>(labels.place[i])];
    s[0] += static_cast<double>(points.red[i]) * points.weight[i];
    s[1] += static_cast<double>(points.green[i]) * points.weight[i];
    s[2] += static_cast<double>(points.blue[i]) * points.weight[i];
    s[3] += points.weight[i];
  }
  bool moved = false;
  // Starting at `fixed` leaves the given colours alone, though their points were summed too.
  for (auto k = static_cast<std::size_t>(palette.fixed); k < places; ++k) {
    const double* s = &sum[4 * k];
    uint16_t c = palette.colour[k];
    if (s[3] > 0) {
      c = LatticeColour(s[0] / s[3], s[1] / s[3], s[2] / s[3]);
    } else {
      // The worst point is the one with the largest distance times weight, so a common colour
      // drawn slightly wrong can outrank a rare one drawn badly.
      std::size_t worst = 0;
      for (std::size_t i = 1; i < points.weight.size(); ++i)
        if (labels.distance[i] * points.weight[i] > labels.distance[worst] * points.weight[worst])
          worst = i;
      if (points.weight.empty()) continue;
      c = LatticeColour(points.red[worst], points.green[worst], points.blue[worst]);
      labels.distance[worst] = 0;  // not the seed of a second empty colour
    }
    // Compared after rounding to 5-bit levels: a mean that shifts but stays on the same level does
    // not count as a move, which lets the rounds in Lloyd end.
    if (c != palette.colour[k]) moved = true;
    SetPaletteColour(out, static_cast<int32_t>(k), c);
  }
  return moved;
}

// The main axis of the points of one cluster, in the weighted space.
void MainAxis(const FitPoints& points, const std::vector<std::size_t>& members,
              const ColourWeights& w, const double mean[3], double axis[3]) {
  // Differences are stretched by the square root of each weight, so that their squares carry the
  // weight itself.
  const double scale[3] = {std::sqrt(double{w.red}), std::sqrt(double{w.green}),
                           std::sqrt(double{w.blue})};
  double cov[3][3] = {};
  for (const std::size_t i : members) {
    const double d[3] = {(points.red[i] - mean[0]) * scale[0],
                         (points.green[i] - mean[1]) * scale[1],
                         (points.blue[i] - mean[2]) * scale[2]};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) cov[a][b] += d[a] * d[b] * points.weight[i];
  }
  // Starting along the component of greatest variance gives a first product that is not zero
  // whenever the members vary at all in the weighted space.
  int widest = 0;
  for (int a = 1; a < 3; ++a)
    if (cov[a][a] > cov[widest][widest]) widest = a;
  double v[3] = {0, 0, 0};
  v[widest] = 1;
  // Power iteration: multiplying by the covariance again and again turns `v` towards its direction
  // of greatest spread. The sums need no division by the total weight, as only the direction
  // matters.
  for (int step = 0; step < 12; ++step) {
    double next[3] = {};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) next[a] += cov[a][b] * v[b];
    const double norm = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    // No spread at all; `v` stays as it is, which avoids dividing by 0.
    if (norm == 0) break;
    for (int a = 0; a < 3; ++a) v[a] = next[a] / norm;
  }
  // The second scaling lets SplitMeans use plain differences. With a red weight of 4 the scale is
  // 2: a red difference of 3 is 6 in the weighted space, and 3 times the axis value 2 is 6 as
  // well.
  for (int a = 0; a < 3; ++a) axis[a] = v[a] * scale[a];
}

// The mean of the members on each side of the plane through `mean` across
// `axis`, as lattice colours; false when one side is empty.
bool SplitMeans(const FitPoints& points, const std::vector<std::size_t>& members,
                const double mean[3], const double axis[3], uint16_t& low, uint16_t& high) {
  double side[2][4] = {};
  for (const std::size_t i : members) {
    const double t = (points.red[i] - mean[0]) * axis[0] + (points.green[i] - mean[1]) * axis[1] +
                     (points.blue[i] - mean[2]) * axis[2];
    // A point exactly on the plane goes to the low side.
    double* s = side[t > 0 ? 1 : 0];
    s[0] += static_cast<double>(points.red[i]) * points.weight[i];
    s[1] += static_cast<double>(points.green[i]) * points.weight[i];
    s[2] += static_cast<double>(points.blue[i]) * points.weight[i];
    s[3] += points.weight[i];
  }
  if (side[0][3] == 0 || side[1][3] == 0) return false;
  low = LatticeColour(side[0][0] / side[0][3], side[0][1] / side[0][3], side[0][2] / side[0][3]);
  high = LatticeColour(side[1][0] / side[1][3], side[1][1] / side[1][3], side[1][2] / side[1][3]);
  // Two filled sides can still round to one colour: greys 100 and 101 both become level 12, drawn
  // as 99. Such a split would waste a place, so it counts as failed.
  return low != high;
}

// Distance from the colour in place `k` to a 15-bit colour that is in no place yet, widened to 8
// bits first so that both are on the same scale.
float ColourDistance(const FitPalette& p, const ColourWeights& w, int32_t k, uint16_t c) {
  return Distance(w, p.red[static_cast<std::size_t>(k)] - static_cast<float>(Widen5(c & 31)),
                  p.green[static_cast<std::size_t>(k)] - static_cast<float>(Widen5(c >> 5 & 31)),
                  p.blue[static_cast<std::size_t>(k)] - static_cast<float>(Widen5(c >> 10 & 31)));
}

// Cluster `c` split in two along its main axis, the second half into place
// `fresh`; a fixed colour stays and `fresh` takes the half farther from it.
bool SplitCluster(const FitPoints& points, const ColourWeights& w, int32_t c, int32_t fresh,
                  Labels& labels, FitPalette& palette) {
  // Both failing returns come before the palette or labels are touched, so a caller can go on with
  // them after false. `fresh` may be the place just past `count`; raising `count` is then up to
  // the caller.
  std::vector<std::size_t> members;
  double mean[4] = {};
  for (std::size_t i = 0; i < labels.place.size(); ++i) {
    if (labels.place[i] != c) continue;
    members.push_back(i);
    mean[0] += static_cast<double>(points.red[i]) * points.weight[i];
    mean[1] += static_cast<double>(points.green[i]) * points.weight[i];
    mean[2] += static_cast<double>(points.blue[i]) * points.weight[i];
    mean[3] += points.weight[i];
  }
  // One point cannot be split, however many pixels it stands for.
  if (members.size() < 2) return false;
  for (int a = 0; a < 3; ++a) mean[a] /= mean[3];
  double axis[3];
  MainAxis(points, members, w, mean, axis);
  uint16_t low = 0;
  uint16_t high = 0;
  if (!SplitMeans(points, members, mean, axis, low, high)) return false;
  if (c < palette.fixed) {
    SetPaletteColour(
        palette, fresh,
        ColourDistance(palette, w, c, low) > ColourDistance(palette, w, c, high) ? low : high);
  } else {
    SetPaletteColour(palette, c, low);
    SetPaletteColour(palette, fresh, high);
  }
  // Just the members are labelled again. Points of other clusters that now lie nearer to a new
  // colour keep their old place until the next full LabelPoints.
  for (const std::size_t i : members) {
    labels.place[i] = NearestPlace(palette, w, points.red[i], points.green[i], points.blue[i],
                                   labels.distance[i]);
  }
  return true;
}

// `places` may be larger than the palette's count; places without points get 0.
std::vector<double> ClusterErrors(const FitPoints& points, const Labels& labels, int32_t places) {
  std::vector<double> error(static_cast<std::size_t>(places), 0.0);
  for (std::size_t i = 0; i < labels.place.size(); ++i)
    error[static_cast<std::size_t>(labels.place[i])] +=
        static_cast<double>(labels.distance[i]) * points.weight[i];
  return error;
}

// k-means rounds until no colour moves or the error stops falling.
double Lloyd(const FitPoints& points, const ColourWeights& w, int32_t rounds, Labels& labels,
             FitPalette& palette) {
  double error = LabelPoints(points, w, palette, labels);
  for (int32_t r = 0; r < rounds; ++r) {
    // The round works on a copy, because rounding the means to 5-bit levels can raise the error; a
    // round that does not lower it is thrown away. The returned error is therefore never above
    // that of the palette passed in.
    FitPalette next = palette;
    if (!MoveCentroids(points, palette, labels, next)) break;
    Labels nextLabels;
    const double nextError = LabelPoints(points, w, next, nextLabels);
    if (nextError >= error) break;
    palette = std::move(next);
    labels = std::move(nextLabels);
    error = nextError;
  }
  return error;
}

// The free place whose colour costs least to lose (its points going to their
// second nearest), or -1 when there is none.
int32_t WeakestPlace(const FitPoints& points, const ColourWeights& w, const FitPalette& palette,
                     const Labels& labels) {
  std::vector<double> loss(static_cast<std::size_t>(palette.count), 0.0);
  for (std::size_t i = 0; i < labels.place.size(); ++i) {
    const auto own = static_cast<std::size_t>(labels.place[i]);
    // Over every slot, as NearestDistance does: the empty ones are farther
    // than the starting value, so only the colours count.
    float second = kFarColour * kFarColour;
    for (std::size_t base = 0; base < palette.red.size(); base += 16) {
      float d[16];
      for (std::size_t k = 0; k < 16; ++k)
        d[k] = Distance(w, points.red[i] - palette.red[base + k],
                        points.green[i] - palette.green[base + k],
                        points.blue[i] - palette.blue[base + k]);
      // The point's own place is put out of reach, so the minimum below is its distance to the
      // best other colour.
      if (own >= base && own < base + 16) d[own - base] = kFarColour * kFarColour;
      for (std::size_t k = 0; k < 16; ++k) second = d[k] < second ? d[k] : second;
    }
    // What the point would add to the error if its colour went: weight 3, own distance 4 and
    // second distance 10 add 18. A colour that another place duplicates loses 0 and so is picked
    // early.
    loss[own] += static_cast<double>(second - labels.distance[i]) * points.weight[i];
  }
  int32_t weakest = -1;
  for (int32_t k = palette.fixed; k < palette.count; ++k)
    if (weakest < 0 || loss[static_cast<std::size_t>(k)] < loss[static_cast<std::size_t>(weakest)])
      weakest = k;
  return weakest;
}

// The weakest colour moved to split the cluster of largest error; kept only
// when the palette then draws the points better.
bool ReplaceWeakColour(const FitPoints& points, const ColourWeights& w, double& error,
                       Labels& labels, FitPalette& palette) {
  // There must be a free colour to move and another one to take over its points.
  if (palette.count - palette.fixed < 1 || palette.count < 2) return false;
  const int32_t weak = WeakestPlace(points, w, palette, labels);
  const std::vector<double> clusterError = ClusterErrors(points, labels, palette.count);
  int32_t worst = -1;
  // The cluster to split may belong to a fixed colour, as SplitCluster leaves that colour in
  // place; it just cannot be the weak one itself.
  for (int32_t k = 0; k < palette.count; ++k)
    if (k != weak && (worst < 0 || clusterError[static_cast<std::size_t>(k)] >
                                       clusterError[static_cast<std::size_t>(worst)]))
      worst = k;
  if (weak < 0 || worst < 0 || clusterError[static_cast<std::size_t>(worst)] == 0) return false;
  FitPalette trial = palette;
  // Copying the worst cluster's colour into the weak place removes the weak colour, so the
  // labelling below sends its points to the colours that remain.
  SetPaletteColour(trial, weak, palette.colour[static_cast<std::size_t>(worst)]);
  Labels trialLabels;
  LabelPoints(points, w, trial, trialLabels);
  // The two places now hold the same colour, so a tie may go to either one; all such points must
  // be under `worst` for SplitCluster to see the whole cluster.
  for (std::size_t i = 0; i < trialLabels.place.size(); ++i)
    if (trialLabels.place[i] == weak) trialLabels.place[i] = worst;  // the copy takes nothing yet
  if (!SplitCluster(points, w, worst, weak, trialLabels, trial)) return false;
  const double trialError = Lloyd(points, w, 4, trialLabels, trial);
  // Until this test passes, the caller's palette, labels and error are unchanged, and a failed
  // trial leaves no trace.
  if (trialError >= error) return false;
  palette = std::move(trial);
  labels = std::move(trialLabels);
  error = trialError;
  return true;
}

// 24-bit keys in order, by two passes of 12 bits.
void SortKeys(std::vector<uint32_t>& keys) {
  std::vector<uint32_t> other(keys.size());
  // The low 12 bits go first. The second pass keeps equal high halves in the order they arrive in,
  // so the low order survives: 0x123456 is placed by 0x456, then by 0x123.
  for (const uint32_t shift : {0U, 12U}) {
    // Counts are stored one bin up, so after the running sum `start[b]` is where the keys of bin
    // `b` begin; hence 4097 entries for 4096 bins.
    std::vector<std::size_t> start(4097, 0);
    for (const uint32_t k : keys) ++start[(k >> shift & 4095) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (const uint32_t k : keys) other[start[k >> shift & 4095]++] = k;
    keys.swap(other);
  }
}

}  // namespace

// Repeats the top bits in the low ones so that the ends of the range are met: 31 gives 248 + 7 =
// 255, 16 gives 128 + 4 = 132, and 0 stays 0.
int32_t Widen5(int32_t v) { return (v << 3) | (v >> 2); }

int32_t NearestLevel(double mean) {
  // Widen5 is not quite a straight line, so the rounded guess can be one level off. A mean of 28.6
  // gives level 3 (24, off by 4.6), while level 4 (33) is off by 4.4 and wins below.
  int32_t v = std::clamp(static_cast<int32_t>(std::lround(mean * 31.0 / 255.0)), 0, 31);
  for (const int32_t u : {v - 1, v + 1}) {
    if (u < 0 || u > 31) continue;
    if (std::abs(Widen5(u) - mean) < std::abs(Widen5(v) - mean)) v = u;
  }
  return v;
}

// Keeps the 15-bit colour and its three 8-bit components in step, so colours should be changed
// through here. Neither `count` nor `fixed` is altered.
void SetPaletteColour(FitPalette& palette, int32_t place, uint16_t colour) {
  const auto k = static_cast<std::size_t>(place);
  palette.colour[k] = colour;
  palette.red[k] = static_cast<float>(Widen5(colour & 31));
  palette.green[k] = static_cast<float>(Widen5(colour >> 5 & 31));
  palette.blue[k] = static_cast<float>(Widen5(colour >> 10 & 31));
}

FitPalette NewFitPalette(int32_t capacity, const std::vector<uint16_t>& fixedColours) {
  FitPalette p;
  p.capacity = capacity;
  const std::size_t slots = Slots(capacity);
  // Unused slots hold a far-off colour, which lets a search run over whole blocks of 16 without
  // testing `count`.
  p.red.assign(slots, kFarColour);
  p.green.assign(slots, kFarColour);
  p.blue.assign(slots, kFarColour);
  p.colour.assign(slots, 0);
  // Given colours beyond the number of slots are dropped, which keeps the writes below inside the
  // arrays.
  p.fixed = static_cast<int32_t>(std::min<std::size_t>(fixedColours.size(), slots));
  p.count = p.fixed;
  for (int32_t k = 0; k < p.fixed; ++k)
    SetPaletteColour(p, k, fixedColours[static_cast<std::size_t>(k)]);
  return p;
}

FitPoints CollectPoints(const std::vector<float>& red, const std::vector<float>& green,
                        const std::vector<float>& blue, const std::vector<int32_t>& indices) {
  std::vector<uint32_t> keys;
  keys.reserve(indices.size());
  for (const int32_t i : indices) {
    const auto at = static_cast<std::size_t>(i);
    // Components must be whole numbers from 0 to 255, or they would spill into their neighbour's
    // bits. Two pixels of (1, 2, 3) both give 0x010203 and become one point of weight 2.
    keys.push_back(static_cast<uint32_t>(red[at]) << 16 | static_cast<uint32_t>(green[at]) << 8 |
                   static_cast<uint32_t>(blue[at]));
  }
  // Sorting brings equal colours together and makes the points independent of the order of
  // `indices`.
  SortKeys(keys);
  FitPoints points;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && keys[i] == keys[i - 1]) {
      points.weight.back() += 1;
      continue;
    }
    points.red.push_back(static_cast<float>(keys[i] >> 16));
    points.green.push_back(static_cast<float>(keys[i] >> 8 & 255));
    points.blue.push_back(static_cast<float>(keys[i] & 255));
    points.weight.push_back(1);
  }
  return points;
}

double BuildPalette(const FitPoints& points, const ColourWeights& w, FitPalette& palette) {
  if (points.weight.empty()) return 0;
  // With no colour to start from, the mean of all points becomes the first; with given colours,
  // growth starts by splitting their clusters.
  if (palette.count == 0) {
    double sum[4] = {};
    for (std::size_t i = 0; i < points.weight.size(); ++i) {
      sum[0] += static_cast<double>(points.red[i]) * points.weight[i];
      sum[1] += static_cast<double>(points.green[i]) * points.weight[i];
      sum[2] += static_cast<double>(points.blue[i]) * points.weight[i];
      sum[3] += points.weight[i];
    }
    SetPaletteColour(palette, 0, LatticeColour(sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]));
    palette.count = 1;
  }
  Labels labels;
  LabelPoints(points, w, palette, labels);
  // Sized by capacity and not by count, so that colours added below already have an entry.
  std::vector<double> clusterError = ClusterErrors(points, labels, palette.capacity);
  while (palette.count < palette.capacity) {
    const auto worst = std::max_element(clusterError.begin(), clusterError.end());
    // What is left is drawn exactly or cannot be split, so the palette may end with fewer colours
    // than its capacity.
    if (*worst <= 0) break;
    const auto c = static_cast<int32_t>(worst - clusterError.begin());
    // The pass either adds a colour or sets one cluster's error to 0, so the loop must end.
    if (!SplitCluster(points, w, c, palette.count, labels, palette)) {
      *worst = 0;  // one colour, or both halves on one lattice point
      continue;
    }
    ++palette.count;
    // Only the two halves changed; the others' errors stay as they were.
    double half[2] = {};
    for (std::size_t i = 0; i < labels.place.size(); ++i) {
      const int32_t at = labels.place[i];
      if (at == c || at == palette.count - 1)
        half[at == c ? 0 : 1] += static_cast<double>(labels.distance[i]) * points.weight[i];
    }
    clusterError[static_cast<std::size_t>(c)] = half[0];
    clusterError[static_cast<std::size_t>(palette.count - 1)] = half[1];
  }
  // Up to 8 rounds and 2 replacements follow. The first step labels all the points anew, which the
  // splits did not do.
  return TrainPalette(points, w, 8, 2, palette);
}

double TrainPalette(const FitPoints& points, const ColourWeights& w, int32_t rounds,
                    int32_t replacements, FitPalette& palette) {
  Labels labels;
  double error = Lloyd(points, w, rounds, labels, palette);
  // A failed replacement changes nothing, so trying again would fail in the same way. The number
  // of colours stays the same throughout training.
  for (int32_t t = 0; t < replacements; ++t)
    if (!ReplaceWeakColour(points, w, error, labels, palette)) break;
  return error;
}
