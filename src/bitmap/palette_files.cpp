/*
 * Reads a colour palette from bytes in one of several file formats, turns it into 15-bit words,
 * and writes such words back out in any of those formats. ReadPaletteFile picks the format from
 * the content alone, lets one reader fill the shared PaletteFile, then bounds the colour count and
 * notes the colours that 15 bits cannot hold. A reader that fails leaves its message in the
 * refusal, and the half-filled palette is cleared before the caller sees it. PaletteFileWords and
 * InexactColoursWarning work on the result of a successful read. In the other direction a format
 * is chosen by path or by name, and EncodePaletteFile widens the words to 8 bits a component for
 * every format but the program's own.
 */
#include "bitmap/palette_files.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <utility>

#include "bitmap/palette_swatch.h"
#include "core/bytes.h"
#include "output/format_text.h"
#include "output/palette_output.h"

namespace {

using Bytes = std::span<const uint8_t>;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

// Adobe ACT: 256 triples, then optionally a big-endian count and transparent index.
constexpr std::size_t kActBytes = 768;
constexpr std::size_t kActCountedBytes = 772;
constexpr uint16_t kActNoTransparent = 0xFFFF;

bool StartsWith(Bytes file, const void* prefix, std::size_t size) {
  return file.size() >= size && std::memcmp(file.data(), prefix, size) == 0;
}

// The length comes from the view, so a file shorter than the text simply does not match.
bool StartsWithText(Bytes file, std::string_view text) {
  return StartsWith(file, text.data(), text.size());
}

// Whether the bytes could be a text file: no control byte but tab, CR, LF.
bool IsText(Bytes file) {
  return std::all_of(file.begin(), file.end(), [](uint8_t b) {
    // Bytes from 0x80 up pass, so a comment in UTF-8 does not stop a hex list from counting as
    // text.
    return b == '\t' || b == '\r' || b == '\n' || (b >= 0x20 && b != 0x7F);
  });
}

// Tells a hex list from other text by its first byte: a digit, the # of a colour or the ; of a
// comment. The span can be empty here when a byte order mark was all the file held, hence the
// check before file[0].
bool IsHexStart(Bytes file) {
  return !file.empty() && (std::isxdigit(file[0]) != 0 || file[0] == '#' || file[0] == ';');
}

// A text file's lines, each without its LF or CRLF.
std::vector<std::string_view> SplitLines(Bytes file) {
  // The views point into the file's bytes and are valid only as long as those are. A final line
  // break adds no empty line: "a\nb\n" gives two lines. A text of at least one byte gives at least
  // one line, which ReadJasc and ReadGimp rely on for lines[0].
  std::vector<std::string_view> lines;
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Only one CR goes, the one before the LF; a lone CR inside a line does not split it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimmedLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trimmed(std::string_view s) {
  s = TrimmedLeft(s);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal 0 to 255 at the front of `s`, which moves past it.
bool TakeComponent(std::string_view& s, uint8_t& value) {
  // Leading blanks are dropped from the caller's view even when the call then fails; `value` is
  // written only on success.
  s = TrimmedLeft(s);
  int32_t v = 0;
  std::size_t digits = 0;
  while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits])) != 0) {
    v = v * 10 + (s[digits] - '0');
    // Stopping at the first value above 255 also keeps v from overflowing on a long run of digits:
    // "300" goes 3, 30, 300 and fails at the third digit. Leading zeros are accepted, so "007" is
    // 7.
    if (v > 255) return false;
    ++digits;
  }
  if (digits == 0) return false;
  s.remove_prefix(digits);
  value = static_cast<uint8_t>(v);
  return true;
}

// "red green blue" at the front of `line`; `rest` is what follows, which
// must be empty or start with a blank.
bool TakeRgb(std::string_view line, PaletteEntry& colour, std::string_view& rest) {
  // Each component must be followed by a blank before the next is tried, so "1,2,3" fails. "255
  // 128 0 sky" gives the three values and leaves " sky" in `rest`, while "1 2 3x" is refused by
  // the last check.
  rest = line;
  if (!TakeComponent(rest, colour.red) || rest.empty() || !IsBlank(rest.front()) ||
      !TakeComponent(rest, colour.green) || rest.empty() || !IsBlank(rest.front()) ||
      !TakeComponent(rest, colour.blue))
    return false;
  return rest.empty() || IsBlank(rest.front());
}

