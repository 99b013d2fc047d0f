// The size of each file in every compressed format, with the test code's
// greedy LZ77 encoder beside the optimal one (both with the 4-byte header and
// padding), as a Markdown table:
//   compress_sizes FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/compress.h"
#include "output/compress_reference.h"

namespace {

std::string Size(const CompressionResult& result) {
  return result.ok ? std::to_string(result.bytes.size()) : "-";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: compress_sizes FILE...\n");
    return 2;
  }
  std::printf(
      "| File | Plain | lz77 | greedy lz77 | lz77-vram | greedy vram | rle | huff4 | "
      "huff8 | auto |\n|---|---|---|---|---|---|---|---|---|---|\n");
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    const CompressionResult automatic = CompressBytes(CompressionFormat::Auto, data);
    std::printf(
        "| %s | %zu | %s | %zu | %s | %zu | %s | %s | %s | %s (%s) |\n", argv[i], data.size(),
        Size(CompressBytes(CompressionFormat::Lz77, data)).c_str(), GreedyLz77(data, 1).size(),
        Size(CompressBytes(CompressionFormat::Lz77Vram, data)).c_str(), GreedyLz77(data, 2).size(),
        Size(CompressBytes(CompressionFormat::Rle, data)).c_str(),
        Size(CompressBytes(CompressionFormat::Huff4, data)).c_str(),
        Size(CompressBytes(CompressionFormat::Huff8, data)).c_str(), Size(automatic).c_str(),
        std::string(GetCompressionName(automatic.format)).c_str());
  }
  return 0;
}
