#include "cells/colour_banks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// f(begin, end) over [0, n) cut into `threads` fixed contiguous parts; each
// part writes only its own items, so the result does not depend on the cut.
template <typename F>
void ForParts(int32_t n, int32_t threads, F f) {
  const int32_t parts = std::clamp(threads, 1, std::max(1, n));
  if (parts == 1) {
    f(0, n);
    return;
  }
  std::vector<std::thread> workers;
  for (int32_t p = 0; p < parts; ++p) {
    const int32_t begin = static_cast<int32_t>(int64_t{n} * p / parts);
    const int32_t end = static_cast<int32_t>(int64_t{n} * (p + 1) / parts);
    workers.emplace_back([=] { f(begin, end); });
  }
  for (std::thread& t : workers) t.join();
}

// The error of drawing cell `c` in `bank`; past `limit` it stops early and
// returns something above `limit`.
double CellError(const CellPixels& px, int32_t c, const FitPalette& bank, const ColourWeights& w,
                 double limit) {
  double error = 0;
  const auto end = static_cast<std::size_t>(px.start[static_cast<std::size_t>(c) + 1]);
  for (auto i = static_cast<std::size_t>(px.start[static_cast<std::size_t>(c)]); i < end; ++i) {
    error += NearestDistance(bank, w, px.red[i], px.green[i], px.blue[i]);
    if ((i & 3) == 3 && error > limit) return error;
  }
  return error;
}

bool Before(double e, int32_t b, double bestE, int32_t bestB) {
  return e < bestE || (e == bestE && b < bestB);
}

// What bounds a cell's error from below in any bank: its mean colour m, the
// mean weighted distance r of its pixels from m, and their count n. A pixel p
// is at least D - |p - m| from every colour of a bank whose nearest colour to
// m is D away (the weighted distance's square root is a norm), so by
// convexity the cell's error there is at least n.max(0, D - r)^2.
struct CellFloor {
  float red = 0, green = 0, blue = 0;
  double radius = 0, count = 0;
};

CellFloor FloorOf(const CellPixels& px, int32_t c, const ColourWeights& w) {
  CellFloor f;
  const auto begin = static_cast<std::size_t>(px.start[static_cast<std::size_t>(c)]);
  const auto end = static_cast<std::size_t>(px.start[static_cast<std::size_t>(c) + 1]);
  double sum[3] = {};
  for (std::size_t i = begin; i < end; ++i) {
    sum[0] += px.red[i];
    sum[1] += px.green[i];
    sum[2] += px.blue[i];
  }
  f.count = static_cast<double>(end - begin);
  f.red = static_cast<float>(sum[0] / f.count);
  f.green = static_cast<float>(sum[1] / f.count);
  f.blue = static_cast<float>(sum[2] / f.count);
  for (std::size_t i = begin; i < end; ++i)
    f.radius += std::sqrt(static_cast<double>(
        Distance(w, px.red[i] - f.red, px.green[i] - f.green, px.blue[i] - f.blue)));
  f.radius /= f.count;
  return f;
}

// The floor a little lowered, so float rounding never lifts it above the
// real error and the pruning never changes a choice.
double Floor(const CellFloor& f, const FitPalette& bank, const ColourWeights& w) {
  const double d = std::sqrt(static_cast<double>(NearestDistance(bank, w, f.red, f.green, f.blue)));
  const double gap = std::max(0.0, d - f.radius);
  return f.count * gap * gap * (1 - 1e-4);
}

// The banks in the order to try them: the cell's present bank first (mostly
// the best, so the others stop early), then by rising floor.
std::vector<int32_t> TryOrder(const std::vector<double>& floor, int32_t first) {
  std::vector<int32_t> order;
  for (int32_t b = 0; b < static_cast<int32_t>(floor.size()); ++b)
    if (b != first) order.push_back(b);
  std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    return Before(floor[static_cast<std::size_t>(x)], x, floor[static_cast<std::size_t>(y)], y);
  });
  order.insert(order.begin(), first);
  return order;
}

