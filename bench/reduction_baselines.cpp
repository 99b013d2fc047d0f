/*
 * Reduces a picture's colours in separate steps, as a yardstick for the joint reduction. The
 * opaque pixels are cut into cells, each cell is summed up as a short vector, and k-means groups
 * the vectors. The pixels of each group then yield one bank of up to 15 colours, and the banks go
 * to ReduceColours as fixed ones, which does the final drawing. The weighted error is computed
 * apart from this, from the request and a finished result, so different reductions can be compared
 * on equal terms.
 */
#include "reduction_baselines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>

#include "cells/colour_fitting.h"

namespace {

using Vector = std::vector<double>;

// The opaque pixels of each cell in the weighted space (each component times
// the square root of its weight), and their 8-bit components.
struct Cells {
  std::vector<std::vector<double>> scaled;  // per cell: r, g, b, r, g, b ...
  // Places are y * width + x, in the same order as scaled, one for every three values there.
  std::vector<std::vector<int32_t>> at;     // per cell: pixel places
};

Cells CutCells(std::span<const uint32_t> pixels, const ReductionRequest& r) {
  // Rounded up, so a partial cell at the edge counts: width 20 with cells of 8 gives 3 columns.
  const int32_t columns = (r.width + r.cellWidth - 1) / r.cellWidth;
  const int32_t rows = (r.height + r.cellHeight - 1) / r.cellHeight;
  // With the square roots applied here, a plain squared distance between scaled colours equals the
  // weighted squared error.
  const double scale[3] = {std::sqrt(double(r.weightRed)), std::sqrt(double(r.weightGreen)),
                           std::sqrt(double(r.weightBlue))};
  Cells cells;
  cells.scaled.resize(static_cast<size_t>(columns * rows));
  cells.at.resize(cells.scaled.size());
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t x = 0; x < r.width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * r.width + x];
      // Alpha below 128 counts as transparent; a cell with no other pixels stays empty in both
      // lists.
      if (p >> 24 < 128) continue;
      // The division must come before the product: with 3 columns and 8 x 8 cells, x = 17, y = 9
      // gives 1 * 3 + 2 = 5.
      const auto c = static_cast<size_t>(y / r.cellHeight * columns + x / r.cellWidth);
      for (int k = 0; k < 3; ++k)
        cells.scaled[c].push_back(double(p >> (16 - 8 * k) & 255) * scale[k]);
      cells.at[c].push_back(y * r.width + x);
    }
  return cells;
}

// The largest eigenvalue of a symmetric 3 x 3 matrix and its unit vector.
double MainAxis(const double cov[3][3], double v[3]) {
  // Power iteration: repeated multiplication by the matrix turns the vector towards the main axis,
  // and as v has length 1, the length of the product estimates the eigenvalue.
  v[0] = v[1] = v[2] = 1 / std::sqrt(3.0);
  double lambda = 0;
  for (int step = 0; step < 30; ++step) {
    double next[3] = {};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) next[a] += cov[a][b] * v[b];
    lambda = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    // A cell of one colour has a zero matrix; leaving here avoids dividing by zero.
    if (lambda == 0) return 0;
    for (int a = 0; a < 3; ++a) v[a] = next[a] / lambda;
  }
  if (v[0] + v[1] + v[2] < 0)
    for (int a = 0; a < 3; ++a) v[a] = -v[a];  // an axis has no sign: fix one
  return lambda;
}

// Needs at least one pixel, since the sums are divided by their number.
Vector Describe(const std::vector<double>& s, CellDescriptor descriptor) {
  const double n = double(s.size() / 3);
  double mean[3] = {};
  for (size_t i = 0; i < s.size(); ++i) mean[i % 3] += s[i] / n;
  Vector d(mean, mean + 3);
  if (descriptor == CellDescriptor::Mean) return d;
  double cov[3][3] = {};
  for (size_t i = 0; i < s.size(); i += 3)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) cov[a][b] += (s[i + a] - mean[a]) * (s[i + b] - mean[b]) / n;
  double v[3];
  const double l1 = MainAxis(cov, v);
  const double det = cov[0][0] * (cov[1][1] * cov[2][2] - cov[1][2] * cov[2][1]) -
                     cov[0][1] * (cov[1][0] * cov[2][2] - cov[1][2] * cov[2][0]) +
                     cov[0][2] * (cov[1][0] * cov[2][1] - cov[1][1] * cov[2][0]);
  // The other two eigenvalues from their sum (trace) and product (determinant).
  const double sum = std::max(0.0, cov[0][0] + cov[1][1] + cov[2][2] - l1);
  const double product = l1 > 0 ? std::max(0.0, det / l1) : 0;
  // The two are the roots of t * t - sum * t + product. Eigenvalues 9, 4 and 1 give sum 5, product
  // 4 and root 1.5, hence 4 and 1. The clamps keep rounding from putting a negative number under a
  // square root.
  const double root = std::sqrt(std::max(0.0, sum * sum / 4 - product));
  // Square roots of variances are in the same unit as the mean, so the parts can share one
  // distance.
  for (int a = 0; a < 3; ++a) d.push_back(std::sqrt(l1) * v[a]);
  d.push_back(std::sqrt(sum / 2 + root));
  d.push_back(std::sqrt(std::max(0.0, sum / 2 - root)));
  return d;
}

