// Palette files of the paint programs' formats. Every expected byte and text
// here is written from the formats' published descriptions: JASC-PAL's three
// header lines and "r g b" lines, GIMP's "GIMP Palette" header and its
// "%3d %3d %3d\tname" lines, Adobe's 768 bytes of triples with the optional
// big-endian count and transparent index, the PNG signature and IHDR.
#include "bitmap/palette_files.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/any_picture_decoders.h"
#include "support/png_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies exactly the characters of the string without a terminating zero, so a size check sees the
// file's real length. Characters above 0x7F, such as those of the byte order mark, become the same
// byte values.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Components are int so that the arithmetic in Ramp and the literals in the tests need no casts.
// The defaulted comparison lets EXPECT_EQ compare whole vectors of colours.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

std::vector<Rgb> RgbOf(const std::vector<PaletteEntry>& colours) {
  std::vector<Rgb> out;
  for (const PaletteEntry& c : colours) out.push_back({c.red, c.green, c.blue});
  return out;
}

// For files that must be accepted. It uses EXPECT_TRUE because an ASSERT cannot stand in a
// function that returns a value; after a failure the caller still gets the palette as the reader
// left it, with the refusal text in the log.
PaletteFile Read(const Bytes& file) {
  PaletteFile palette;
  std::string refusal;
  EXPECT_TRUE(ReadPaletteFile(file, Language::English, palette, refusal)) << refusal;
  return palette;
}

// The counterpart of Read for files that must be refused. Besides returning the reason, it checks
// that a refused file leaves no colours behind, even when good lines came before the bad one.
std::string Refusal(const Bytes& file) {
  PaletteFile palette;
  std::string refusal;
  EXPECT_FALSE(ReadPaletteFile(file, Language::English, palette, refusal));
  EXPECT_TRUE(palette.colours.empty());
  return refusal;
}

// An ACT file: the colours' triples, zeros to 768, and the optional tail.
Bytes Act(const std::vector<Rgb>& colours, std::optional<std::array<uint8_t, 4>> tail) {
  // Takes at most 256 colours: entry 255 fills bytes 765 to 767, the last ones. Unused entries
  // stay black.
  Bytes file(768, 0);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    file[3 * i] = static_cast<uint8_t>(colours[i].red);
    file[3 * i + 1] = static_cast<uint8_t>(colours[i].green);
    file[3 * i + 2] = static_cast<uint8_t>(colours[i].blue);
  }
  // The tail is two big-endian pairs, the colour count and then the transparent index: {0x00,
  // 0x04, 0x00, 0x02} means 4 colours with index 2 transparent.
  if (tail) file.insert(file.end(), tail->begin(), tail->end());
  return file;
}

// Serves both as the expected result of most reading tests and as the source colours for the ACT
// and PNG fixtures, so its order matters: index 3 is white.
const std::vector<Rgb> kRgbw = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// An empty `colours` does not mean an empty palette. It marks the ACT file without a count, which
// the loop checks by size and by two entries.
struct FormatCase {
  const char* name;
  Bytes file;
  PaletteFormat format;
  std::vector<Rgb> colours;
};

