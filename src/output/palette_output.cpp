/*
 * Converts palettes between 8-bit components and 15-bit words, and builds and stages the palette a
 * run writes. BuildPaletteBytes makes the full 16 or 256 entries, RunPaletteBytes cuts them to the
 * banks in use, and BuildRunPalette wraps that so running out of memory becomes a result. The two
 * writers take finished bytes, so the same calls serve a palette or its compressed stream.
 */
#include "output/palette_output.h"

#include <algorithm>
#include <new>

#include "core/bytes.h"
#include "core/messages.h"
#include "output/file_access.h"
#include "output/source_writer.h"

// 15-bit colour, one little-endian word:
//   bit  15    | 14 ... 10 | 9 ... 5 | 4 ... 0
//        0     |   blue    |  green  |   red
// Each component keeps its top five bits; the low three are dropped, no rounding.
uint16_t ToColor15(const Rgba& colour) { return Color15Of(colour.red, colour.green, colour.blue); }

PaletteEntry FromColor15(uint16_t colour) {
  // Copying the top bits into the low three spreads 0-31 over 0-255: 16 gives 128 | 4 = 132.
  // ToColor15 drops those bits again, so a widened colour converts back to the same word.
  const auto widen = [](int c5) { return static_cast<uint8_t>((c5 << 3) | (c5 >> 2)); };
  PaletteEntry entry;
  entry.red = widen(colour & 0x1F);
  entry.green = widen((colour >> 5) & 0x1F);
  entry.blue = widen((colour >> 10) & 0x1F);
  return entry;
}

std::vector<PaletteEntry> ReadPaletteColours(std::span<const uint8_t> file) {
  const size_t count = std::min<size_t>(file.size() / 2, 256);
  std::vector<PaletteEntry> colours(count);
  for (size_t i = 0; i < count; ++i) colours[i] = FromColor15(GetU16LE(file.data() + 2 * i));
  return colours;
}

std::vector<uint8_t> BuildPaletteBytes(const Picture& picture, bool paletteZeroBlack) {
  const int entries = picture.bits == 4 ? 16 : 256;
  // Zero is black in this format, so entries the loop does not reach need no further work.
  std::vector<uint8_t> bytes(static_cast<size_t>(2 * entries), 0);
  const auto stored = static_cast<int>(std::min<size_t>(picture.palette.size(), 256));
  // Both limits matter: a 4-bit picture may carry more than 16 colours, and an 8-bit one fewer
  // than 256.
  for (int i = 0; i < entries && i < stored; ++i)
    PutU16LE(&bytes[static_cast<size_t>(2 * i)],
             ToColor15(picture.palette[static_cast<size_t>(i)]));
  if (paletteZeroBlack) PutU16LE(&bytes[0], 0);
  return bytes;
}

std::vector<uint8_t> RunPaletteBytes(const Settings& settings, const RunState& state) {
  // Asked for without the black entry, because the cut below can remove entry 0; blackening waits
  // until the first entry to be written is known.
  std::vector<uint8_t> palette = BuildPaletteBytes(state.picture, false);
  // A picture indexed into banks writes the banks in use only: from the base
  // of --bank-base, or from bank 0 with the banks below it black.
  if (state.builtBanks > 0) {
    const int32_t skipped = settings.paletteFromZero ? 0 : settings.bankBase;
    // A bank is 16 colours of 2 bytes, hence 32. With bankBase 2 and builtBanks 3 the buffer
    // becomes 160 bytes; erasing the first 64 leaves 96, or 48 colours. The end is set before the
    // front is erased, as it counts from bank 0.
    palette.resize(static_cast<size_t>(32 * (settings.bankBase + state.builtBanks)));
    palette.erase(palette.begin(), palette.begin() + 32 * skipped);
  }
  if (settings.paletteZeroBlack) PutU16LE(&palette[0], 0);
  return palette;
}

WriteResult BuildRunPalette(const Settings& settings, const RunState& state,
                            std::vector<uint8_t>& palette) {
  try {
    // The caller's vector is assigned only once the bytes are complete, so it keeps its old
    // contents when building them runs out of memory.
    palette = RunPaletteBytes(settings, state);
  } catch (const std::bad_alloc&) {
    const int entries = state.picture.bits == 4 ? 16 : 256;
    return Failed(WriteFailure::CannotWrite,
                  FormatMessageText(settings.language, MessageId::PaletteAlloc, entries));
  }
  return Written();
}

WriteResult WritePaletteBytes(Console& console, FileStaging& staging, const Settings& settings,
                              std::span<const uint8_t> bytes) {
  return Explained(
      WriteBinaryFile(console, staging, settings.confirmOverwrite, settings.palettePath,
                      bytes.data(), static_cast<int32_t>(bytes.size())),
      FormatMessageText(settings.language, MessageId::PaletteWriteFailed,
                        settings.palettePath.c_str()));
}

WriteResult WritePaletteSourceBytes(Console& console, FileStaging& staging,
                                    const Settings& settings, std::span<const uint8_t> bytes) {
  return Explained(
      WriteSourceFile(console, staging, settings.confirmOverwrite, settings.sourceBits,
                      settings.paletteSourcePath, bytes.data(), static_cast<int32_t>(bytes.size())),
      FormatMessageText(settings.language, MessageId::PaletteSourceWriteFailed,
                        settings.paletteSourcePath.c_str()));
}
