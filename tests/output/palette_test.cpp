/*
 * Checks the way from a bitmap's colour table to 15-bit palette words, their bytes and the two
 * palette outputs, and the way back from words to colours. Images are built in memory from known
 * entries, read into a picture and converted, and the result is compared with worked values. The
 * output tests go through the program's own output sequence in a temporary folder: settings are
 * filled in first, then one write is made, then its status, message and files are examined.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/output_table.h"
#include "core/records.h"
#include "output/console.h"
#include "output/palette_output.h"
#include "support/test_support.h"

namespace {

using Bgr = std::array<uint8_t, 3>;

// The worked values: bitmap entries (blue, green, red) and their file bytes.
const std::vector<Bgr> kWorkedEntries = {
    {0, 0, 0},       {0, 0, 255},     {0, 255, 0}, {255, 0, 0},
    {255, 255, 255}, {128, 128, 128}, {7, 7, 7},   {8, 8, 8},
};
// Each component loses its low three bits; red goes to bits 0 to 4, green to 5 to 9 and blue to 10
// to 14, and the low byte is stored first. Grey 128 is 16 in each component: 16 + (16 << 5) + (16
// << 10) = 0x4210, stored as 10 42. Grey 7 becomes 0, and grey 8 becomes 1 in each, 0x0421.
const std::vector<uint8_t> kWorkedBytes = {
    0x00, 0x00, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F, 0x10, 0x42, 0x00, 0x00, 0x21, 0x04,
};

// A 4-bit image whose 16 colours are the worked values, then eight whites.
std::vector<uint8_t> WorkedImage(uint32_t headerSize = 40) {
  BmpFixture fixture;
  fixture.bits = 4;
  fixture.headerSize = headerSize;
  fixture.palette = kWorkedEntries;
  fixture.palette.resize(16, Bgr{255, 255, 255});
  return BuildBmp(fixture);
}

std::vector<uint8_t> WorkedPaletteFile() {
  std::vector<uint8_t> bytes = kWorkedBytes;
  // The eight padding whites of the image, 0x7FFF each, bring the file to 16 words or 32 bytes.
  for (int i = 0; i < 8; ++i) bytes.insert(bytes.end(), {0xFF, 0x7F});
  return bytes;
}

// An 8-bit image with the grey ramp (i, i, i) as its colours.
std::vector<uint8_t> GreyImage() {
  BmpFixture fixture;
  fixture.bits = 8;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    fixture.palette.push_back({v, v, v});
  }
  return BuildBmp(fixture);
}

TEST(ToColor15, WorkedValues) {
  const std::vector<uint8_t> image = WorkedImage();
  // The same words as in kWorkedBytes, here before they are split into bytes.
  const uint16_t expected[] = {0x0000, 0x001F, 0x03E0, 0x7C00, 0x7FFF, 0x4210, 0x0000, 0x0421};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ToColor15(PictureOf(image).palette[static_cast<size_t>(i)]), expected[i]);
  }
}

// Each 5-bit component c widens to c << 3 | c >> 2: 0 -> 0, 31 -> 255, 16 -> 132.
TEST(FromColor15, WidensEachComponent) {
  // Bit 15 belongs to no component, so 0x8000 reads as black. Widening does not restore the bits
  // that were dropped: grey 128 is stored as 16 and comes back as 132.
  const struct {
    uint16_t colour;
    uint8_t red, green, blue;
  } cases[] = {
      {0x7FFF, 255, 255, 255}, {0x001F, 255, 0, 0}, {0x03E0, 0, 255, 0}, {0x7C00, 0, 0, 255},
      {0x4210, 132, 132, 132}, {0x0001, 8, 0, 0},   {0x8000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const PaletteEntry e = FromColor15(c.colour);
    EXPECT_EQ(e.red, c.red) << c.colour;
    EXPECT_EQ(e.green, c.green) << c.colour;
    EXPECT_EQ(e.blue, c.blue) << c.colour;
  }
}

TEST(ReadPaletteColours, WordsUpToTwoHundredFiftySix) {
  // Two whole words, white 0x7FFF and red 0x001F, and a single byte left over, which must be
  // ignored.
  const std::vector<uint8_t> odd = {0xFF, 0x7F, 0x1F, 0x00, 0x10};
  const std::vector<PaletteEntry> two = ReadPaletteColours(odd);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].blue, 255);
  EXPECT_EQ(two[1].red, 255);
  EXPECT_EQ(two[1].blue, 0);
  // 300 words are offered and only 256 are taken.
  EXPECT_EQ(ReadPaletteColours(std::vector<uint8_t>(2 * 300, 0)).size(), 256u);
  EXPECT_TRUE(ReadPaletteColours({}).empty());
}

TEST(BuildPaletteBytes, SixteenColoursGiveThirtyTwoBytes) {
  EXPECT_EQ(BuildPaletteBytes(PictureOf(WorkedImage()), false), WorkedPaletteFile());
}

TEST(BuildPaletteBytes, TwoHundredFiftySixColoursGiveFiveHundredTwelveBytes) {
  const std::vector<uint8_t> bytes = BuildPaletteBytes(PictureOf(GreyImage()), false);
  // Stops here on a wrong size, since the checks below index up to byte 511. Colour i lies at
  // bytes 2 * i and 2 * i + 1.
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(bytes[2 * 8], 0x21);  // grey 8: 1, 1, 1
  EXPECT_EQ(bytes[2 * 8 + 1], 0x04);
  EXPECT_EQ(bytes[2 * 128], 0x10);  // grey 128: 16, 16, 16
  EXPECT_EQ(bytes[2 * 128 + 1], 0x42);
  EXPECT_EQ(bytes[2 * 255], 0xFF);
  EXPECT_EQ(bytes[2 * 255 + 1], 0x7F);
  EXPECT_EQ(bytes[2 * 7], 0x00);  // grey 7 keeps no bit
  EXPECT_EQ(bytes[2 * 7 + 1], 0x00);
}

TEST(BuildPaletteBytes, ZeroBlackChangesOnlyEntryZero) {
  BmpFixture fixture;
  fixture.bits = 4;
  // With every entry white, a change to any entry other than 0 would show.
  fixture.palette.assign(16, Bgr{255, 255, 255});
  const std::vector<uint8_t> bytes = BuildPaletteBytes(PictureOf(BuildBmp(fixture)), true);
  std::vector<uint8_t> expected = {0x00, 0x00};
  for (int i = 1; i < 16; ++i) expected.insert(expected.end(), {0xFF, 0x7F});
  EXPECT_EQ(bytes, expected);
}

TEST(BuildPaletteBytes, ColourTableFollowsALongInfoHeader) {
  // A 124-byte info header puts the table at byte 138; bytes 54 on are header.
  std::vector<uint8_t> image = WorkedImage(124);
  // The table starts at 14 + 124 = 138, after the file header and the info header. Entries take
  // four bytes with red third, hence the + 2. This confirms the fixture's layout before the test
  // relies on it.
  ASSERT_EQ(image[138 + 4 * 1 + 2], 255);  // entry 1's red, where the table really is
  // Byte 54 is where the table would start after a 40-byte header. With 0xFF in the room of two
  // entries there, a reader that assumed that size would return white for entry 0 instead of
  // black.
  for (size_t i = 54; i < 62; ++i) image[i] = 0xFF;
  EXPECT_EQ(BuildPaletteBytes(PictureOf(image), false), WorkedPaletteFile());
}

TEST(BuildPaletteBytes, EntriesPastAShortTableAreBlack) {
  BmpFixture fixture;
  fixture.bits = 4;
  fixture.colourCount = 3;
  fixture.palette.assign(3, Bgr{255, 255, 255});
  // White pixels right behind the table: a reader running past it would see 0xFF.
  fixture.pixels.assign(64, 15);
  const std::vector<uint8_t> bytes = BuildPaletteBytes(PictureOf(BuildBmp(fixture)), false);
  // Three white entries fill the first 6 bytes, and the other 13 entries stay zero.
  std::vector<uint8_t> expected(32, 0x00);
  for (size_t i = 0; i < 6; i += 2) expected[i] = 0xFF, expected[i + 1] = 0x7F;
  EXPECT_EQ(bytes, expected);
}

// One output run with its own folder, settings and scripted console. Members are initialised in
// the order of declaration, so `in` and `out` must stay above `console`, which is built from them.
struct PaletteRun {
  TempDir dir;
  Settings settings;
  RunState state;
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};

  // `input` is what the user would type at the overwrite questions. Both palette paths are set
  // here, but a test has to switch on the outputs it wants.
  explicit PaletteRun(const std::vector<uint8_t>& image, const std::string& input = "")
      : in(input) {
    state.picture = PictureOf(image);
    settings.palettePath = dir / "pic.pal";
    settings.paletteSourcePath = dir / "pic_p.src";
    settings.cellMode = CellMode::Reference;  // the cell file is not written
  }

  // The run's output sequence, in which only the palette outputs may be enabled.
  WriteResult Write() { return WriteOutputs(console, settings, state, 0); }
};

TEST(PaletteOutputs, WritesTheFileAndTheSource) {
  PaletteRun run(WorkedImage());
  run.settings.writePalette = true;
  run.settings.writePaletteSource = true;
  EXPECT_EQ(run.Write().status, WriteStatus::Written);
  EXPECT_EQ(ReadBytes(run.settings.palettePath), WorkedPaletteFile());
  // Eight words to a line, with a comma after every value but the last, CRLF line ends and an
  // empty line to close.
  EXPECT_EQ(ReadText(run.settings.paletteSourcePath),
            "\t\t0x0000,0x001f,0x03e0,0x7c00,0x7fff,0x4210,0x0000,0x0421,\r\n"
            "\t\t0x7fff,0x7fff,0x7fff,0x7fff,0x7fff,0x7fff,0x7fff,0x7fff\r\n\r\n");
  EXPECT_EQ(run.out.str(), "");
}

TEST(PaletteOutputs, EightBitImageGivesFiveHundredTwelveBytesAlsoInBankMode) {
  PaletteRun run(GreyImage());
  // Banked cells must not cut the palette down to one bank of 16 colours: all 256 are still
  // written.
  run.settings.bankedCells = true;
  run.settings.writePalette = true;
  EXPECT_EQ(run.Write().status, WriteStatus::Written);
  EXPECT_EQ(ReadBytes(run.settings.palettePath), BuildPaletteBytes(run.state.picture, false));
  EXPECT_EQ(ReadBytes(run.settings.palettePath).size(), 512u);
  EXPECT_FALSE(FileExists(run.settings.paletteSourcePath));
}

TEST(PaletteOutputs, ZeroBlackReachesBothOutputs) {
  BmpFixture fixture;
  fixture.bits = 4;
  fixture.palette.assign(16, Bgr{255, 255, 255});
  PaletteRun run(BuildBmp(fixture));
  run.settings.writePalette = true;
  run.settings.writePaletteSource = true;
  run.settings.paletteZeroBlack = true;
  // In 8-bit units each word is written as two values, low byte first, so white reads 0xff,0x7f in
  // the text as well.
  run.settings.sourceBits = 8;
  EXPECT_EQ(run.Write().status, WriteStatus::Written);
  const std::vector<uint8_t> file = ReadBytes(run.settings.palettePath);
  ASSERT_EQ(file.size(), 32u);
  EXPECT_EQ(file[0], 0x00);
  EXPECT_EQ(file[1], 0x00);
  EXPECT_EQ(file[2], 0xFF);
  EXPECT_EQ(file[3], 0x7F);
  const std::string text = ReadText(run.settings.paletteSourcePath);
  // The first line has 2 tabs, 8 values of 5 characters with their commas, and CRLF: 2 + 40 + 2 =
  // 44.
  EXPECT_EQ(text.substr(0, 44), "\t\t0x00,0x00,0xff,0x7f,0xff,0x7f,0xff,0x7f,\r\n");
}

TEST(PaletteOutputs, NothingEnabledDoesNothing) {
  PaletteRun run(WorkedImage());
  EXPECT_EQ(run.Write().status, WriteStatus::Written);
  // The paths alone create nothing while no output is switched on.
  EXPECT_TRUE(ListFolder(run.dir.path).empty());
}

// The palette file comes before the source text, so trouble with the first must keep the second
// from appearing, and trouble with the second must keep the first from being put in place.
TEST(PaletteOutputs, FailuresAndDeclinesLeaveTheirMessage) {
  enum class Break { DeclineFile, FailFile, DeclineSource, FailSource };
  struct Case {
    const char* name;
    Break what;
    bool fileWritten;
  };
  const std::vector<Case> cases = {
      {"palette file declined", Break::DeclineFile, false},
      {"palette file failed", Break::FailFile, false},
      // Nothing is put in place when a later output fails or is declined.
      {"palette source declined", Break::DeclineSource, false},
      {"palette source failed", Break::FailSource, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two questions take opposite answers: "n" refuses the palette file, while "Y" refuses the
    // source text.
    PaletteRun run(WorkedImage(), c.what == Break::DeclineFile ? "n\n" : "Y\n");
    run.settings.writePalette = true;
    run.settings.writePaletteSource = true;
    run.settings.confirmOverwrite = true;
    std::string expected;  // a decline has no message of its own: the run names it
    switch (c.what) {
      case Break::DeclineFile:
        WriteText(run.settings.palettePath, "old");
        break;
      case Break::FailFile:
        // A folder standing at the file's path makes the output fail without relying on access
        // rights.
        std::filesystem::create_directory(run.settings.palettePath);
        expected = "パレットファイルの出力に失敗しました。\n(" + run.settings.palettePath + ")";
        break;
      case Break::DeclineSource:
        WriteText(run.settings.paletteSourcePath, "old");  // "Y" declines this question
        break;
      case Break::FailSource:
        // The folder "missing" is never created, so no file can be written into it.
        run.settings.paletteSourcePath = run.dir / "missing/pic_p.src";
        expected = "パレットファイル(ソース)の出力に失敗しました。\n(" +
                   run.settings.paletteSourcePath + ")";
        break;
    }
    // Everything that provokes the case has to be in place by now, as the outputs are attempted in
    // this one call.
    const WriteResult result = run.Write();
    const bool declined = c.what == Break::DeclineFile || c.what == Break::DeclineSource;
    EXPECT_EQ(result.status, declined ? WriteStatus::Declined : WriteStatus::Failed);
    EXPECT_EQ(result.message, expected);
    if (c.fileWritten) {
      EXPECT_EQ(ReadBytes(run.settings.palettePath), WorkedPaletteFile());
    } else if (c.what == Break::DeclineFile) {
      EXPECT_EQ(ReadText(run.settings.palettePath), "old");
    } else if (c.what != Break::FailFile) {
      // FailFile is kept out of this branch because the test itself has put a folder at that path.
      EXPECT_FALSE(FileExists(run.settings.palettePath));
    }
    // A failed or declined palette file stops the source text before it starts.
    if (c.what == Break::DeclineFile || c.what == Break::FailFile) {
      EXPECT_FALSE(FileExists(run.settings.paletteSourcePath));
    }
    if (c.what == Break::DeclineSource) {
      // A declined overwrite keeps the earlier contents.
      EXPECT_EQ(ReadText(run.settings.paletteSourcePath), "old");
    }
  }
}

}  // namespace