// The reader gets only bytes and no path, so each format has to be recognised from the content
// alone.
TEST(ReadPaletteFile, EachFormatByContent) {
  // In the last case the words are little-endian with red in the low five bits: 1F 00 is 0x001F,
  // red, and 00 7C is 0x7C00, blue. FF FF has bit 15 set and must still read as plain white.
  const FormatCase cases[] = {
      {"JASC-PAL, CRLF",
       Text("JASC-PAL\r\n0100\r\n4\r\n255 0 0\r\n0 255 0\r\n0 0 255\r\n255 255 255\r\n"),
       PaletteFormat::Jasc, kRgbw},
      {"JASC-PAL, LF, no final line end, blank lines after",
       Text("JASC-PAL\n0100\n4\n255 0 0\n0 255 0\n0 0 255\n255 255 255\n\n\n"), PaletteFormat::Jasc,
       kRgbw},
      {"GIMP, header lines, comments, names",
       Text("GIMP Palette\nName: Primaries\nColumns: 4\n#\n# a comment\n255   0   0\tRed\n"
            "  0 255   0\tGreen\n\n  0   0 255\tBlue\n255 255 255\n"),
       PaletteFormat::Gimp, kRgbw},
      {"GIMP behind a byte order mark, CRLF",
       Text("\xEF\xBB\xBFGIMP Palette\r\n255 0 0 Red\r\n0 255 0\r\n0 0 255\r\n255 255 255\r\n"),
       PaletteFormat::Gimp, kRgbw},
      {"hex list", Text("ff0000\n00ff00\n0000FF\nffffff\n"), PaletteFormat::Hex, kRgbw},
      {"hex list with #, comments, blanks, CRLF",
       Text("; four colours\r\n#ff0000 ; red\r\n\r\n  #00FF00\r\n#0000ff\r\n#ffffff"),
       PaletteFormat::Hex, kRgbw},
      {"hex list as aarrggbb, alpha ignored",
       Text(";paint palette\nFFFF0000\n8000FF00\nFF0000FF\n00FFFFFF\n"), PaletteFormat::Hex, kRgbw},
      {"ACT, 768 bytes: all 256 colours", Act(kRgbw, std::nullopt), PaletteFormat::Act, {}},
      {"ACT, 772 bytes: count 4, no transparent index",
       Act(kRgbw, std::array<uint8_t, 4>{0x00, 0x04, 0xFF, 0xFF}), PaletteFormat::Act, kRgbw},
      {"our .pal: red, green, blue, white with bit 15 set",
       Bytes{0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0xFF}, PaletteFormat::Quarvel, kRgbw},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PaletteFile palette = Read(c.file);
    EXPECT_EQ(palette.format, c.format);
    if (c.colours.empty()) {
      // ASSERT, because the next lines index the vector. Without a count all 256 triples are
      // colours: entry 3 is the last one set by Act, entry 4 the first of its zero fill.
      ASSERT_EQ(palette.colours.size(), 256u);
      EXPECT_EQ(RgbOf(palette.colours)[3], (Rgb{255, 255, 255}));
      EXPECT_EQ(RgbOf(palette.colours)[4], (Rgb{0, 0, 0}));
    } else {
      EXPECT_EQ(RgbOf(palette.colours), c.colours);
    }
  }
}

// An index of 0xFFFF means no transparent colour and is reported as -1. The count 0x0100 is 256,
// the largest allowed, and would come out as 1 if the bytes were read in the wrong order.
TEST(ReadPaletteFile, ActTransparentIndex) {
  EXPECT_EQ(Read(Act(kRgbw, std::array<uint8_t, 4>{0x00, 0x04, 0x00, 0x02})).actTransparent, 2);
  EXPECT_EQ(Read(Act(kRgbw, std::array<uint8_t, 4>{0x01, 0x00, 0xFF, 0xFF})).actTransparent, -1);
  EXPECT_EQ(Read(Act(kRgbw, std::array<uint8_t, 4>{0x01, 0x00, 0xFF, 0xFF})).colours.size(), 256u);
}

// The reason is compared as a whole, so a change in wording, line number or quoted value fails the
// test.
struct RefusalCase {
  const char* name;
  Bytes file;
  std::string reason;
};

