// Colour reduction on truecolour pictures (bench/fetch_pictures.sh fetches a
// set): each PNG of the folder scaled to cover 256 x 256 and 240 x 160 and
// cut to it, reduced to 16, 8 and 4 banks of 15 colours in 8 x 8 cells on one
// thread; PSNR a picture, the means and the times, beside two simpler
// reductions (reduction_baselines.h) and beside the weights 2 : 4 : 1. Then
// one picture at 1024 x 1024 on 1, 2, 4 and 8 threads.
//   bench_reduction DIR [runs [small]]   (small: without the 1024 x 1024 runs)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/input_decoders.h"
#include "cells/colour_reduction.h"
#include "core/bitmap_format.h"
#include "reduction_baselines.h"

namespace {

// The pixels are packed without row padding: pixel (x, y) is at y * width + x, and the vector
// holds exactly width * height entries.
struct Picture {
  std::string name;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// The plain 32-bit picture the decoders give, as pixels top row first.
bool ReadPicture(const std::filesystem::path& path, Picture& out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string message;
  // The decoder replaces the contents of `file`: PNG bytes go in, a BMP comes out, and everything
  // below reads the BMP.
  if (!DecodeInputImage(file, path.string(), message, Language::English, PictureReading::ByColour))
    return false;
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(file, width, height, bits);
  // The indexing below assumes four bytes a pixel, so a picture decoded to another depth is
  // refused and main skips it.
  if (bits != 32) return false;
  out.name = path.stem().string();
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Rows of 32-bit pixels are always a multiple of four bytes, so no stride is needed; height
      // - 1 - y turns the bottom-up rows over.
      const uint8_t* p =
          &file[kBmpHeaderBytes + (static_cast<size_t>(height - 1 - y) * width + x) * 4];
      // The bytes are stored blue, green, red, alpha: 10 20 30 FF in hexadecimal becomes
      // 0xFF302010.
      out.pixels[static_cast<size_t>(y) * width + x] =
          uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  return true;
}

// Scaled by area averaging to cover width x height, then cut at the centre.
Picture Fit(const Picture& src, int32_t width, int32_t height) {
  // The larger ratio makes both sides reach the target. For 512 x 384 into 240 x 160 the ratios
  // are 0.469 and 0.417; the first gives 240 x 180, so only the height is cut.
  const double scale = std::max(double(width) / src.width, double(height) / src.height);
  // Half of the overhang on each axis, in target pixels: in the 240 x 180 example fx is 0 and fy
  // is 10.
  const double fx = (src.width * scale - width) / 2, fy = (src.height * scale - height) / 2;
  Picture out{src.name + "@" + std::to_string(width) + "x" + std::to_string(height), width, height,
              std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The span of source pixels under this target pixel. At a scale of 0.46875 and fx = 0, x = 0
      // covers 0 to 2.13: source columns 0 and 1 whole and 0.13 of column 2. When enlarging, the
      // span is narrower than one source pixel.
      const double x0 = (x + fx) / scale, x1 = (x + 1 + fx) / scale;
      const double y0 = (y + fy) / scale, y1 = (y + 1 + fy) / scale;
      double sum[4] = {}, area = 0;
      // The upper bound is clamped to the picture, since rounding in y1 can carry the last row
      // just past the edge.
      for (int32_t sy = int32_t(y0); sy < std::min<int32_t>(src.height, int32_t(std::ceil(y1)));
           ++sy)
        for (int32_t sx = int32_t(x0); sx < std::min<int32_t>(src.width, int32_t(std::ceil(x1)));
             ++sx) {
          // The overlap of the source pixel with the span, as width times height; it is the weight
          // of that pixel in the average.
          const double a = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                           (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
          if (a <= 0) continue;
          const uint32_t p = src.pixels[static_cast<size_t>(sy) * src.width + sx];
          // The four bytes are averaged separately, alpha like the colours, on the stored values.
          for (int c = 0; c < 4; ++c) sum[c] += a * (p >> (8 * c) & 255);
          area += a;
        }
      uint32_t v = 0;
      // Dividing by the area actually summed keeps the average right at clamped edges. An average
      // of bytes stays within 0 to 255, so no channel spills into its neighbour.
      for (int c = 0; c < 4; ++c) v |= uint32_t(std::lround(sum[c] / area)) << (8 * c);
      out.pixels[static_cast<size_t>(y) * width + x] = v;
    }
  return out;
}

// Times the reduction alone and returns the median; `out` keeps the result of the last run. `runs`
// must be at least 1, which main ensures. An even count takes the upper middle one: the third of
// four.
double Seconds(const Picture& p, const ReductionRequest& r, int runs, ReductionResult& out) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    out = ReduceColours(p.pixels, r);
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Fields not set here, among them the colour weights, keep the defaults of ReductionRequest.
ReductionRequest RequestFor(const Picture& p, int32_t banks, int32_t threads) {
  ReductionRequest r;
  r.width = p.width;
  r.height = p.height;
  r.maxBanks = banks;
  r.threads = threads;
  return r;
}

// The figures of one picture at one bank count.
struct Row {
  // The first four are PSNRs in dB; `seconds` is the median time of our own reduction.
  double ours = 0, byMean = 0, byAxis = 0, otherWeights = 0, seconds = 0;
  double error = 0, bestBaselineError = 0;                        // weighted: what both minimise
  double Gap() const { return std::max(byMean, byAxis) - ours; }  // > 0: a baseline is better
};

// Only our own reduction is timed. The baselines and the other weights run once each, on the same
// pixels, cells and bank count, so the figures of a row can be compared directly.
Row Measure(const Picture& p, int32_t banks, int runs) {
  Row row;
  ReductionResult out;
  const ReductionRequest r = RequestFor(p, banks, 1);
  row.seconds = Seconds(p, r, runs, out);
  row.ours = out.psnr;
  const ReductionResult byMean = BaselineReduction(p.pixels, r, CellDescriptor::Mean);
  const ReductionResult byAxis = BaselineReduction(p.pixels, r, CellDescriptor::MeanAxis);
  row.byMean = byMean.psnr;
  row.byAxis = byAxis.psnr;
  row.error = WeightedError(p.pixels, r, out);
  // The baseline is chosen by PSNR, as in Gap, so the two errors describe the same pair of results
  // that the gap compares.
  row.bestBaselineError = WeightedError(p.pixels, r, row.byMean > row.byAxis ? byMean : byAxis);
  // Only red and blue change; green keeps its default, which gives the 2 : 4 : 1 of the summary.
  ReductionRequest other = r;
  other.weightRed = 2;
  other.weightBlue = 1;
  row.otherWeights = ReduceColours(p.pixels, other).psnr;
  return row;
}

// The arrays are indexed by bank count in the order 16, 8, 4, and hold plain sums until
// PrintTotals divides them. worstGap starts far below any real gap, so the first row replaces it
// even when no baseline wins.
struct Totals {
  double ours[3] = {}, byMean[3] = {}, byAxis[3] = {}, otherWeights[3] = {};
  double slowest256 = 0, worstGap = -1e9;
  std::string worstGapAt;
  std::vector<double> times256;
  std::vector<std::string> lows;  // each LOW row's weighted errors
};

// Prints one line for a fitted picture and adds its figures to the totals. The time shown is that
// of the slowest of the three bank counts.
void PrintPicture(const Picture& p, int runs, Totals& t) {
  static const int32_t kBanks[3] = {16, 8, 4};
  std::printf("%-40s", p.name.c_str());
  double seconds = 0;
  for (int i = 0; i < 3; ++i) {
    const Row row = Measure(p, kBanks[i], runs);
    t.ours[i] += row.ours;
    t.byMean[i] += row.byMean;
    t.byAxis[i] += row.byAxis;
    t.otherWeights[i] += row.otherWeights;
    seconds = std::max(seconds, row.seconds);
    if (row.Gap() > t.worstGap) {
      t.worstGap = row.Gap();
      t.worstGapAt = p.name + " N=" + std::to_string(kBanks[i]);
    }
    // Ours at 30.0 dB against a baseline at 30.4 is a gap of 0.4 and is noted. The weighted errors
    // show whether ours still did better by the measure it minimises. The limit must agree with
    // the one in the printf below and with the heading in main.
    if (row.Gap() > 0.3) {
      char note[200];
      std::snprintf(note, sizeof note, "%s N=%d: weighted error ours %.4g, best baseline %.4g",
                    p.name.c_str(), kBanks[i], row.error, row.bestBaselineError);
      t.lows.push_back(note);
    }
    std::printf(" | %6.2f %6.2f %6.2f %s", row.ours, row.byMean, row.byAxis,
                row.Gap() <= 0.3 ? "ok" : "LOW");
  }
  std::printf(" | %6.3f\n", seconds);
  // Only the 256 x 256 fits enter the time summary; the 240 x 160 ones have fewer pixels and would
  // pull the median down.
  if (p.width == 256) {
    t.times256.push_back(seconds);
    t.slowest256 = std::max(t.slowest256, seconds);
  }
}

// `n` is the number of fitted pictures, two for each source. Takes the totals by reference because
// it sorts the times in place.
void PrintTotals(Totals& t, double n) {
  const char* names[4] = {"ours (3:4:2)", "by mean colour", "by 8-D descriptor", "ours at 2:4:1"};
  // Must stay in the same order as the names above, as the loop pairs them by index.
  const double* sums[4] = {t.ours, t.byMean, t.byAxis, t.otherWeights};
  std::printf("\nmean PSNR (dB)            N=16     N=8     N=4\n");
  for (int m = 0; m < 4; ++m)
    std::printf("%-22s %7.2f %7.2f %7.2f\n", names[m], sums[m][0] / n, sums[m][1] / n,
                sums[m][2] / n);
  std::printf("worst gap to the best baseline: %+.2f dB (%s)\n", t.worstGap, t.worstGapAt.c_str());
  for (const std::string& low : t.lows) std::printf("LOW %s\n", low.c_str());
  std::sort(t.times256.begin(), t.times256.end());
  if (!t.times256.empty())
    std::printf("256x256, one thread, slowest bank count: median %.3f s, slowest %.3f s\n",
                t.times256[t.times256.size() / 2], t.slowest256);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [runs [small]]\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for text that is not a number; raising it to 1 keeps the median in Seconds from
  // indexing an empty list.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.path().extension() == ".png") paths.push_back(entry.path());
  // Directory iteration has no fixed order. Sorting keeps the report the same between runs and
  // fixes which picture becomes sources[0].
  std::sort(paths.begin(), paths.end());
  std::vector<Picture> sources;
  Totals totals;
  std::printf(
      "%-40s | N=16: ours  mean  8-D   | N=8 ...                | N=4 ...                | s\n",
      "picture (PSNR dB; ok: ours within 0.3 dB of the best)");
  double count = 0;
  for (const auto& path : paths) {
    Picture p;
    if (!ReadPicture(path, p)) {
      std::fprintf(stderr, "skipped %s\n", path.string().c_str());
      continue;
    }
    // Kept at full size, so that the large picture below is scaled from the original and not from
    // a reduced copy.
    sources.push_back(p);
    for (const auto& [w, h] : {std::pair{256, 256}, std::pair{240, 160}}) {
      PrintPicture(Fit(p, w, h), runs, totals);
      count += 1;
    }
  }
  PrintTotals(totals, count);
  // The check for no sources has to come before sources[0] is read.
  if (sources.empty() || (argc > 3 && std::string(argv[3]) == "small")) return 0;
  const Picture big = Fit(sources[0], 1024, 1024);
  for (const int32_t threads : {1, 2, 4, 8}) {
    ReductionResult out;
    // The PSNR is printed beside each time, so a result that changed with the thread count would
    // show up here.
    const double t = Seconds(big, RequestFor(big, 16, threads), runs, out);
    std::printf("%s, 16 banks, %d threads: %.3f s, %.2f dB\n", big.name.c_str(), threads, t,
                out.psnr);
  }
  return 0;
}