// What is known of cell `c` in each bank: for a bank changed since, its floor.
void KnownFor(const CellPixels& px, const std::vector<FitPalette>& banks, const ColourWeights& w,
              const std::vector<uint8_t>& valid, int32_t c, CellAssignment& a) {
  const std::size_t row = static_cast<std::size_t>(c) * a.stride;
  bool floorTaken = false;
  CellFloor cell;
  for (std::size_t b = 0; b < banks.size(); ++b) {
    if (valid[b]) continue;
    if (!floorTaken) cell = FloorOf(px, c, w);
    floorTaken = true;
    a.known[row + b] = Floor(cell, banks[b], w);
    a.exact[row + b] = 0;
  }
}

// With `withSecond` also the second-best bank; without, every other bank
// stops as soon as it is worse than the best so far. A bank whose floor
// already loses to the best (or second) is not drawn at all, and an error
// known exactly is not drawn again.
void AssignCell(const CellPixels& px, const std::vector<FitPalette>& banks, const ColourWeights& w,
                const std::vector<uint8_t>& valid, int32_t c, bool withSecond, CellAssignment& a) {
  const auto at = static_cast<std::size_t>(c);
  const auto n = static_cast<int32_t>(banks.size());
  if (px.start[at] == px.start[at + 1]) {
    a.bank[at] = a.second[at] = 0;
    a.error[at] = a.secondError[at] = 0;
    return;
  }
  KnownFor(px, banks, w, valid, c, a);
  double* known = &a.known[at * a.stride];
  uint8_t* exact = &a.exact[at * a.stride];
  double best = kNone, second = kNone;
  int32_t bestBank = n, secondBank = n;
  const int32_t first = a.bank[at] >= 0 && a.bank[at] < n ? a.bank[at] : 0;
  for (const int32_t b : TryOrder(std::vector<double>(known, known + n), first)) {
    const double limit = withSecond ? second : best;
    const auto k = static_cast<std::size_t>(b);
    if (!Before(known[k], b, limit, withSecond ? secondBank : bestBank)) continue;
    double e = known[k];
    if (!exact[k]) {
      e = CellError(px, c, banks[k], w, limit);
      known[k] = e;
      exact[k] = e <= limit ? 1 : 0;  // past the limit it may have stopped early
    }
    if (Before(e, b, best, bestBank)) {
      second = best;
      secondBank = bestBank;
      best = e;
      bestBank = b;
    } else if (Before(e, b, second, secondBank)) {
      second = e;
      secondBank = b;
    }
  }
  a.bank[at] = bestBank;
  a.error[at] = best;
  a.second[at] = secondBank < n ? secondBank : bestBank;
  a.secondError[at] = secondBank < n ? second : best;
}

// Which banks still have the colours `known` was filled for; the store made
// ready for the banks there are now.
std::vector<uint8_t> StillKnown(const CellPixels& px, const std::vector<FitPalette>& banks,
                                const BankChoice& choice, CellAssignment& a) {
  if (banks.size() > a.stride) {
    a.stride = std::max(banks.size(), static_cast<std::size_t>(std::max(1, choice.maxBanks)));
    a.known.assign(static_cast<std::size_t>(px.cells) * a.stride, 0);
    a.exact.assign(a.known.size(), 0);
    a.seen.clear();
  }
  std::vector<uint8_t> valid(banks.size(), 0);
  a.seen.resize(banks.size());
  for (std::size_t b = 0; b < banks.size(); ++b) {
    const std::vector<uint16_t> now(banks[b].colour.begin(),
                                    banks[b].colour.begin() + banks[b].count);
    valid[b] = !a.seen[b].empty() && a.seen[b] == now ? 1 : 0;
    a.seen[b] = now;
  }
  return valid;
}

double TotalError(const CellAssignment& a) {
  double total = 0;
  for (const double e : a.error) total += e;
  return total;
}

std::vector<int32_t> PixelsOf(const CellPixels& px, const std::vector<int32_t>& cells) {
  std::vector<int32_t> out;
  for (const int32_t c : cells)
    for (int32_t i = px.start[static_cast<std::size_t>(c)];
         i < px.start[static_cast<std::size_t>(c) + 1]; ++i)
      out.push_back(i);
  return out;
}

std::vector<int32_t> CellsOf(const CellPixels& px, const CellAssignment& a, int32_t bank) {
  std::vector<int32_t> cells;
  for (int32_t c = 0; c < px.cells; ++c)
    if (a.bank[static_cast<std::size_t>(c)] == bank &&
        px.start[static_cast<std::size_t>(c)] < px.start[static_cast<std::size_t>(c) + 1])
      cells.push_back(c);
  return cells;
}

