// Writes the benchmark inputs into a folder:
//   make_inputs FOLDER  ->  A.bmp A_half.bmp B.bmp C.bmp
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_inputs.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffer, so an error that appears only then still reaches the stream
  // state tested below, as does a failed open.
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_inputs FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  // The && chain stops at the first failed write, leaving later files unwritten. The folder must
  // already exist, since an ofstream creates no directories.
  const bool ok = Write(folder + "/A.bmp", MakeInputA()) &&
                  Write(folder + "/A_half.bmp", MakeInputA(2048)) &&
                  Write(folder + "/B.bmp", MakeInputB()) && Write(folder + "/C.bmp", MakeInputC());
  return ok ? 0 : 1;
}
