// Palette files of the common paint-program formats, read and written in
// memory; file access stays with the caller.
//
// Read, every format comes out as its 24-bit colours in file order, at most
// 256. They map into banks as the run's own `.pal` does: colour i is entry
// i % 16 of bank i / 16 (or entry i of one palette of 256), and entry 0 of
// every bank is the bank's transparent entry, never a pixel's colour.
//
// Recognised by content, in this order:
// * PNG (its signature): a palette PNG gives its PLTE, every entry in order,
//   whatever its pixels; any other PNG is a swatch of one-colour squares,
//   read left to right, top row first. The squares are the larger of two
//   shapes that make every square one colour: one row of squares as tall as
//   the picture (the width a multiple of the height), or rows of 16 squares
//   (the width a multiple of 16, the square's side width / 16), a bank a
//   row, as written here. Alpha is ignored. At most 2^22 pixels. (So a
//   swatch of 2, 4, 8 or 16 banks whose squares also form larger one-colour
//   squares, such as an all-black one, reads as those larger squares.)
// * JASC-PAL: "JASC-PAL", "0100", the count (1 to 256), then exactly that
//   many "red green blue" lines; LF or CRLF; blank lines after them only.
// * GIMP: "GIMP Palette", then "red green blue [name]" lines among optional
//   "Name:" and "Columns:" lines, "#" comments and blank lines.
// * Adobe ACT: exactly 768 bytes (256 red, green, blue triples) or 772, the
//   last four a big-endian colour count (1 to 256) and transparent index
//   (0xFFFF for none); a 768-byte file is all 256 colours.
// * Hex list: text (no control byte but tab, CR, LF) whose first character
//   is a hex digit, '#' or ';': a colour a line as rrggbb or #rrggbb, or
//   aarrggbb without '#' (alpha ignored); ';' starts a comment anywhere.
// * Otherwise the run's own `.pal`: 15-bit colours, one little-endian word
//   each, bit 15 ignored.
// A UTF-8 byte order mark before a text format is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bitmap_format.h"
#include "core/messages.h"
#include "core/palette_format.h"

// The most colours a palette file may hold: 16 banks of 16.
inline constexpr int32_t kPaletteFileMaxColours = 256;

// How many colours that are not 15-bit exact are listed by index.
inline constexpr int32_t kInexactListed = 4;

struct PaletteFile {
  PaletteFormat format = PaletteFormat::Quarvel;
  std::vector<PaletteEntry> colours;  // file order, 1 to 256
  int32_t actTransparent = -1;        // ACT's transparent index; -1 none
  int32_t inexactCount = 0;           // colours that lose bits as 15-bit colours
  std::vector<int32_t> firstInexact;  // their indices, the first kInexactListed
};

// The palette in `file`, or false with `refusal` set: the reason in
// `language`, with the line for text formats; the caller names the file.
bool ReadPaletteFile(std::span<const uint8_t> file, Language language, PaletteFile& palette,
                     std::string& refusal);

// The palette as the run's own `.pal` bytes, ready for the bank reading of
// a given palette: the file's words as they are for the run's own format
// (so its size rules stand), else every colour as a 15-bit word, padded
// with black words to a whole number of `bankEntries` (16 or 256).
std::vector<uint8_t> PaletteFileWords(const PaletteFile& palette, int32_t bankEntries);

// The warning for colours that are not 15-bit exact, naming `path`; empty
// when every colour is exact.
std::string InexactColoursWarning(const PaletteFile& palette, const std::string& path,
                                  Language language);

// The format a palette output's name asks for: .pal (ours: JASC-PAL files
// end in .pal too, so JASC is only chosen by name), .gpl, .act, .hex or
// .txt, .png; case ignored. None for any other extension.
std::optional<PaletteFormat> PaletteFormatOfPath(std::string_view path);

// The format named by the user: "pal", "jasc", "gimp", "act", "hex", "png".
std::optional<PaletteFormat> PaletteFormatOfName(std::string_view name);

// The run's palette bytes (15-bit little-endian words, 16 a bank) as a file
// of `format`, each colour widened to 8 bits a component as (v << 3) | (v >>
// 2). `name` is the GIMP palette's Name. A PNG is a swatch, one row of 16
// squares of 8 x 8 a bank (a short last bank padded black); empty when the
// build has no libpng or libpng fails. A trailing odd byte is ignored.
std::vector<uint8_t> EncodePaletteFile(PaletteFormat format, std::span<const uint8_t> words,
                                       std::string_view name);
