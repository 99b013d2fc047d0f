// Reference and Append runs on a random cell file against a fixed small image.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/bitmap_builder.h"

namespace {

// 32x16, 4- or 8-bit, with a few repeated cells.
std::vector<uint8_t> FixedImage(int bits) {
  BmpFixture fixture;
  fixture.bits = bits;
  fixture.width = 32;
  fixture.height = 16;
  fixture.paletteUnused = 0;
  for (int i = 0; i < (1 << bits); ++i) fixture.palette.push_back({0, 0, static_cast<uint8_t>(i)});
  fixture.pixels = MakePixels(fixture.width, fixture.height, [](int x, int y) {
    return ((x / 8) % 2 == 0 ? x + y : 7 - x % 8) % 16;
  });
  return BuildBmp(fixture);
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
