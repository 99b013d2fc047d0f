// A whole run on a random input image: the first bytes choose the options,
// the rest is the image file.
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

uint32_t Little32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Big32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Pictures of more than about four million pixels are valid but slow and
// memory-hungry to fuzz (a few bytes of run-length data can describe 2 GiB):
// the run's own size checks are covered by the unit tests.
bool TooLargeToFuzz(const uint8_t* image, size_t size) {
  constexpr uint64_t kMaxPixels = uint64_t{1} << 22;
  if (size >= 26 && image[0] == 'B' && image[1] == 'M') {
    const int64_t w = static_cast<int32_t>(Little32(image + 18));
    const int64_t h = static_cast<int32_t>(Little32(image + 22));
    return static_cast<uint64_t>(w < 0 ? -w : w) * static_cast<uint64_t>(h < 0 ? -h : h) >
           kMaxPixels;
  }
  if (size >= 24 && image[0] == 0x89) {
    return static_cast<uint64_t>(Big32(image + 16)) * Big32(image + 20) > kMaxPixels;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteSource options{data, size < 6 ? size : 6};
  const uint8_t a = options.Take(), b = options.Take(), c = options.Take(), d = options.Take(),
                e = options.Take(), f = options.Take();
  const size_t used = size < 6 ? size : 6;
  if (TooLargeToFuzz(data + used, size - used)) return -1;
  ClearScratchFolder();
  WriteScratchFile("in.bmp", data + used, size - used);

  // Cell and group sizes stay small so that a run costs little whatever the image says.
  const int cellW = 1 + (a & 15), cellH = 1 + (a >> 4);
  const int groupW = cellW * (1 + (b & 3)), groupH = cellH * (1 + ((b >> 2) & 3));
  std::vector<std::string> args = {"/Fin.bmp", "/LB", "/LS", "/CS", "/CG", "/PB", "/PS"};
  args.push_back("/DC" + std::to_string(cellW) + "-" + std::to_string(cellH));
  args.push_back("/DG" + std::to_string(groupW) + "-" + std::to_string(groupH));
  args.push_back("/V" + std::to_string(c & 3));
  if (c & 4) args.push_back("/CP");
  if (c & 8) args.push_back("/LW0");
  if (c & 16) args.push_back("/LH0");
  if (c & 32) args.push_back("/C0");
  if (c & 64) args.push_back("/B0");
  if (c & 128) args.push_back("/P0");
  if (d & 1) {
    args.push_back("/Z" + std::to_string(e & 31) + "-" + std::to_string(f & 31) + "-" +
                   std::to_string(1 + (e >> 5) * 9) + "-" + std::to_string(1 + (f >> 5) * 9));
  }
  if (d & 2) args.push_back("/LP" + std::to_string((d >> 2) & 15));
  if (d & 64) args.push_back("/LO" + std::to_string(e));
  if (d & 128) args.push_back("/N");
  RunAndCheck(args, "");

  // The outputs drawn back with the same geometry; the run's own check has
  // compared them already, this exercises the render command's reading.
  std::vector<std::string> render = {"--lang=ja",       "--render",         "--cells=in.cel",
                                     "--layout=in.lay", "--palette=in.pal", "-o",
                                     "back.bmp"};
  render.push_back("--cell=" + std::to_string(cellW) + "x" + std::to_string(cellH));
  render.push_back("--group=" + std::to_string(groupW) + "x" + std::to_string(groupH));
  if (c & 4) render.push_back("--depth=4");
  if (c & 8) render.push_back("--entry-bits=8");
  if (c & 16)
    render.push_back("--map=" + std::to_string(1 + (e & 15)) + "x" + std::to_string(1 + (f & 15)));
  if (d & 64) render.push_back("--offset=" + std::to_string(e));
  RunAndCheck(render, "");
  return 0;
}