long long LineNumber(std::size_t index) { return static_cast<long long>(index) + 1; }

// Returns false so that a reader can set the message and fail in one expression.
bool Refuse(std::string& refusal, Language language, MessageId id) {
  refusal = MessageText(language, id);
  return false;
}

// `index` counts from 0 as in the line vector; the message shows it counted from 1.
bool RefuseAtLine(std::string& refusal, Language language, MessageId id, std::size_t index) {
  refusal = FormatMessageText(language, id, LineNumber(index));
  return false;
}

bool AddColour(PaletteFile& palette, const PaletteEntry& colour, std::string& refusal,
               Language language) {
  // Checked before the push, so the list stops at the limit. Reading ends at the first colour too
  // many, which is why the message gives the limit plus one and not the file's full count.
  if (static_cast<int32_t>(palette.colours.size()) == kPaletteFileMaxColours) {
    refusal = FormatMessageText(language, MessageId::PalFileTooManyColours,
                                static_cast<long long>(kPaletteFileMaxColours + 1));
    return false;
  }
  palette.colours.push_back(colour);
  return true;
}

bool ReadJascCount(const std::vector<std::string_view>& lines, Language language, int32_t& count,
                   std::string& refusal) {
  if (lines.size() < 2 || Trimmed(lines[1]) != "0100") {
    refusal = FormatMessageText(language, MessageId::PalFileExpected, 2LL, "0100");
    return false;
  }
  std::string_view countText = lines.size() < 3 ? std::string_view() : Trimmed(lines[2]);
  uint8_t low = 0;
  // 256 does not fit the uint8_t that TakeComponent fills, so it is matched as text; the other
  // accepted counts are 1 to 255.
  const bool is256 = countText == "256";
  // TakeComponent moves countText past the digits, so the emptiness test after it must stay
  // second: it refuses "16 x". The index 2 given to the refusal is the file's third line.
  if (!is256 && (!TakeComponent(countText, low) || !countText.empty() || low == 0))
    return RefuseAtLine(refusal, language, MessageId::PalFileBadCount, 2);
  count = is256 ? 256 : low;
  return true;
}

// "JASC-PAL", "0100", the count, then that many colour lines.
bool ReadJasc(Bytes file, Language language, PaletteFile& palette, std::string& refusal) {
  const std::vector<std::string_view> lines = SplitLines(file);
  // ReadText matched only the start of the file; the whole first line is compared here, so
  // "JASC-PAL2" is refused.
  if (Trimmed(lines[0]) != "JASC-PAL") {
    refusal = FormatMessageText(language, MessageId::PalFileExpected, 1LL, "JASC-PAL");
    return false;
  }
  int32_t count = 0;
  if (!ReadJascCount(lines, language, count, refusal)) return false;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    // Once the promised number is reached, only blank lines may follow. Before that a blank line
    // is refused as a bad colour, as it has no components.
    if (static_cast<int32_t>(palette.colours.size()) == count) {
      if (Trimmed(lines[i]).empty()) continue;
      refusal = FormatMessageText(language, MessageId::PalFileJascExtra, LineNumber(i),
                                  static_cast<long long>(count));
      return false;
    }
    PaletteEntry colour;
    std::string_view rest;
    if (!TakeRgb(lines[i], colour, rest) || !Trimmed(rest).empty())
      return RefuseAtLine(refusal, language, MessageId::PalFileBadRgb, i);
    // Pushed without AddColour: the declared count, at most 256, bounds the list here, and
    // ReadPaletteFile applies the general limit afterwards.
    palette.colours.push_back(colour);
  }
  if (static_cast<int32_t>(palette.colours.size()) == count) return true;
  refusal = FormatMessageText(language, MessageId::PalFileJascShort, LineNumber(lines.size()),
                              static_cast<long long>(count),
                              static_cast<long long>(palette.colours.size()));
  return false;
}

