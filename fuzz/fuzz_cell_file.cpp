// Reference and Append runs on a random cell file against a fixed small image.
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

// 32x16, 4- or 8-bit, with a few repeated cells.
std::vector<uint8_t> FixedImage(int bits) {
  const int width = 32, height = 16;
  const int colours = 1 << bits;
  const int stride = ((width * bits + 7) / 8 + 3) / 4 * 4;
  const int offset = 54 + 4 * colours;
  std::vector<uint8_t> f(static_cast<size_t>(offset + stride * height), 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, static_cast<uint32_t>(offset));
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  for (int i = 0; i < colours; ++i) f[54 + 4 * i + 2] = static_cast<uint8_t>(i);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int v = ((x / 8) % 2 == 0 ? x + y : 7 - x % 8) % 16;
      uint8_t* row = &f[static_cast<size_t>(offset + (height - 1 - y) * stride)];
      if (bits == 4)
        row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
      else
        row[x] = static_cast<uint8_t>(v);
    }
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteSource options{data, size < 2 ? size : 2};
  const uint8_t a = options.Take(), b = options.Take();
  const size_t used = size < 2 ? size : 2;
  ClearScratchFolder();
  const std::vector<uint8_t> image = FixedImage(a & 1 ? 8 : 4);
  WriteScratchFile("in.bmp", image.data(), image.size());
  WriteScratchFile("set.cel", data + used, size - used);

  std::vector<std::string> args = {"/Fin.bmp", a & 2 ? "/CAset.cel" : "/CRset.cel", "/LB", "/CS",
                                   "/CG"};
  const int cell = 2 << (b & 3);  // 2, 4, 8 or 16: even, so 4-bit cells are accepted
  args.push_back("/DC" + std::to_string(cell) + "-" + std::to_string(cell));
  args.push_back("/V" + std::to_string((b >> 2) & 3));
  if (b & 16) args.push_back("/CP");
  if (b & 32) args.push_back("/O");
  RunAndCheck(args, b & 64 ? "yy\nyy\n" : "n");
  return 0;
}