TEST(ReadPaletteFile, MalformedFilesRefusedWithTheReason) {
  // One colour more than the limit of 256. The lambda is called on the spot so that the result can
  // be const.
  const Bytes colours257 = [] {
    std::string s = "GIMP Palette\n";
    for (int i = 0; i < 257; ++i) s += "1 2 3\n";
    return Text(s);
  }();
  const RefusalCase cases[] = {
      {"empty", {}, "the file is empty"},
      {"JASC version", Text("JASC-PAL\r\n0101\r\n1\r\n0 0 0\r\n"), "line 2: expected \"0100\""},
      {"JASC header line", Text("JASC-PALX\n0100\n1\n0 0 0\n"), "line 1: expected \"JASC-PAL\""},
      {"JASC count 0", Text("JASC-PAL\n0100\n0\n"), "line 3: the colour count must be 1 to 256"},
      {"JASC count 257", Text("JASC-PAL\n0100\n257\n"),
       "line 3: the colour count must be 1 to 256"},
      {"JASC count missing", Text("JASC-PAL\n0100\n"), "line 3: the colour count must be 1 to 256"},
      {"JASC short", Text("JASC-PAL\n0100\n2\n1 2 3\n"),
       "line 5: of 2 colours the file ends after 1"},
      {"JASC long", Text("JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n"),
       "line 5: more colours than the 1 announced"},
      {"JASC component past 255", Text("JASC-PAL\r\n0100\r\n1\r\n1 2 256\r\n"),
       "line 4: expected red, green and blue, 0 to 255 each"},
      {"JASC two components", Text("JASC-PAL\n0100\n1\n1 2\n"),
       "line 4: expected red, green and blue, 0 to 255 each"},
      {"JASC a fourth field", Text("JASC-PAL\n0100\n1\n1 2 3 4\n"),
       "line 4: expected red, green and blue, 0 to 255 each"},
      {"GIMP header", Text("GIMP Palettes\n1 2 3\n"), "line 1: expected \"GIMP Palette\""},
      {"GIMP bad colour", Text("GIMP Palette\nName: x\n1 2 x\n"),
       "line 3: expected red, green and blue, 0 to 255 each"},
      {"GIMP components run together", Text("GIMP Palette\n1,2,3\n"),
       "line 2: expected red, green and blue, 0 to 255 each"},
      {"GIMP no colours", Text("GIMP Palette\nName: none\n# nothing\n"), "no colours"},
      {"GIMP 257 colours", colours257, "257 colours: at most 256"},
      {"hex bad line", Text("ff0000\nzz\n"),
       "line 2: expected a colour as rrggbb, #rrggbb or aarrggbb"},
      {"hex short", Text("#ff00\n"), "line 1: expected a colour as rrggbb, #rrggbb or aarrggbb"},
      {"hex # with eight digits", Text("#ff000000\n"),
       "line 1: expected a colour as rrggbb, #rrggbb or aarrggbb"},
      {"hex comments only", Text("; nothing here\n"), "no colours"},
      {"ACT count 0", Act(kRgbw, std::array<uint8_t, 4>{0, 0, 0xFF, 0xFF}),
       "the ACT colour count is 0: it must be 1 to 256"},
      {"ACT count 257", Act(kRgbw, std::array<uint8_t, 4>{1, 1, 0xFF, 0xFF}),
       "the ACT colour count is 257: it must be 1 to 256"},
      {"ACT transparent past count", Act(kRgbw, std::array<uint8_t, 4>{0, 4, 0, 4}),
       "the ACT transparent index 4 is past its 4 colours"},
      {"ours, odd size", Bytes{0x01, 0x02, 0x03},
       "3 bytes: a 15-bit palette holds 2 bytes a colour"},
      {"ours, 257 colours", Bytes(514, 0), "257 colours: at most 256"},
      {"PNG signature, then nothing", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0},
       "the PNG cannot be read"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Refusal(c.file), c.reason);
  }
}

// The same input as the "hex bad line" case: the language changes the words, while the line number
// stays 2.
TEST(ReadPaletteFile, RefusalInJapanese) {
  PaletteFile palette;
  std::string refusal;
  EXPECT_FALSE(ReadPaletteFile(Text("ff0000\nzz\n"), Language::Japanese, palette, refusal));
  EXPECT_EQ(refusal, "2行目: rrggbb, #rrggbb, aarrggbb のどの色でもありません");
}