double Distance(const Vector& a, const Vector& b) {
  double d = 0;
  for (size_t k = 0; k < a.size(); ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

// Ties keep the lower index, so the grouping is repeatable; centres must not be empty.
size_t Nearest(const std::vector<Vector>& centres, const Vector& p) {
  size_t best = 0;
  for (size_t k = 1; k < centres.size(); ++k)
    if (Distance(p, centres[k]) < Distance(p, centres[best])) best = k;
  return best;
}

// k-means++ seeds from a fixed generator, then Lloyd rounds; each point's group.
std::vector<size_t> KMeans(const std::vector<Vector>& points, size_t groups) {
  std::mt19937 random(1);
  std::vector<Vector> centres{points[random() % points.size()]};
  while (centres.size() < std::min(groups, points.size())) {
    std::vector<double> d2;
    for (const Vector& p : points) d2.push_back(Distance(p, centres[Nearest(centres, p)]));
    // A point is picked in proportion to its squared distance from the nearest centre; one that
    // lies on a centre has weight 0.
    std::discrete_distribution<size_t> pick(d2.begin(), d2.end());
    centres.push_back(points[pick(random)]);
  }
  std::vector<size_t> group(points.size(), 0);
  for (int round = 0; round < 30; ++round) {
    for (size_t i = 0; i < points.size(); ++i) group[i] = Nearest(centres, points[i]);
    // The extra last slot counts the points of the group.
    std::vector<Vector> sum(centres.size(), Vector(points[0].size() + 1, 0.0));
    for (size_t i = 0; i < points.size(); ++i) {
      for (size_t k = 0; k < points[i].size(); ++k) sum[group[i]][k] += points[i][k];
      sum[group[i]].back() += 1;
    }
    // A group that lost its points keeps its old centre, as there is no mean to take.
    for (size_t g = 0; g < centres.size(); ++g)
      if (sum[g].back() > 0)
        for (size_t k = 0; k < centres[g].size(); ++k) centres[g][k] = sum[g][k] / sum[g].back();
  }
  return group;
}

// The 15 colours of one group by the colour fitting's own k-means.
std::vector<uint16_t> GroupBank(std::span<const uint32_t> pixels, const ReductionRequest& r,
                                const std::vector<int32_t>& at) {
  std::vector<float> red, green, blue;
  std::vector<int32_t> all;
  for (const int32_t i : at) {
    const uint32_t p = pixels[static_cast<size_t>(i)];
    red.push_back(float(p >> 16 & 255));
    green.push_back(float(p >> 8 & 255));
    blue.push_back(float(p & 255));
    // Lists 0, 1, 2 and so on: positions in the three component arrays, not places in the picture.
    all.push_back(static_cast<int32_t>(all.size()));
  }
  // The components above are unscaled, so the weights are passed here instead.
  const ColourWeights w{float(r.weightRed), float(r.weightGreen), float(r.weightBlue)};
  FitPalette bank = NewFitPalette(15, {});
  BuildPalette(CollectPoints(red, green, blue, all), w, bank);
  // The fitting may fill fewer than 15 places; only the filled ones are copied.
  return std::vector<uint16_t>(bank.colour.begin(), bank.colour.begin() + bank.count);
}

}  // namespace

ReductionResult BaselineReduction(std::span<const uint32_t> pixels, const ReductionRequest& request,
                                  CellDescriptor descriptor) {
  const Cells cells = CutCells(pixels, request);
  std::vector<Vector> points;
  // Cells without opaque pixels get no point, so this maps a point's index back to its cell.
  std::vector<size_t> cellOf;
  for (size_t c = 0; c < cells.scaled.size(); ++c)
    if (!cells.scaled[c].empty()) {
      points.push_back(Describe(cells.scaled[c], descriptor));
      cellOf.push_back(c);
    }
  // With nothing opaque there is nothing to group, and KMeans needs at least one point.
  if (points.empty()) return ReduceColours(pixels, request);
  const std::vector<size_t> group = KMeans(points, static_cast<size_t>(request.maxBanks));
  std::vector<std::vector<int32_t>> members(static_cast<size_t>(request.maxBanks));
  for (size_t i = 0; i < points.size(); ++i)
    for (const int32_t at : cells.at[cellOf[i]]) members[group[i]].push_back(at);
  ReductionRequest fixed = request;
  fixed.givenUse = GivenBanks::Fixed;
  // Groups without pixels add no bank, so fewer than maxBanks may be handed over.
  for (const std::vector<int32_t>& at : members)
    if (!at.empty()) fixed.givenBanks.push_back(GroupBank(pixels, request, at));
  return ReduceColours(pixels, fixed);
}

double WeightedError(std::span<const uint32_t> pixels, const ReductionRequest& request,
                     const ReductionResult& result) {
  const double weight[3] = {double(request.weightRed), double(request.weightGreen),
                            double(request.weightBlue)};
  double total = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] >> 24 < 128) continue;
    const uint16_t c = result.palette[result.indices[i]];
    // The two formats run in opposite order: red is the low five bits of c but bits 16 to 23 of
    // the pixel.
    for (int k = 0; k < 3; ++k) {
      const double shown = Widen5(c >> (5 * k) & 31);
      const double d = double(pixels[i] >> (16 - 8 * k) & 255) - shown;
      total += weight[k] * d * d;
    }
  }
  return total;
}
