// Writes the truecolour benchmark inputs: an RGB PNG of side x side whose
// 8 x 8 cells each take a random subset of one of 8 planted banks of 15
// distinct 15-bit colours, pixel by pixel at random (fixed seed: every machine
// gets the same bytes).
// T4096 also as a 32-bit BMP: truecolour with no inflate in front, to show
// what the worker threads gain on the stages after the decoding.
//   make_planted FOLDER  ->  T1024.png T4096.png T4096.bmp
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

namespace {

constexpr int kBanks = 8;
constexpr int kBankColours = 15;

// SplitMix64: the state steps by a fixed odd constant and a mixed copy of it is returned, so the
// seed alone decides the sequence.
uint64_t Next(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Draws until 120 colours are found, skipping repeats through a table of all 32768 values, so the
// banks, cut from the result 15 at a time, share no colour.
std::vector<uint16_t> PlantedColours(uint64_t& state) {
  std::vector<uint16_t> colours;
  std::vector<char> used(32768, 0);
  while (colours.size() < size_t{kBankColours} * kBanks) {
    const auto colour = static_cast<uint16_t>(Next(state) % 32768);
    if (!used[colour]) colours.push_back(colour);
    used[colour] = 1;
  }
  return colours;
}

// RGB rows, top first.
std::vector<uint8_t> PlantedRows(uint32_t side, uint64_t seed) {
  // One state feeds every draw, the colours first and then cell by cell; adding or reordering a
  // draw changes the picture from there on.
  uint64_t state = seed;
  const std::vector<uint16_t> colours = PlantedColours(state);
  std::vector<uint8_t> rows(size_t{3} * side * side);
  // The side must be a multiple of 8: pixels beyond the last whole cell would stay black.
  for (uint32_t cy = 0; cy < side / 8; ++cy) {
    for (uint32_t cx = 0; cx < side / 8; ++cx) {
      const size_t bank = Next(state) % kBanks;
      // A copy, because the shuffle and the cut below would otherwise spoil the bank for later
      // cells; bank 2 is colours 30 to 44.
      std::vector<uint16_t> pool(colours.begin() + kBankColours * bank,
                                 colours.begin() + kBankColours * (bank + 1));
      for (size_t at = 0; at + 1 < pool.size(); ++at) {
        std::swap(pool[at], pool[at + Next(state) % (pool.size() - at)]);
      }
      // Keeps 1 to 15 colours; after the shuffle the front of the pool is a random subset of the
      // bank.
      pool.resize(1 + Next(state) % kBankColours);
      for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
          uint8_t* pixel = &rows[3 * ((cy * 8 + y) * size_t{side} + cx * 8 + x)];
          const uint16_t colour = pool[Next(state) % pool.size()];
          // Red sits in the low five bits. The shift turns 31 into 248 and keeps distinct 15-bit
          // colours distinct.
          pixel[0] = static_cast<uint8_t>((colour & 31) << 3);
          pixel[1] = static_cast<uint8_t>(((colour >> 5) & 31) << 3);
          pixel[2] = static_cast<uint8_t>(((colour >> 10) & 31) << 3);
        }
      }
    }
  }
  return rows;
}

bool WritePng(const std::string& path, uint32_t side, std::vector<uint8_t>& rows) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // libpng reports an error by jumping back here with a nonzero value; ok turns true only after
  // the last write, so a jump reaches the cleanup with it still false.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < side; ++y) png_write_row(png, &rows[size_t{3} * side * y]);
    png_write_end(png, info);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // Closing stands first in the test so that it happens after a failure too; buffered bytes may
  // fail to reach the disk only then.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Bottom-up, 32 bits a pixel (blue, green, red, 255), no compression.
bool WriteBmp32(const std::string& path, uint32_t side, const std::vector<uint8_t>& rows) {
  const size_t pixels = size_t{4} * side * side;
  // 14 bytes of file header and 40 of picture header, zero-filled so that fields not set below,
  // such as the compression, read as 0.
  std::vector<uint8_t> file(54 + pixels, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(file, 2, static_cast<uint32_t>(file.size()));
  PutLe32(file, 10, 54);
  PutLe32(file, 14, 40);
  PutLe32(file, 18, side);
  PutLe32(file, 22, side);
  file[26] = 1;
  file[28] = 32;
  PutLe32(file, 34, static_cast<uint32_t>(pixels));
  for (uint32_t y = 0; y < side; ++y) {
    // The top row goes last: with side 4096, y = 0 lands in file row 4095.
    uint8_t* out = &file[54 + size_t{4} * side * (side - 1 - y)];
    const uint8_t* in = &rows[size_t{3} * side * y];
    for (uint32_t x = 0; x < side; ++x, out += 4, in += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(file.data(), 1, file.size(), f) == file.size();
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_planted FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (const uint32_t side : {1024u, 4096u}) {
    // The seeds differ, 1050 and 4122; both T4096 files come from the same rows.
    std::vector<uint8_t> rows = PlantedRows(side, 26 + side);
    if (!WritePng(folder + "/T" + std::to_string(side) + ".png", side, rows)) return 1;
    if (side == 4096 && !WriteBmp32(folder + "/T4096.bmp", side, rows)) return 1;
  }
  return 0;
}