// 8 = 00001 000 widens back to itself; 1, 2, 250 lose their low bits.
TEST(ReadPaletteFile, ColoursThatAreNotFifteenBitExact) {
  // A component is exact if its top five bits, widened again, give the same value. 0x84 is 132:
  // 132 >> 3 is 16, and 16 << 3 | 16 >> 2 is 132 again.
  const PaletteFile none = Read(Text("000000\nffffff\n080808\n848484\n"));
  EXPECT_EQ(none.inexactCount, 0);
  // With nothing lost the warning is an empty string, not a line that reports zero colours.
  EXPECT_EQ(InexactColoursWarning(none, "p.hex", Language::English), "");

  // A single colour has its own singular wording. Entries are numbered from 0, so the second line
  // is entry 1.
  const PaletteFile one = Read(Text("000000\n010000\n"));
  EXPECT_EQ(one.inexactCount, 1);
  EXPECT_EQ(InexactColoursWarning(one, "p.hex", Language::English),
            "warning: [p.hex]: 1 colour is not a 15-bit colour; low 3 bits dropped (entry 1)\n");

  // Entries are counted, not components, so 010101 adds one. 0xfa is 250, whose top five bits are
  // 31 and widen to 255. Entries 0, 2, 3, 5 and 6 are inexact; only the first four are kept, and
  // the dots in the warning stand for the rest.
  const PaletteFile many = Read(Text("010000\n000000\n000200\n0000fa\nffffff\n010101\n020202\n"));
  EXPECT_EQ(many.inexactCount, 5);
  EXPECT_EQ(many.firstInexact, (std::vector<int32_t>{0, 2, 3, 5}));
  EXPECT_EQ(InexactColoursWarning(many, "p.hex", Language::English),
            "warning: [p.hex]: 5 colours are not 15-bit colours; low 3 bits dropped "
            "(entries 0, 2, 3, 5, ...)\n");
}

TEST(PaletteFileWords, ForeignFormatsFillWholeBanksOursStaysAsRead) {
  // Red, (8,8,8) and white: 0x001F, 0x0421, 0x7FFF; then black to 16 entries.
  Bytes expected = {0x1F, 0x00, 0x21, 0x04, 0xFF, 0x7F};
  // A bank of 16 colours at 2 bytes each is 32 bytes; the bank of 256 below is 512.
  expected.resize(32, 0);
  const PaletteFile gimp = Read(Text("GIMP Palette\n255 0 0\n8 8 8\n255 255 255\n"));
  EXPECT_EQ(PaletteFileWords(gimp, 16), expected);
  expected.resize(512, 0);
  EXPECT_EQ(PaletteFileWords(gimp, 256), expected);

  // Ours keeps its length, so the bank reading's size rule still applies.
  const Bytes own = {0x1F, 0x00, 0x21, 0x04, 0xFF, 0x7F};
  // Three colours stay 6 bytes although the bank size is 16: no padding is added for this format.
  EXPECT_EQ(PaletteFileWords(Read(own), 16), own);

  // 17 colours from a hex list: two banks.
  std::string seventeen;
  // One colour past a full bank: 17 is rounded up to 32 colours, which makes 64 bytes.
  for (int i = 0; i < 17; ++i) seventeen += "ffffff\n";
  EXPECT_EQ(PaletteFileWords(Read(Text(seventeen)), 16).size(), 64u);
}

// Black, red, (8,8,8), white, (132,132,132): 0x4210 widens 16 to 16<<3 | 16>>2.
const Bytes kWords = {0x00, 0x00, 0x1F, 0x00, 0x21, 0x04, 0xFF, 0x7F, 0x10, 0x42};

TEST(EncodePaletteFile, TextFormatsLiteral) {
  // The name argument leaves no trace in the JASC and hex output; only the GIMP header carries it.
  // The JASC count is the number of words, 10 bytes / 2 = 5.
  EXPECT_EQ(AsText(EncodePaletteFile(PaletteFormat::Jasc, kWords, "x")),
            "JASC-PAL\r\n0100\r\n5\r\n0 0 0\r\n255 0 0\r\n8 8 8\r\n255 255 255\r\n132 132 132\r\n");
  EXPECT_EQ(AsText(EncodePaletteFile(PaletteFormat::Gimp, kWords, "level 1")),
            "GIMP Palette\nName: level 1\nColumns: 16\n#\n"
            "  0   0   0\tIndex 0\n255   0   0\tIndex 1\n  8   8   8\tIndex 2\n"
            "255 255 255\tIndex 3\n132 132 132\tIndex 4\n");
  // A line feed in the name becomes a space, since it would otherwise split the Name header over
  // two lines. Empty input still gives a complete header.
  EXPECT_EQ(AsText(EncodePaletteFile(PaletteFormat::Gimp, Bytes{}, "two\nlines")),
            "GIMP Palette\nName: two lines\nColumns: 16\n#\n");
  EXPECT_EQ(AsText(EncodePaletteFile(PaletteFormat::Hex, kWords, "x")),
            "000000\nff0000\n080808\nffffff\n848484\n");
}

