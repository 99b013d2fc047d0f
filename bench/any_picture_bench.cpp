// A whole run on a picture without a palette: a 1024 x 1024 RGBA PNG whose
// 8 x 8 cells each take a random subset of one of 8 planted banks of 15
// colours, a few pixels transparent. Prints the banks the run found (8 at
// best) and the median time of the whole run, in-process, files included.
// First the memory a small PNG claiming a huge picture costs before it is
// refused: the growth of the peak resident size.
//   any_picture_bench FOLDER [runs]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "app/run.h"
#include "bitmap/input_decoders.h"

namespace {

constexpr uint32_t kSide = 1024;
constexpr int kBanks = 8;

uint64_t Next(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// RGBA rows, top first: planted banks of distinct 15-bit colours, each cell
// 1-15 of its bank's colours, pixel by pixel at random; 1 pixel in 16 clear.
std::vector<uint8_t> PlantedRows(uint64_t seed) {
  uint64_t state = seed;
  std::vector<uint16_t> colours;
  std::vector<char> used(32768, 0);
  while (colours.size() < 15 * kBanks) {
    const auto c = static_cast<uint16_t>(Next(state) % 32768);
    if (!used[c]) colours.push_back(c);
    used[c] = 1;
  }
  std::vector<uint8_t> rows(size_t{4} * kSide * kSide);
  for (uint32_t cy = 0; cy < kSide / 8; ++cy)
    for (uint32_t cx = 0; cx < kSide / 8; ++cx) {
      const size_t bank = Next(state) % kBanks;
      std::vector<uint16_t> pool(colours.begin() + 15 * bank, colours.begin() + 15 * bank + 15);
      std::shuffle(pool.begin(), pool.end(), std::mt19937_64(Next(state)));
      pool.resize(1 + Next(state) % 15);
      for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
          uint8_t* p = &rows[4 * ((cy * 8 + y) * size_t{kSide} + cx * 8 + x)];
          const uint16_t c = pool[Next(state) % pool.size()];
          p[0] = uint8_t((c & 31) << 3);
          p[1] = uint8_t(((c >> 5) & 31) << 3);
          p[2] = uint8_t(((c >> 10) & 31) << 3);
          p[3] = Next(state) % 16 == 0 ? 0 : 255;
        }
    }
  return rows;
}

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

[[noreturn]] void Stop(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool WriteRows(png_structp png, png_infop info, std::vector<uint8_t>& rows, uint32_t width,
               uint32_t height, int colourType, int depth) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, &rows[y * rowBytes]);
  png_write_end(png, info);
  return true;
}

std::vector<uint8_t> Png(std::vector<uint8_t> rows, uint32_t width, uint32_t height, int colourType,
                         int depth) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Stop, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, nullptr);
  if (!WriteRows(png, info, rows, width, height, colourType, depth)) out.clear();
  png_destroy_write_struct(&png, &info);
  return out;
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A grey 1-bit PNG of 100000 x 3 rows whose header is made to claim 5000
// rows (a picture of about 2 GB once decoded), its CRC mended.
std::vector<uint8_t> ClaimingPng() {
  std::vector<uint8_t> png = Png(std::vector<uint8_t>(12500 * 3, 0), 100000, 3, 0, 1);
  png[20] = 0;
  png[21] = 0;
  png[22] = 0x13;
  png[23] = 0x88;
  const uLong crc = crc32(0, &png[12], 17);
  for (int i = 0; i < 4; ++i) png[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: any_picture_bench FOLDER [runs]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<uint8_t> claimed = ClaimingPng();
  const size_t claimedSize = claimed.size();
  const long before = PeakKib();
  std::string message;
  const bool decoded =
      DecodeInputImage(claimed, "claim.png", message, Language::Japanese, PictureReading::Any);
  std::printf("%zu-byte PNG claiming 100000x5000: decoded %d, peak resident growth %ld KiB\n",
              claimedSize, decoded ? 1 : 0, PeakKib() - before);
  const std::string input = folder + "/planted.png";
  Save(input, Png(PlantedRows(16), kSide, kSide, PNG_COLOR_TYPE_RGB_ALPHA, 8));
  std::vector<double> seconds;
  int status = 0;
  for (int run = 0; run < runs; ++run) {
    std::istringstream in;
    std::ostringstream out;
    const auto start = std::chrono::steady_clock::now();
    status |= RunQuarvel(
        {"-q", "--layout", "--palette", "--flip=both", "--max-cells=300000", "--", input}, in, out);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::ifstream pal(folder + "/planted.pal", std::ios::binary | std::ios::ate);
  const long palBytes = static_cast<long>(pal.tellg());
  std::printf(
      "1024x1024 RGBA, 8 planted banks: exit %d, banks found %ld, median %.3f s of %d "
      "(min %.3f, max %.3f)\n",
      status, palBytes / 32, seconds[seconds.size() / 2], runs, seconds.front(), seconds.back());

  return status == 0 && palBytes / 32 == kBanks ? 0 : 1;
}
