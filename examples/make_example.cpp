// Writes the bundled example picture (support/example_picture.h).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "support/example_picture.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "example.bmp";
  const std::vector<uint8_t> f = BuildExamplePicture();
  FILE* out = std::fopen(path, "wb");
  // A failed open short-circuits past fwrite, which must not get a null stream; a short count also
  // fails.
  if (out == nullptr || std::fwrite(f.data(), 1, f.size(), out) != f.size()) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  // Buffered bytes may reach the disk only here, so fclose decides the exit status.
  return std::fclose(out) == 0 ? 0 : 1;
}