bool IsGimpHeaderLine(std::string_view line) {
  // Tested on a trimmed line, and accepted between colours as well as before them.
  return line.starts_with("Name:") || line.starts_with("Columns:") || line.starts_with("#");
}

// "GIMP Palette", then colour lines among header lines, comments and blanks.
bool ReadGimp(Bytes file, Language language, PaletteFile& palette, std::string& refusal) {
  const std::vector<std::string_view> lines = SplitLines(file);
  if (Trimmed(lines[0]) != "GIMP Palette") {
    refusal = FormatMessageText(language, MessageId::PalFileExpected, 1LL, "GIMP Palette");
    return false;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = Trimmed(lines[i]);
    if (line.empty() || IsGimpHeaderLine(line)) continue;
    PaletteEntry colour;
    std::string_view name;
    // The colour's name lands in `name` and is dropped; it need only be set off by a blank.
    if (!TakeRgb(line, colour, name))
      return RefuseAtLine(refusal, language, MessageId::PalFileBadRgb, i);
    if (!AddColour(palette, colour, refusal, language)) return false;
  }
  // Refuse returns false, so an empty palette sets the message and fails through the same
  // expression.
  return !palette.colours.empty() || Refuse(refusal, language, MessageId::PalFileNoColours);
}

// Both characters must already be known to be hex digits. "7F" gives 7 << 4 | 15 = 127, in either
// case of the letter.
uint8_t HexByte(std::string_view s, std::size_t at) {
  const auto nibble = [](char c) {
    return static_cast<uint8_t>(std::isdigit(static_cast<unsigned char>(c)) != 0
                                    ? c - '0'
                                    : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  };
  return static_cast<uint8_t>(nibble(s[at]) << 4 | nibble(s[at + 1]));
}

// One line of a hex list without its comment: rrggbb, #rrggbb or aarrggbb.
bool TakeHexColour(std::string_view line, PaletteEntry& colour) {
  const bool hash = line.starts_with("#");
  if (hash) line.remove_prefix(1);
  const bool allHex = std::all_of(line.begin(), line.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  });
  // Six digits are accepted with or without the #, eight only without it. A lone # leaves no
  // digits and fails on the size.
  if (!allHex || (line.size() != 6 && (hash || line.size() != 8))) return false;
  // The last six digits are the colour: at is 0 for rrggbb and 2 for aarrggbb, so 80ff8000 gives
  // red 255, green 128, blue 0.
  const std::size_t at = line.size() - 6;  // past the alpha of aarrggbb
  colour.red = HexByte(line, at);
  colour.green = HexByte(line, at + 2);
  colour.blue = HexByte(line, at + 4);
  return true;
}

bool ReadHexList(Bytes file, Language language, PaletteFile& palette, std::string& refusal) {
  const std::vector<std::string_view> lines = SplitLines(file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Without a ; find gives npos and substr keeps the whole line. A line that holds only a
    // comment becomes empty and is skipped.
    const std::string_view line = Trimmed(lines[i].substr(0, lines[i].find(';')));
    if (line.empty()) continue;
    PaletteEntry colour;
    if (!TakeHexColour(line, colour))
      return RefuseAtLine(refusal, language, MessageId::PalFileBadHex, i);
    if (!AddColour(palette, colour, refusal, language)) return false;
  }
  return !palette.colours.empty() || Refuse(refusal, language, MessageId::PalFileNoColours);
}