double Train(const CellPixels& px, const std::vector<int32_t>& cells, const ColourWeights& w,
             int32_t rounds, int32_t replacements, FitPalette& bank) {
  const FitPoints points = CollectPoints(px.red, px.green, px.blue, PixelsOf(px, cells));
  if (bank.count < bank.capacity) return BuildPalette(points, w, bank);
  return TrainPalette(points, w, rounds, replacements, bank);
}

// Retrains the trainable banks in `which` on the cells they now hold.
void Retrain(const CellPixels& px, const BankChoice& choice, const CellAssignment& a,
             const std::vector<int32_t>& which, int32_t rounds, int32_t replacements,
             std::vector<FitPalette>& banks) {
  ForParts(static_cast<int32_t>(which.size()), choice.threads, [&](int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; ++i) {
      const int32_t b = which[static_cast<std::size_t>(i)];
      if (b < choice.givenBanks && !choice.trainGiven) continue;
      FitPalette& bank = banks[static_cast<std::size_t>(b)];
      if (bank.fixed == bank.capacity) continue;
      const std::vector<int32_t> cells = CellsOf(px, a, b);
      if (!cells.empty()) Train(px, cells, choice.weights, rounds, replacements, bank);
    }
  });
}

// Reassigns all cells and retrains the banks that gained or lost a cell.
void Settle(const CellPixels& px, const BankChoice& choice, int32_t rounds, int32_t replacements,
            std::vector<FitPalette>& banks, CellAssignment& a) {
  const std::vector<int32_t> before = a.bank;
  AssignCells(px, banks, choice, a);
  std::vector<char> changed(banks.size(), 0);
  for (std::size_t c = 0; c < before.size(); ++c) {
    if (before[c] == a.bank[c]) continue;
    if (before[c] >= 0 && before[c] < static_cast<int32_t>(banks.size()))
      changed[static_cast<std::size_t>(before[c])] = 1;
    changed[static_cast<std::size_t>(a.bank[c])] = 1;
  }
  std::vector<int32_t> which;
  for (std::size_t b = 0; b < changed.size(); ++b)
    if (changed[b]) which.push_back(static_cast<int32_t>(b));
  Retrain(px, choice, a, which, rounds, replacements, banks);
  if (!which.empty()) AssignCells(px, banks, choice, a);
}

// A cell's mean colour, the descriptor banks are split by.
struct CellMean {
  double red = 0, green = 0, blue = 0, weight = 0;
};

CellMean MeanOf(const CellPixels& px, int32_t c) {
  CellMean m;
  for (int32_t i = px.start[static_cast<std::size_t>(c)];
       i < px.start[static_cast<std::size_t>(c) + 1]; ++i) {
    m.red += px.red[static_cast<std::size_t>(i)];
    m.green += px.green[static_cast<std::size_t>(i)];
    m.blue += px.blue[static_cast<std::size_t>(i)];
    m.weight += 1;
  }
  m.red /= m.weight;
  m.green /= m.weight;
  m.blue /= m.weight;
  return m;
}

double MeanDistance(const ColourWeights& w, const CellMean& a, const CellMean& b) {
  const double dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return w.red * dr * dr + w.green * dg * dg + w.blue * db * db;
}

