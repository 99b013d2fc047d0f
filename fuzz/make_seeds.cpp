// Writes the committed seed corpora of the fuzz targets:
//   make_seeds <folder>   -> <folder>/{command_line,run_image,cell_file,palette_file}/...
// The decoder seeds in <folder>/input are made by hand and copied into run_image.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/palette_files.h"
#include "support/bitmap_builder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A plain palettised BMP with a simple pattern.
Bytes MakeBmp(int bits, int width, int height, uint32_t header = 40) {
  const int colours = 1 << bits;
  BmpFixture fixture;
  fixture.bits = bits;
  fixture.width = width;
  fixture.height = height;
  fixture.headerSize = header;
  fixture.paletteUnused = 0;
  // The casts keep the low eight bits, so with 256 colours the first component repeats every 16
  // entries (17 * 16 = 272 is stored as 16), while 255 - i keeps the entries distinct.
  for (int i = 0; i < colours; ++i)
    fixture.palette.push_back(
        {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
  // Every third diagonal of 8x8 blocks holds x ^ y and the rest hold the same vertical stripes, so
  // larger pictures mix varied blocks with repeated ones. At (3, 5) the block sum is 0 and the
  // index 3 ^ 5 = 6; at (9, 2) the sum is 1 and the index 9 % 8 = 1.
  fixture.pixels = MakePixels(width, height, [colours](int x, int y) {
    return ((x / 8 + y / 8) % 3 == 0) ? (x ^ y) % colours : (x % 8) % colours;
  });
  return BuildBmp(fixture);
}

void Write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  FILE* out = std::fopen(path.string().c_str(), "wb");
  if (out == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Join(const Bytes& options, const Bytes& body) {
  Bytes out = options;
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const fs::path root = argv[1];
  // Lines with an embedded NUL pass a length, since the constructor without one stops at the first
  // NUL. The second line counts 9 + 1 + 8 + 1 + 8 + 1 + 3 = 31 bytes, which the fuzz target splits
  // into four arguments.
  const std::string lines[] = {
      std::string("/Fa.bmp/LB/PB"),
      std::string("/Fpic.bmp\0/DC16-16\0/DG32-32\0/V3", 31),
      std::string("/fa.bmp/cnOUT.CEL/lb/Z8-8-16-16/LO12abc/LP15/LW0/LH0/B0/N/O"),
      std::string("/DXabc/F1.bmp"),
      std::string("/DC8/Fa.bmp"),
      std::string("/Z0-0-16"),
      std::string("/LO99999999999"),
      std::string("/ F a.bmp/C0/CZ/CP/CG/CS/LS/PS/P0/V/N1/O0"),
      std::string("--layout\0--cell=16x16\0gfx/level1.bmp\0--flip=both", 47),
      std::string("--region=1,2,3,4\0--\0-odd name.bmp", 33),
  };
  int i = 0;
  for (const auto& line : lines)
    Write(root / "command_line" / ("seed" + std::to_string(i++)), Text(line));

  // Option bytes (six), then the image.
  Write(root / "run_image" / "pal4", Join({0x77, 0x00, 0x03, 0x00, 0, 0}, MakeBmp(4, 24, 16)));
  // 0x77 gives 8x8 cells (1 + 7 each way) and 0x05 doubles both sides for 16x16 groups. Bit 0 of
  // the fourth byte adds a region built from the last two bytes: /Z9-3-1-1.
  Write(root / "run_image" / "pal8", Join({0x77, 0x05, 0x00, 0x01, 9, 3}, MakeBmp(8, 20, 12)));
  Write(root / "run_image" / "bank", Join({0x33, 0x00, 0x07, 0x42, 0, 0}, MakeBmp(8, 16, 16)));
  Write(root / "run_image" / "v5", Join({0x77, 0x0F, 0x28, 0x80, 0, 0}, MakeBmp(4, 9, 9, 124)));
  Write(root / "run_image" / "odd", Join({0x22, 0x00, 0x08, 0x00, 0, 0}, MakeBmp(8, 5, 3)));

  // The decoder seeds (PNG, run-length, top-down) behind the same option bytes.
  if (fs::is_directory(root / "input")) {
    for (const auto& entry : fs::directory_iterator(root / "input")) {
      FILE* in = std::fopen(entry.path().string().c_str(), "rb");
      if (in == nullptr) continue;
      Bytes body;
      // ch is an int so that a 0xFF byte stays distinct from EOF; a narrower type could end the
      // copy early.
      for (int ch; (ch = std::fgetc(in)) != EOF;) body.push_back(static_cast<uint8_t>(ch));
      std::fclose(in);
      Write(root / "run_image" / ("input-" + entry.path().filename().string()),
            Join({0x77, 0x05, 0x03, 0x00, 0, 0}, body));
    }
  }

  // Option bytes (two), then the cell file.
  Bytes cells4(32 * 3, 0);
  // Multiples of the odd number 7 do not repeat in their low byte within 256 steps, so the 96
  // bytes all differ, even past the wrap at k = 37 (259 becomes 3).
  for (size_t k = 0; k < cells4.size(); ++k) cells4[k] = static_cast<uint8_t>(k * 7);
  Write(root / "cell_file" / "ref4", Join({0x00, 0x02}, cells4));
  // Two 64-byte blocks and 5 bytes over make 133, so the file does not end on a block boundary.
  Write(root / "cell_file" / "append8", Join({0x03, 0x0E}, Bytes(64 * 2 + 5, 3)));
  Write(root / "cell_file" / "empty", Bytes{0x02, 0x01});

  // A bank and a half of colours in every palette file format, and text a
  // byte away from each.
  Bytes words;
  for (int k = 0; k < 24; ++k) {
    const int colour = (k * 1365) & 0x7FFF;
    // The low byte goes first: k = 1 gives 1365, or 0x0555, stored as 0x55 then 0x05. The 24
    // colours fill 48 bytes, one 32-byte bank and half of the next.
    words.push_back(static_cast<uint8_t>(colour & 0xFF));
    words.push_back(static_cast<uint8_t>(colour >> 8));
  }
  const std::pair<const char*, PaletteFormat> formats[] = {
      {"own.pal", PaletteFormat::Quarvel}, {"jasc.pal", PaletteFormat::Jasc},
      {"gimp.gpl", PaletteFormat::Gimp},   {"adobe.act", PaletteFormat::Act},
      {"list.hex", PaletteFormat::Hex},    {"swatch.png", PaletteFormat::Png}};
  for (const auto& [name, format] : formats)
    Write(root / "palette_file" / name, EncodePaletteFile(format, words, "seed"));
  // The count line says 3, but only one colour follows.
  Write(root / "palette_file" / "jasc-short.pal", Text("JASC-PAL\n0100\n3\n1 2 3\n"));
  Write(root / "palette_file" / "gimp-names.gpl",
        Text("\xEF\xBB\xBFGIMP Palette\r\nName: n\r\n# c\r\n  1  2 3 Dark\r\n"));
  Write(root / "palette_file" / "list.txt", Text(";c\nFF102030\n#405060 ; x\n"));
  return 0;
}