TEST(EncodePaletteFile, BinaryFormatsLiteral) {
  // Always the long form: 768 bytes of triples plus the 4-byte tail. Everything past the fifth
  // triple stays zero, apart from the count.
  Bytes act(772, 0);
  const Bytes triples = {0, 0, 0, 255, 0, 0, 8, 8, 8, 255, 255, 255, 132, 132, 132};
  std::copy(triples.begin(), triples.end(), act.begin());
  act[769] = 5;  // count 5, big-endian; transparent index 0
  EXPECT_EQ(EncodePaletteFile(PaletteFormat::Act, kWords, "x"), act);
  EXPECT_EQ(EncodePaletteFile(PaletteFormat::Quarvel, kWords, "x"), kWords);
  // A trailing half word is dropped: 11 bytes in, 10 bytes out.
  Bytes odd = kWords;
  odd.push_back(0x55);
  EXPECT_EQ(EncodePaletteFile(PaletteFormat::Quarvel, odd, "x"), kWords);

  // 256 colours: the count is 0x0100.
  const Bytes full = EncodePaletteFile(PaletteFormat::Act, Bytes(512, 0), "x");
  EXPECT_EQ(full[768], 0x01);
  EXPECT_EQ(full[769], 0x00);
}

// Guards the agreement between writer and reader: widening to 8 bits and narrowing again must give
// back each word, and the reader must recognise each written file as its own format.
TEST(EncodePaletteFile, EveryFormatReadsBackAsWritten) {
  Bytes words;  // two banks of distinct 15-bit colours
  for (int i = 0; i < 32; ++i) {
    // The largest product is 31 * 1021 = 31651, below 0x7FFF, so the mask changes nothing here,
    // the colours are distinct and bit 15 is clear. For i = 1 the value 1021 is 0x03FD, stored as
    // FD 03.
    const int c = i * 1021 & 0x7FFF;
    words.push_back(static_cast<uint8_t>(c & 0xFF));
    words.push_back(static_cast<uint8_t>(c >> 8));
  }
  for (const PaletteFormat format :
       {PaletteFormat::Quarvel, PaletteFormat::Jasc, PaletteFormat::Gimp, PaletteFormat::Act,
        PaletteFormat::Hex, PaletteFormat::Png}) {
    SCOPED_TRACE(static_cast<int>(format));
    const Bytes file = EncodePaletteFile(format, words, "round trip");
#ifndef QUARVEL_HAVE_PNG
    // The skip comes after the encoding, so PNG writing runs in every build and only reading back
    // depends on the macro.
    if (format == PaletteFormat::Png) continue;
#endif
    const PaletteFile palette = Read(file);
    EXPECT_EQ(palette.format, format);
    EXPECT_EQ(palette.inexactCount, 0);
    // The 32 colours fill two banks exactly, so no padding is added and the words can be compared
    // directly.
    EXPECT_EQ(PaletteFileWords(palette, 16), words);
  }
}

// Used for both paths and format names; nullopt means the text must not be recognised.
struct NameCase {
  const char* text;
  std::optional<PaletteFormat> format;
};

