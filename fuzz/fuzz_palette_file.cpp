// A random file read as a palette file; whatever is read must hold together
// and come back the same from every format it can be written in.
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap/palette_files.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  PaletteFile palette;
  std::string refusal;
  if (!ReadPaletteFile(file, Language::English, palette, refusal)) {
    Check(!refusal.empty() && palette.colours.empty());
    return 0;
  }
  const auto count = static_cast<int32_t>(palette.colours.size());
  Check(count >= 1 && count <= kPaletteFileMaxColours);
  Check(palette.inexactCount <= count && palette.actTransparent < count);
  const std::vector<uint8_t> words = PaletteFileWords(palette, 16);
  Check(words.size() == 2 * palette.colours.size() || words.size() % 32 == 0);
  InexactColoursWarning(palette, "in", Language::English);
  // Every other format is read back in whole banks.
  std::vector<uint8_t> banks = words;
  banks.resize((banks.size() + 31) / 32 * 32, 0);
  for (const PaletteFormat format : {PaletteFormat::Jasc, PaletteFormat::Gimp, PaletteFormat::Act,
                                     PaletteFormat::Hex, PaletteFormat::Png}) {
    PaletteFile back;
    if (!ReadPaletteFile(EncodePaletteFile(format, words, "in"), Language::English, back, refusal))
      Check(format == PaletteFormat::Png);  // a build without libpng writes no PNG
    else
      Check(back.inexactCount == 0 &&
            (PaletteFileWords(back, 16) == banks ||
             // A swatch whose squares also make larger one-colour squares
             // (an all-black one) reads as those: fewer colours.
             (format == PaletteFormat::Png && back.colours.size() < banks.size() / 2)));
  }
  return 0;
}