// Two groups of `cells` by 2-means on their mean colours, seeded by the two
// cells far apart; `side` is 0 or 1 for each.
std::vector<int32_t> TwoGroups(const CellPixels& px, const ColourWeights& w,
                               const std::vector<int32_t>& cells) {
  std::vector<CellMean> means;
  CellMean all;
  for (const int32_t c : cells) {
    means.push_back(MeanOf(px, c));
    all.red += means.back().red / static_cast<double>(cells.size());
    all.green += means.back().green / static_cast<double>(cells.size());
    all.blue += means.back().blue / static_cast<double>(cells.size());
  }
  auto farthest = [&](const CellMean& from) {
    std::size_t f = 0;
    for (std::size_t i = 1; i < means.size(); ++i)
      if (MeanDistance(w, means[i], from) > MeanDistance(w, means[f], from)) f = i;
    return means[f];
  };
  CellMean seed[2];
  seed[0] = farthest(all);
  seed[1] = farthest(seed[0]);
  std::vector<int32_t> side(cells.size(), 0);
  for (int32_t round = 0; round < 4; ++round) {
    CellMean next[2];
    for (std::size_t i = 0; i < means.size(); ++i) {
      side[i] = MeanDistance(w, means[i], seed[1]) < MeanDistance(w, means[i], seed[0]) ? 1 : 0;
      CellMean& n = next[side[i]];
      n.red += means[i].red * means[i].weight;
      n.green += means[i].green * means[i].weight;
      n.blue += means[i].blue * means[i].weight;
      n.weight += means[i].weight;
    }
    for (CellMean& n : next) {
      if (n.weight == 0) return side;
      n.red /= n.weight;
      n.green /= n.weight;
      n.blue /= n.weight;
    }
    seed[0] = next[0];
    seed[1] = next[1];
  }
  return side;
}

// Bank `from` split in two by its cells' mean colours, the second half into
// bank `into` (a new bank when it is banks.size()); then the cells of both
// choose between the two by their real error, twice, retraining both.
void SplitBank(const CellPixels& px, const BankChoice& choice, int32_t from, int32_t into,
               std::vector<FitPalette>& banks, CellAssignment& a) {
  const std::vector<int32_t> cells = CellsOf(px, a, from);
  const std::vector<int32_t> side = TwoGroups(px, choice.weights, cells);
  std::vector<int32_t> group[2];
  for (std::size_t i = 0; i < cells.size(); ++i) group[side[i]].push_back(cells[i]);
  if (group[0].empty() || group[1].empty()) return;
  FitPalette& kept = banks[static_cast<std::size_t>(from)];
  const int32_t capacity = kept.capacity;
  if (from >= choice.givenBanks || choice.trainGiven) {
    kept = NewFitPalette(
        capacity, std::vector<uint16_t>(kept.colour.begin(), kept.colour.begin() + kept.fixed));
    Train(px, group[0], choice.weights, 0, 0, kept);
  }
  FitPalette fresh = NewFitPalette(capacity, {});
  Train(px, group[1], choice.weights, 0, 0, fresh);
  if (into == static_cast<int32_t>(banks.size())) {
    banks.push_back(std::move(fresh));
  } else {
    banks[static_cast<std::size_t>(into)] = std::move(fresh);
  }
  for (int32_t round = 0; round < 2; ++round) {
    std::vector<int32_t> mine[2];
    for (const int32_t c : cells) {
      const double e0 =
          CellError(px, c, banks[static_cast<std::size_t>(from)], choice.weights, kNone);
      const double e1 = CellError(px, c, banks[static_cast<std::size_t>(into)], choice.weights, e0);
      a.bank[static_cast<std::size_t>(c)] = e1 < e0 ? into : from;
    }
    Retrain(px, choice, a, {from, into}, 3, 1, banks);
  }
}

std::vector<double> BankErrors(const CellAssignment& a, std::size_t banks) {
  std::vector<double> error(banks, 0.0);
  for (std::size_t c = 0; c < a.bank.size(); ++c)
    error[static_cast<std::size_t>(a.bank[c])] += a.error[c];
  return error;
}

int32_t WorstBank(const std::vector<double>& error, int32_t skip) {
  int32_t worst = -1;
  for (int32_t b = 0; b < static_cast<int32_t>(error.size()); ++b)
    if (b != skip &&
        (worst < 0 || error[static_cast<std::size_t>(b)] > error[static_cast<std::size_t>(worst)]))
      worst = b;
  return worst;
}