TEST(PaletteFormat, ByExtensionAndByName) {
  // The extension is matched without regard to case and only in the last path component: the dot
  // in dir.gpl/a belongs to the directory, with either kind of slash. A bare "gpl" has no dot and
  // so no extension.
  const NameCase paths[] = {
      {"a.pal", PaletteFormat::Quarvel}, {"dir/A.GPL", PaletteFormat::Gimp},
      {"a.act", PaletteFormat::Act},     {"a.hex", PaletteFormat::Hex},
      {"a.Txt", PaletteFormat::Hex},     {"a.png", PaletteFormat::Png},
      {"a.bmp", std::nullopt},           {"gpl", std::nullopt},
      {"dir.gpl/a", std::nullopt},       {"dir.gpl\\a", std::nullopt},
  };
  for (const NameCase& c : paths) EXPECT_EQ(PaletteFormatOfPath(c.text), c.format) << c.text;
  // Names, unlike extensions, must match exactly: "JASC" in capitals fails, and "gpl" is an
  // extension but not a name.
  const NameCase names[] = {
      {"pal", PaletteFormat::Quarvel}, {"jasc", PaletteFormat::Jasc}, {"gimp", PaletteFormat::Gimp},
      {"act", PaletteFormat::Act},     {"hex", PaletteFormat::Hex},   {"png", PaletteFormat::Png},
      {"JASC", std::nullopt},          {"gpl", std::nullopt},         {"", std::nullopt},
  };
  for (const NameCase& c : names) EXPECT_EQ(PaletteFormatOfName(c.text), c.format) << c.text;
}

#ifdef QUARVEL_HAVE_PNG

// An RGB picture whose pixel (x, y) is colour `at(x, y)` of `colours`.
template <typename At>
Bytes RgbPng(uint32_t width, uint32_t height, const std::vector<Rgb>& colours, At at) {
  PngPicture png;
  png.width = width;
  png.height = height;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const Rgb& c = colours[at(x, y)];
      png.samples.insert(png.samples.end(),
                         {static_cast<uint16_t>(c.red), static_cast<uint16_t>(c.green),
                          static_cast<uint16_t>(c.blue)});
    }
  return WritePngPicture(png);
}

// Valid up to 32 colours: at i = 31 the red is 248 and the green 7, while i = 32 would leave the 0
// to 255 range. Red differs in every entry, so a swapped or skipped square shows up.
std::vector<Rgb> Ramp(int count) {
  std::vector<Rgb> out;
  for (int i = 0; i < count; ++i) out.push_back({i * 8, 255 - i * 8, i % 2 * 255});
  return out;
}

TEST(ReadPaletteFile, PalettePngGivesItsTableInOrder) {
  PngPicture png;
  png.colourType = 3;
  png.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // All four pixels use index 3, so a reader that took colours from the pixels would find only
  // white instead of the four table entries.
  png.samples = {3, 3, 3, 3};  // the pixels do not matter
  const PaletteFile palette = Read(WritePngPicture(png));
  EXPECT_EQ(palette.format, PaletteFormat::Png);
  EXPECT_EQ(RgbOf(palette.colours), kRgbw);
}

// The side of a square is worked out from the picture's size. In one row it equals the height, 32
// / 8 = 4 squares; in rows of 16 it is width / 16, so 48 x 6 gives 3 x 3 squares in two rows, and
// pixel (3, 3) is colour 17.
TEST(ReadPaletteFile, TruecolourSwatchSquares) {
  const std::vector<Rgb> ramp = Ramp(32);
  // One row of squares as tall as the picture: four 8 x 8 squares.
  EXPECT_EQ(RgbOf(Read(RgbPng(32, 8, kRgbw, [](uint32_t x, uint32_t) { return x / 8; })).colours),
            kRgbw);
  // One pixel a colour, one row.
  EXPECT_EQ(RgbOf(Read(RgbPng(4, 1, kRgbw, [](uint32_t x, uint32_t) { return x; })).colours),
            kRgbw);
  // Two banks: rows of 16 squares of 3 x 3.
  const PaletteFile banks =
      Read(RgbPng(48, 6, ramp, [](uint32_t x, uint32_t y) { return y / 3 * 16 + x / 3; }));
  EXPECT_EQ(RgbOf(banks.colours), ramp);
  // Eight 8 x 8 squares in one row are read as eight, not as 4 x 4 quarters.
  const std::vector<Rgb> eight(ramp.begin(), ramp.begin() + 8);
  // 64 x 8 also divides into two rows of 16 squares of 4 x 4, each in one colour, which would give
  // 32 entries. The single row has to win.
  EXPECT_EQ(RgbOf(Read(RgbPng(64, 8, eight, [](uint32_t x, uint32_t) { return x / 8; })).colours),
            eight);
}