bool ReadAct(Bytes file, Language language, PaletteFile& palette, std::string& refusal) {
  // The 768-byte form has no count of its own, so all 256 triples are colours and actTransparent
  // keeps its default.
  std::size_t count = 256;
  if (file.size() == kActCountedBytes) {
    // High byte first: 01 00 is 256 and 00 10 is 16. The range check below keeps the triple loop
    // inside the first 768 bytes.
    count = static_cast<std::size_t>(file[768] << 8 | file[769]);
    const int32_t transparent = file[770] << 8 | file[771];
    if (count < 1 || count > 256) {
      refusal =
          FormatMessageText(language, MessageId::PalFileActCount, static_cast<long long>(count));
      return false;
    }
    // The transparent index must name one of the counted colours: with a count of 16 it may be 0
    // to 15, or 0xFFFF for none, which is stored as -1.
    if (transparent != kActNoTransparent && transparent >= static_cast<int32_t>(count)) {
      refusal =
          FormatMessageText(language, MessageId::PalFileActTransparent,
                            static_cast<long long>(transparent), static_cast<long long>(count));
      return false;
    }
    palette.actTransparent = transparent == kActNoTransparent ? -1 : transparent;
  }
  for (std::size_t i = 0; i < count; ++i)
    palette.colours.push_back(PaletteEntry{file[3 * i + 2], file[3 * i + 1], file[3 * i]});
  return true;
}

bool ReadOwnPalette(Bytes file, Language language, PaletteFile& palette, std::string& refusal) {
  // Two bytes make one colour, low byte first. There is no signature to check, so an odd size and
  // too many colours are the only grounds for refusal.
  if (file.size() % 2 != 0) {
    refusal =
        FormatMessageText(language, MessageId::PalFileOddSize, static_cast<long long>(file.size()));
    return false;
  }
  if (file.size() / 2 > static_cast<std::size_t>(kPaletteFileMaxColours)) {
    refusal = FormatMessageText(language, MessageId::PalFileTooManyColours,
                                static_cast<long long>(file.size() / 2));
    return false;
  }
  for (std::size_t i = 0; i < file.size(); i += 2)
    palette.colours.push_back(FromColor15(GetU16LE(file.data() + i)));
  return true;
}

bool ReadText(Bytes file, Language language, PaletteFile& palette, std::string& refusal) {
  if (StartsWithText(file, "JASC-PAL")) {
    palette.format = PaletteFormat::Jasc;
    return ReadJasc(file, language, palette, refusal);
  }
  if (StartsWithText(file, "GIMP Palette")) {
    palette.format = PaletteFormat::Gimp;
    return ReadGimp(file, language, palette, refusal);
  }
  palette.format = PaletteFormat::Hex;
  return ReadHexList(file, language, palette, refusal);
}

// The order of the tests decides the format. Signatures and text come before the ACT sizes, so a
// hex list that happens to be 768 bytes long is still read as text. The program's own format has
// no mark to know it by and takes whatever is left.
bool ReadAnyFormat(Bytes file, Language language, PaletteFile& palette, std::string& refusal) {
  if (file.empty()) return Refuse(refusal, language, MessageId::PalFileEmpty);
  if (StartsWith(file, kPngSignature, sizeof kPngSignature)) {
    palette.format = PaletteFormat::Png;
    return ReadPaletteSwatch(file, language, palette.colours, refusal);
  }
  // The byte order mark is skipped for the text formats only; ACT and the program's own format
  // below get the whole file, where those three bytes are data.
  const Bytes text =
      StartsWith(file, kByteOrderMark, sizeof kByteOrderMark) ? file.subspan(3) : file;
  if (StartsWithText(text, "JASC-PAL") || StartsWithText(text, "GIMP Palette") ||
      (IsText(text) && IsHexStart(text)))
    return ReadText(text, language, palette, refusal);
  if (file.size() == kActBytes || file.size() == kActCountedBytes) {
    palette.format = PaletteFormat::Act;
    return ReadAct(file, language, palette, refusal);
  }
  palette.format = PaletteFormat::Quarvel;
  return ReadOwnPalette(file, language, palette, refusal);
}

// A colour is 15-bit exact when widening its 5 bits gives it back.
bool IsExact(const PaletteEntry& c) {
  const PaletteEntry back = FromColor15(Color15Of(c.red, c.green, c.blue));
  return back.red == c.red && back.green == c.green && back.blue == c.blue;
}

void NoteInexactColours(PaletteFile& palette) {
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    if (IsExact(palette.colours[i])) continue;
    // The counter goes up for each inexact colour, but only the first kInexactListed indices are
    // kept. The palette must arrive with a zero counter and an empty list, as ReadPaletteFile's
    // reset provides.
    if (palette.inexactCount++ < kInexactListed)
      palette.firstInexact.push_back(static_cast<int32_t>(i));
  }
}

}  // namespace