// The bank that costs least to lose emptied into the second choices of its
// cells and used to split the worst bank; kept only when the total falls.
bool ReplaceWeakBank(const CellPixels& px, const BankChoice& choice, std::vector<FitPalette>& banks,
                     CellAssignment& a) {
  AssignCells(px, banks, choice, a, true);
  std::vector<double> loss(banks.size(), 0.0);
  for (std::size_t c = 0; c < a.bank.size(); ++c)
    loss[static_cast<std::size_t>(a.bank[c])] += a.secondError[c] - a.error[c];
  int32_t weak = -1;
  for (int32_t b = choice.givenBanks; b < static_cast<int32_t>(banks.size()); ++b)
    if (weak < 0 || loss[static_cast<std::size_t>(b)] < loss[static_cast<std::size_t>(weak)])
      weak = b;
  const int32_t worst = WorstBank(BankErrors(a, banks.size()), weak);
  if (weak < 0 || worst < 0) return false;
  const std::vector<FitPalette> keptBanks = banks;
  const CellAssignment keptAssignment = a;
  const double before = TotalError(a);
  for (std::size_t c = 0; c < a.bank.size(); ++c)
    if (a.bank[c] == weak) a.bank[c] = a.second[c];
  SplitBank(px, choice, worst, weak, banks, a);
  Settle(px, choice, 2, 0, banks, a);
  if (TotalError(a) < before) return true;
  banks = keptBanks;
  a = keptAssignment;
  return false;
}

// The cells with an opaque pixel and their mean colours.
void CellMeans(const CellPixels& px, std::vector<int32_t>& cells, std::vector<CellMean>& means) {
  for (int32_t c = 0; c < px.cells; ++c) {
    if (px.start[static_cast<std::size_t>(c)] == px.start[static_cast<std::size_t>(c) + 1])
      continue;
    cells.push_back(c);
    means.push_back(MeanOf(px, c));
  }
}

// k-means++ seeds on the cells' means, each chosen with a probability that
// grows with its pixels and its distance to the seeds so far, drawn from a
// fixed sequence so every run picks the same.
std::vector<CellMean> SeedMeans(const std::vector<CellMean>& means, const ColourWeights& w,
                                std::size_t groups) {
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto uniform = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::vector<double> nearest(means.size(), kNone);
  std::vector<CellMean> seeds{means[means.size() / 2]};
  while (seeds.size() < groups) {
    double total = 0;
    for (std::size_t i = 0; i < means.size(); ++i) {
      nearest[i] = std::min(nearest[i], MeanDistance(w, means[i], seeds.back()));
      total += nearest[i] * means[i].weight;
    }
    if (total <= 0) break;
    double pick = uniform() * total;
    std::size_t chosen = 0;
    for (; chosen + 1 < means.size(); ++chosen) {
      pick -= nearest[chosen] * means[chosen].weight;
      if (pick < 0 && nearest[chosen] > 0) break;
    }
    seeds.push_back(means[chosen]);
  }
  return seeds;
}

std::size_t NearestSeed(const std::vector<CellMean>& seeds, const ColourWeights& w,
                        const CellMean& m) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < seeds.size(); ++k)
    if (MeanDistance(w, m, seeds[k]) < MeanDistance(w, m, seeds[best])) best = k;
  return best;
}

// Cells grouped by k-means on their mean colours, the groups' banks trained
// on their pixels: a start the splitting does not reach on some pictures.
void GroupByMeans(const CellPixels& px, const BankChoice& choice, std::vector<FitPalette>& banks,
                  CellAssignment& a) {
  std::vector<int32_t> cells;
  std::vector<CellMean> means;
  CellMeans(px, cells, means);
  if (cells.empty()) return;
  std::vector<CellMean> seeds =
      SeedMeans(means, choice.weights, static_cast<std::size_t>(choice.maxBanks));
  std::vector<std::size_t> group(cells.size(), 0);
  for (int32_t round = 0; round < 20; ++round) {
    std::vector<CellMean> sum(seeds.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      group[i] = NearestSeed(seeds, choice.weights, means[i]);
      CellMean& s = sum[group[i]];
      s.red += means[i].red * means[i].weight;
      s.green += means[i].green * means[i].weight;
      s.blue += means[i].blue * means[i].weight;
      s.weight += means[i].weight;
    }
    for (std::size_t k = 0; k < seeds.size(); ++k)
      if (sum[k].weight > 0)
        seeds[k] = {sum[k].red / sum[k].weight, sum[k].green / sum[k].weight,
                    sum[k].blue / sum[k].weight, sum[k].weight};
  }
  std::vector<int32_t> bankOf(seeds.size(), -1);
  a.bank.assign(static_cast<std::size_t>(px.cells), 0);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    int32_t& b = bankOf[group[i]];
    if (b < 0) b = static_cast<int32_t>(banks.size());
    if (b == static_cast<int32_t>(banks.size()))
      banks.push_back(NewFitPalette(choice.capacity, {}));
    a.bank[static_cast<std::size_t>(cells[i])] = b;
  }
  std::vector<int32_t> all(banks.size());
  for (std::size_t b = 0; b < all.size(); ++b) all[b] = static_cast<int32_t>(b);
  Retrain(px, choice, a, all, 0, 0, banks);
  Settle(px, choice, 2, 0, banks, a);
}

