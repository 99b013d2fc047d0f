// Colour reduction on truecolour pictures (bench/fetch_pictures.sh fetches a
// set): each PNG of the folder scaled to cover 256 x 256 and 240 x 160 and
// cut to it, reduced to 16, 8 and 4 banks of 15 colours in 8 x 8 cells on one
// thread; PSNR a picture, the means and the times. Then one picture at
// 1024 x 1024 on 1, 2, 4 and 8 threads.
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
#include <vector>

#include "bitmap/input_decoders.h"
#include "cells/colour_reduction.h"
#include "core/bitmap_format.h"

namespace {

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
  if (!DecodeInputImage(file, path.string(), message, Language::English, true)) return false;
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  GetBitmapInfo(file, width, height, bits);
  if (bits != 32) return false;
  out.name = path.stem().string();
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p =
          &file[kBmpHeaderBytes + (static_cast<size_t>(height - 1 - y) * width + x) * 4];
      out.pixels[static_cast<size_t>(y) * width + x] =
          uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
  return true;
}

// Scaled by area averaging to cover width x height, then cut at the centre.
Picture Fit(const Picture& src, int32_t width, int32_t height) {
  const double scale = std::max(double(width) / src.width, double(height) / src.height);
  const double fx = (src.width * scale - width) / 2, fy = (src.height * scale - height) / 2;
  Picture out{src.name + "@" + std::to_string(width) + "x" + std::to_string(height), width, height,
              std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const double x0 = (x + fx) / scale, x1 = (x + 1 + fx) / scale;
      const double y0 = (y + fy) / scale, y1 = (y + 1 + fy) / scale;
      double sum[4] = {}, area = 0;
      for (int32_t sy = int32_t(y0); sy < std::min<int32_t>(src.height, int32_t(std::ceil(y1)));
           ++sy)
        for (int32_t sx = int32_t(x0); sx < std::min<int32_t>(src.width, int32_t(std::ceil(x1)));
             ++sx) {
          const double a = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                           (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
          if (a <= 0) continue;
          const uint32_t p = src.pixels[static_cast<size_t>(sy) * src.width + sx];
          for (int c = 0; c < 4; ++c) sum[c] += a * (p >> (8 * c) & 255);
          area += a;
        }
      uint32_t v = 0;
      for (int c = 0; c < 4; ++c) v |= uint32_t(std::lround(sum[c] / area)) << (8 * c);
      out.pixels[static_cast<size_t>(y) * width + x] = v;
    }
  return out;
}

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

ReductionRequest RequestFor(const Picture& p, int32_t banks, int32_t threads) {
  ReductionRequest r;
  r.width = p.width;
  r.height = p.height;
  r.maxBanks = banks;
  r.threads = threads;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.path().extension() == ".png") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<Picture> sources, pictures;
  for (const auto& path : paths) {
    Picture p;
    if (!ReadPicture(path, p)) {
      std::fprintf(stderr, "skipped %s\n", path.string().c_str());
      continue;
    }
    sources.push_back(p);
    pictures.push_back(Fit(p, 256, 256));
    pictures.push_back(Fit(p, 240, 160));
  }
  const int32_t bankCounts[3] = {16, 8, 4};
  double sum[3] = {}, slowest256 = 0;
  std::vector<double> times256;
  std::printf("%-44s %8s %8s %8s %9s\n", "picture", "N=16", "N=8", "N=4", "s (N=16)");
  for (const Picture& p : pictures) {
    std::printf("%-44s", p.name.c_str());
    double t16 = 0;
    for (int i = 0; i < 3; ++i) {
      ReductionResult out;
      const double t = Seconds(p, RequestFor(p, bankCounts[i], 1), runs, out);
      if (i == 0) t16 = t;
      if (p.width == 256) times256.push_back(t), slowest256 = std::max(slowest256, t);
      sum[i] += out.psnr;
      std::printf(" %8.2f", out.psnr);
    }
    std::printf(" %9.3f\n", t16);
  }
  const double n = double(pictures.size());
  std::sort(times256.begin(), times256.end());
  std::printf("%-44s %8.2f %8.2f %8.2f\n", "mean PSNR (dB)", sum[0] / n, sum[1] / n, sum[2] / n);
  if (!times256.empty())
    std::printf("256x256, one thread: median %.3f s, slowest %.3f s\n",
                times256[times256.size() / 2], slowest256);
  if (sources.empty() || (argc > 3 && std::string(argv[3]) == "small")) return 0;
  const Picture big = Fit(sources[0], 1024, 1024);
  for (const int32_t threads : {1, 2, 4, 8}) {
    ReductionResult out;
    const double t = Seconds(big, RequestFor(big, 16, threads), runs, out);
    std::printf("%s, 16 banks, %d threads: %.3f s, %.2f dB\n", big.name.c_str(), threads, t,
                out.psnr);
  }
  return 0;
}