TEST(ReadPaletteFile, SwatchRefusals) {
  // Neither layout fits: 5 is not a multiple of the height 3, nor of 16.
  EXPECT_EQ(Refusal(RgbPng(5, 3, kRgbw, [](uint32_t x, uint32_t y) { return (x + y) % 4; })),
            "a 5 x 3 swatch is not one-colour squares in one row or in rows of 16");
  // One pixel of the last square in another colour.
  EXPECT_EQ(Refusal(RgbPng(32, 8, kRgbw,
                           [](uint32_t x, uint32_t y) { return x == 31 && y == 7 ? 0 : x / 8; })),
            "a 32 x 8 swatch is not one-colour squares in one row or in rows of 16");
  // The size is checked from the header before anything is decoded.
  Bytes large = RgbPng(4, 1, kRgbw, [](uint32_t x, uint32_t) { return x; });
  // The width starts at byte 16, after the 8-byte signature and the chunk's length and type; the
  // height follows at 20, both big-endian. The chunk's CRC is not recomputed and no longer
  // matches, so the size message must come before any complaint about that.
  large[16] = 0x00, large[17] = 0x00, large[18] = 0x10, large[19] = 0x00;  // width 4096
  large[20] = 0x00, large[21] = 0x00, large[22] = 0x08, large[23] = 0x01;  // height 2049
  EXPECT_EQ(Refusal(large), "a 4096 x 2049 swatch is too large: at most 4194304 pixels");
}

TEST(EncodePaletteFile, PngSwatchHeaderAndSquares) {
  const Bytes file = EncodePaletteFile(PaletteFormat::Png, kWords, "x");
  const Bytes header = {
      0x89, 'P',  'N',  'G',  '\r', '\n', 0x1A, '\n',  // signature
      0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',  'R',   // IHDR, 13 bytes
      0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x08,  // 128 x 8
      0x08, 0x02, 0x00, 0x00, 0x00,  // 8 bits, RGB, deflate, filter 0, no interlace
      0xBE, 0xBF, 0x60, 0x29,        // CRC-32 of "IHDR" and the fields
  };
  // Keeps the range below inside the file: signature 8, length 4, type 4, fields 13 and CRC 4 make
  // 33 bytes.
  ASSERT_GE(file.size(), header.size());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 33), header);

  std::optional<Bytes> plain;
  std::string message;
  // Decodes the written file again so that the squares can be checked by colour, without depending
  // on how the image data was compressed.
  ASSERT_TRUE(DecodeAnyPng(file, plain, "x.png", Language::English, message));
  // 32-bit bottom-up, blue green red alpha: (x, y) from the top at 54 + ((7 - y) * 128 + x) * 4.
  const auto pixel = [&](int x, int y) {
    const std::size_t at = static_cast<std::size_t>(54 + ((7 - y) * 128 + x) * 4);
    return Rgb{(*plain)[at + 2], (*plain)[at + 1], (*plain)[at]};
  };
  // Squares are 8 wide, so colour 1 covers x from 8 to 15; this and the next check take opposite
  // corners, and x = 16 begins colour 2.
  EXPECT_EQ(pixel(8, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(15, 7), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(16, 0), (Rgb{8, 8, 8}));
  // Colour 4 covers x from 32 to 39, so this is the last column in use. The row is filled up to 16
  // squares, which is why the width is 128 for five colours.
  EXPECT_EQ(pixel(39, 3), (Rgb{132, 132, 132}));
  EXPECT_EQ(pixel(40, 0), (Rgb{0, 0, 0}));  // past the five colours: black
  EXPECT_EQ(pixel(127, 7), (Rgb{0, 0, 0}));
}

#endif

}  // namespace