bool ReadPaletteFile(std::span<const uint8_t> file, Language language, PaletteFile& palette,
                     std::string& refusal) {
  // Whatever the caller's palette and refusal held before is discarded, even if the read then
  // fails.
  palette = PaletteFile{};
  refusal.clear();
  if (!ReadAnyFormat(file, language, palette, refusal)) {
    palette = PaletteFile{};
    return false;
  }
  if (palette.colours.empty()) return Refuse(refusal, language, MessageId::PalFileNoColours);
  // The JASC and ACT readers do not apply this limit themselves, so it is enforced here for every
  // format.
  if (static_cast<int32_t>(palette.colours.size()) > kPaletteFileMaxColours) {
    refusal = FormatMessageText(language, MessageId::PalFileTooManyColours,
                                static_cast<long long>(palette.colours.size()));
    palette = PaletteFile{};
    return false;
  }
  NoteInexactColours(palette);
  return true;
}

std::vector<uint8_t> PaletteFileWords(const PaletteFile& palette, int32_t bankEntries) {
  std::size_t count = palette.colours.size();
  // Foreign formats are rounded up to whole banks: 20 colours at 16 to a bank give (20 + 15) / 16
  // * 16 = 32 words, the last 12 left at 0. The program's own format keeps its exact length, and a
  // bankEntries of 0 or less turns rounding off.
  if (palette.format != PaletteFormat::Quarvel && bankEntries > 0)
    count = (count + static_cast<std::size_t>(bankEntries) - 1) /
            static_cast<std::size_t>(bankEntries) * static_cast<std::size_t>(bankEntries);
  std::vector<uint8_t> words(2 * count, 0);
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    const PaletteEntry& c = palette.colours[i];
    PutU16LE(&words[2 * i], Color15Of(c.red, c.green, c.blue));
  }
  return words;
}

std::string InexactColoursWarning(const PaletteFile& palette, const std::string& path,
                                  Language language) {
  // An empty string means there is nothing to warn about.
  if (palette.inexactCount == 0) return {};
  std::string entries;
  for (const int32_t index : palette.firstInexact)
    entries += (entries.empty() ? "" : ", ") + std::to_string(index);
  // The list holds at most kInexactListed indices, so the dots show that the count in the message
  // is larger than the list.
  if (palette.inexactCount > kInexactListed) entries += ", ...";
  const MessageId id =
      palette.inexactCount == 1 ? MessageId::PalFileInexactOne : MessageId::PalFileInexact;
  return FormatMessageText(language, id, path.c_str(), static_cast<int>(palette.inexactCount),
                           entries.c_str());
}