// Banks grown from one by splitting the worst.
void GrowBanks(const CellPixels& px, const BankChoice& choice, std::vector<FitPalette>& banks,
               CellAssignment& a) {
  if (banks.empty()) {
    std::vector<int32_t> all;
    for (int32_t c = 0; c < px.cells; ++c) all.push_back(c);
    banks.push_back(NewFitPalette(choice.capacity, {}));
    Train(px, all, choice.weights, 0, 0, banks.back());
  }
  Settle(px, choice, 3, 1, banks, a);
  std::vector<char> stuck;  // banks whose cells all look alike: split another
  while (choice.growBanks && static_cast<int32_t>(banks.size()) < choice.maxBanks) {
    std::vector<double> error = BankErrors(a, banks.size());
    stuck.resize(banks.size(), 0);
    for (std::size_t b = 0; b < banks.size(); ++b)
      if (stuck[b] || CellsOf(px, a, static_cast<int32_t>(b)).size() < 2) error[b] = 0;
    const int32_t worst = WorstBank(error, -1);
    if (worst < 0 || error[static_cast<std::size_t>(worst)] == 0) break;
    const std::size_t had = banks.size();
    SplitBank(px, choice, worst, static_cast<int32_t>(had), banks, a);
    if (banks.size() == had) {
      stuck[static_cast<std::size_t>(worst)] = 1;
      continue;
    }
    // At 2, 4, 8 ... banks all cells choose again; between, only the split's.
    if ((banks.size() & (banks.size() - 1)) == 0) Settle(px, choice, 2, 0, banks, a);
    std::fill(stuck.begin(), stuck.end(), 0);
  }
}

// Rounds of moving cells, retraining, and replacing the weakest bank.
void Refine(const CellPixels& px, const BankChoice& choice, std::vector<FitPalette>& banks,
            CellAssignment& a) {
  Settle(px, choice, 2, 0, banks, a);
  if (!choice.growBanks && !choice.trainGiven) return;
  for (int32_t round = 0; round < 3; ++round) {
    const double before = TotalError(a);
    Settle(px, choice, 3, 1, banks, a);
    if (choice.growBanks && static_cast<int32_t>(banks.size()) > choice.givenBanks + 1)
      ReplaceWeakBank(px, choice, banks, a);
    if (before - TotalError(a) < before * 1e-3) break;
  }
}

}  // namespace

void AssignCells(const CellPixels& pixels, const std::vector<FitPalette>& banks,
                 const BankChoice& choice, CellAssignment& a, bool withSecond) {
  const auto cells = static_cast<std::size_t>(pixels.cells);
  a.bank.resize(cells, -1);
  a.second.resize(cells, 0);
  a.error.resize(cells, 0);
  a.secondError.resize(cells, 0);
  const std::vector<uint8_t> valid = StillKnown(pixels, banks, choice, a);
  ForParts(pixels.cells, choice.threads, [&](int32_t begin, int32_t end) {
    for (int32_t c = begin; c < end; ++c)
      AssignCell(pixels, banks, choice.weights, valid, c, withSecond, a);
  });
}

void ChooseBanks(const CellPixels& px, const BankChoice& choice, std::vector<FitPalette>& banks,
                 CellAssignment& a) {
  const bool second = banks.empty() && choice.growBanks && choice.maxBanks > 1;
  GrowBanks(px, choice, banks, a);
  if (second) {
    // The refining rounds only for the better start: they rarely reorder them.
    std::vector<FitPalette> byMeans;
    CellAssignment byMeansAssignment;
    GroupByMeans(px, choice, byMeans, byMeansAssignment);
    if (!byMeans.empty() && TotalError(byMeansAssignment) < TotalError(a)) {
      banks = std::move(byMeans);
      a = std::move(byMeansAssignment);
    }
  }
  Refine(px, choice, banks, a);
}