namespace {

std::string LowerCase(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for a negative char other than EOF, and path bytes
  // above 0x7F can be negative.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<PaletteEntry> WidenedColours(std::span<const uint8_t> words) {
  // An odd byte at the end of the words is ignored.
  std::vector<PaletteEntry> colours(words.size() / 2);
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = FromColor15(GetU16LE(words.data() + 2 * i));
  return colours;
}

void AppendText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The format must take three integers, which arrive as red, green, blue; the JASC, GIMP and hex
// writers share it.
std::string Rgb(const char* format, const PaletteEntry& c) {
  return FormatText(format, c.red, c.green, c.blue);
}

std::vector<uint8_t> EncodeJasc(const std::vector<PaletteEntry>& colours) {
  std::vector<uint8_t> out;
  AppendText(out, FormatText("JASC-PAL\r\n0100\r\n%d\r\n", static_cast<int>(colours.size())));
  for (const PaletteEntry& c : colours) AppendText(out, Rgb("%d %d %d\r\n", c));
  return out;
}

// GIMP's own layout: right-aligned components, a tab, the colour's name.
std::vector<uint8_t> EncodeGimp(const std::vector<PaletteEntry>& colours, std::string_view name) {
  std::vector<uint8_t> out;
  // A name is one line: line breaks in it become spaces.
  std::string oneLine(name);
  // A line break left in the name would end the Name line, and ReadGimp would then try the
  // remainder as a colour.
  std::replace_if(
      oneLine.begin(), oneLine.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  AppendText(out, "GIMP Palette\nName: " + oneLine + "\nColumns: 16\n#\n");
  for (std::size_t i = 0; i < colours.size(); ++i)
    AppendText(out,
               Rgb("%3d %3d %3d", colours[i]) + FormatText("\tIndex %d\n", static_cast<int>(i)));
  return out;
}

// 256 triples, the count, and entry 0 as the transparent index: the display
// never shows a bank's entry 0.
std::vector<uint8_t> EncodeAct(const std::vector<PaletteEntry>& colours) {
  // Starting from zeros makes the unused triples black and leaves the last two bytes, the
  // transparent index, at 0.
  std::vector<uint8_t> out(kActCountedBytes, 0);
  const std::size_t count = std::min<std::size_t>(colours.size(), 256);
  for (std::size_t i = 0; i < count; ++i) {
    out[3 * i] = colours[i].red;
    out[3 * i + 1] = colours[i].green;
    out[3 * i + 2] = colours[i].blue;
  }
  // High byte first, as ReadAct expects: 256 colours are written as 1, 0 and 16 as 0, 16. Colours
  // past the 256th are not written.
  out[768] = static_cast<uint8_t>(count >> 8);
  out[769] = static_cast<uint8_t>(count & 0xFF);
  return out;
}

std::vector<uint8_t> EncodeHex(const std::vector<PaletteEntry>& colours) {
  std::vector<uint8_t> out;
  for (const PaletteEntry& c : colours) AppendText(out, Rgb("%02x%02x%02x\n", c));
  return out;
}

}  // namespace

std::optional<PaletteFormat> PaletteFormatOfPath(std::string_view path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a directory, so "set.v2/colours" has no extension.
  // Both kinds of slash count as separators.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::nullopt;
  const std::string ext = LowerCase(path.substr(dot + 1));
  // The extension pal means the program's own format; JASC, which no extension selects here, has
  // to be asked for by name.
  if (ext == "pal") return PaletteFormat::Quarvel;
  if (ext == "gpl") return PaletteFormat::Gimp;
  if (ext == "act") return PaletteFormat::Act;
  if (ext == "hex" || ext == "txt") return PaletteFormat::Hex;
  if (ext == "png") return PaletteFormat::Png;
  return std::nullopt;
}

std::optional<PaletteFormat> PaletteFormatOfName(std::string_view name) {
  const std::pair<std::string_view, PaletteFormat> names[] = {
      {"pal", PaletteFormat::Quarvel}, {"jasc", PaletteFormat::Jasc}, {"gimp", PaletteFormat::Gimp},
      {"act", PaletteFormat::Act},     {"hex", PaletteFormat::Hex},   {"png", PaletteFormat::Png}};
  // The match is exact and case-sensitive, unlike the extensions above.
  for (const auto& [text, format] : names)
    if (text == name) return format;
  return std::nullopt;
}

std::vector<uint8_t> EncodePaletteFile(PaletteFormat format, std::span<const uint8_t> words,
                                       std::string_view name) {
  const std::vector<PaletteEntry> colours = WidenedColours(words);
  switch (format) {
    case PaletteFormat::Quarvel:
      // The words are copied as they stand, not rebuilt from the widened colours, so bit 15 of a
      // word survives. The end is twice the colour count, which drops an odd last byte.
      return std::vector<uint8_t>(words.begin(), words.begin() + 2 * colours.size());
    case PaletteFormat::Jasc:
      return EncodeJasc(colours);
    case PaletteFormat::Gimp:
      return EncodeGimp(colours, name);
    case PaletteFormat::Act:
      return EncodeAct(colours);
    case PaletteFormat::Hex:
      return EncodeHex(colours);
    case PaletteFormat::Png:
      return EncodePaletteSwatch(colours);
  }
  // Each case above returns, so only a format without a case gets here and yields no bytes.
  return {};
}
