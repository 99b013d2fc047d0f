/*
 * Checks how bytes become source text and how that text is written to a file, with the overwrite
 * question in between. The first tests call FormatSourceText through Format and compare exact
 * strings along with its complete flag. The later ones call WriteSourceFile with a Console on
 * string streams, so answers are scripted and the unread input can be examined. The order of calls
 * matters in the last test, where this question and the one of WriteBinaryFile read from the same
 * stream.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/console.h"
#include "output/file_access.h"
#include "output/source_writer.h"
#include "support/test_support.h"

namespace {

// complete is an output: the tests set it beforehand to the opposite of what they expect, so that
// a value left untouched is noticed.
std::string Format(const std::vector<uint8_t>& bytes, int32_t bits, bool& complete) {
  return FormatSourceText(bytes.data(), static_cast<int32_t>(bytes.size()), bits, complete);
}

// Drains the stream character by character, so line breaks are kept and what a question left
// unread can be compared exactly. A stream already at its end gives an empty string.
std::string Remaining(std::istream& in) {
  std::string rest;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get())
    rest += static_cast<char>(c);
  return rest;
}

// One conversion with its expected text; name labels the case in a failure message.
struct TextCase {
  const char* name;
  int32_t bits;
  std::vector<uint8_t> bytes;
  std::string text;
};

TEST(SourceText, WorkedExamplesByteForByte) {
  std::vector<uint8_t> words(16);
  // Sets the low byte of each pair and leaves the high byte zero, so word i reads as 0x000i.
  for (int i = 0; i < 8; ++i) words[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(i);
  const std::vector<TextCase> cases = {
      {"ten bytes, 8-bit",
       8,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       "\t\t0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,\r\n\t\t0x09,0x0a\r\n"},
      {"four bytes, 16-bit", 16, {1, 2, 3, 4}, "\t\t0x0201,0x0403\r\n"},
      {"eight words, 16-bit", 16, words,
       "\t\t0x0000,0x0001,0x0002,0x0003,0x0004,0x0005,0x0006,0x0007\r\n\r\n"},
      {"empty", 8, {}, "\r\n"},
  };
  // Lengths by case index, so this list must grow with the one above. Ten bytes give a full line
  // of 2 + 8 * 4 + 8 + 2 = 44 characters and a second one of 2 + 4 + 1 + 4 + 2 = 13, together 57.
  // Empty input still gives one line break, hence 2.
  const size_t sizes[] = {57, 17, 61, 2};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    bool complete = false;
    const std::string text = Format(cases[i].bytes, cases[i].bits, complete);
    EXPECT_EQ(text, cases[i].text);
    EXPECT_EQ(text.size(), sizes[i]);
    EXPECT_TRUE(complete);
  }
}

TEST(SourceText, ElementsAndLines) {
  std::vector<uint8_t> palette(32);
  // Runs through 0xF0 to 0xFF twice. Neighbouring bytes differ, so a swapped byte order shows: the
  // first pair must read 0xf1f0 as a word.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(0xF0 + i % 16);
  const std::vector<TextCase> cases = {
      {"high bit word", 16, {0x00, 0x80}, "\t\t0x8000\r\n"},
      {"high bit bytes", 8, {0x00, 0x80}, "\t\t0x00,0x80\r\n"},
      {"32 bytes as words: the first line ends in a comma, the last not", 16, palette,
       "\t\t0xf1f0,0xf3f2,0xf5f4,0xf7f6,0xf9f8,0xfbfa,0xfdfc,0xfffe,\r\n"
       "\t\t0xf1f0,0xf3f2,0xf5f4,0xf7f6,0xf9f8,0xfbfa,0xfdfc,0xfffe\r\n\r\n"},
      {"32 bytes as bytes: four lines, low byte first", 8, palette,
       "\t\t0xf0,0xf1,0xf2,0xf3,0xf4,0xf5,0xf6,0xf7,\r\n"
       "\t\t0xf8,0xf9,0xfa,0xfb,0xfc,0xfd,0xfe,0xff,\r\n"
       "\t\t0xf0,0xf1,0xf2,0xf3,0xf4,0xf5,0xf6,0xf7,\r\n"
       "\t\t0xf8,0xf9,0xfa,0xfb,0xfc,0xfd,0xfe,0xff\r\n\r\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool complete = false;
    EXPECT_EQ(Format(c.bytes, c.bits, complete), c.text);
    EXPECT_TRUE(complete);
  }
}

TEST(SourceText, OddLengthInWordsWritesTheLastByteAloneAndIsIncomplete) {
  bool complete = true;
  // The bytes 1, 2 form 0x0201. The leftover 3 becomes the low byte of a word whose high byte is
  // zero, so the text is usable, but complete reports that the input did not fill it.
  EXPECT_EQ(Format({1, 2, 3}, 16, complete), "\t\t0x0201,0x0003\r\n");
  EXPECT_FALSE(complete);

  // Fifteen bytes: the lone last byte ends at position 16, a line boundary.
  std::vector<uint8_t> fifteen(15, 0x11);
  // Seven whole words and the lone 0x11 make eight elements. That counts as a full line, which is
  // why the extra line break follows as it does after 16 bytes.
  EXPECT_EQ(Format(fifteen, 16, complete),
            "\t\t0x1111,0x1111,0x1111,0x1111,0x1111,0x1111,0x1111,0x0011\r\n\r\n");
  EXPECT_FALSE(complete);
}

TEST(SourceText, FiveHundredTwelveBytesAreThirtyTwoFullLines) {
  const std::vector<uint8_t> bytes(512, 0xFF);
  bool complete = false;
  const std::string text = Format(bytes, 16, complete);
  const std::string full = "\t\t0xffff,0xffff,0xffff,0xffff,0xffff,0xffff,0xffff,0xffff,\r\n";
  std::string expected;
  // 512 bytes are 256 words, or 32 lines of eight. 31 of them end in a comma because more follows;
  // the last is added separately without one.
  for (int i = 0; i < 31; ++i) expected += full;
  expected += "\t\t0xffff,0xffff,0xffff,0xffff,0xffff,0xffff,0xffff,0xffff\r\n\r\n";
  EXPECT_EQ(text, expected);
}

TEST(WriteSourceFile, WritesTheText) {
  TempDir dir;
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  const std::string path = dir / "a_l.src";
  // Confirmation is switched on, yet the empty input does no harm, because the question is asked
  // only when the file already exists.
  EXPECT_EQ(WriteSourceFile(console, true, 16, path, bytes.data(), 4).status, WriteStatus::Written);
  EXPECT_EQ(ReadText(path), "\t\t0x0201,0x0403\r\n");
  EXPECT_EQ(out.str(), "");  // no file before: nothing asked

  // Without /O an existing file is replaced without a question.
  EXPECT_EQ(WriteSourceFile(console, false, 8, path, bytes.data(), 2).status, WriteStatus::Written);
  EXPECT_EQ(ReadText(path), "\t\t0x01,0x02\r\n");
  EXPECT_EQ(out.str(), "");
}

TEST(WriteSourceFile, OddLengthInWordsFailsButLeavesTheText) {
  TempDir dir;
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  const std::vector<uint8_t> bytes = {1, 2, 3};
  const std::string path = dir / "odd.src";
  // The status is Failed although the file is in place: the text was written, but the odd length
  // made it incomplete. A caller must not take Failed to mean that nothing changed on disk.
  EXPECT_EQ(WriteSourceFile(console, false, 16, path, bytes.data(), 3).status, WriteStatus::Failed);
  EXPECT_EQ(ReadText(path), "\t\t0x0201,0x0003\r\n");
}

TEST(WriteSourceFile, FailedCreateOrReplaceFails) {
  TempDir dir;
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  const std::vector<uint8_t> bytes = {1, 2};
  EXPECT_EQ(WriteSourceFile(console, false, 8, dir / "missing/x.src", bytes.data(), 2).status,
            WriteStatus::Failed);
  // A folder of that name cannot be replaced by the text.
  std::filesystem::create_directory(dir.path / "folder.src");
  // Confirmation is on and the input is empty, which would decline a question about an ordinary
  // file. The expected result is Failed, so a folder in the way counts as an error and not as a
  // refusal.
  EXPECT_EQ(WriteSourceFile(console, true, 8, dir / "folder.src", bytes.data(), 2).status,
            WriteStatus::Failed);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path / "folder.src"));
  // The folder is the only entry left, so neither failed attempt leaves a temporary file.
  EXPECT_EQ(ListFolder(dir.path), std::vector<std::string>{"folder.src"});
}

// A scripted answer, whether it allows the replacement, and the input that must remain unread
// afterwards.
struct AnswerCase {
  const char* input;
  bool replaced;
  const char* leftOver;
};

TEST(WriteSourceFile, QuestionReadsTheLongestRunOfYNAndLineBreaks) {
  // The question takes the run of y, n and line breaks at the front, and the first character of
  // that run decides. "n\ny\nq" is consumed up to q but declines because n came first. "Y" is not
  // part of the set, so the run is empty, the answer is no and nothing is consumed.
  const std::vector<AnswerCase> cases = {
      {"y\nx\n", true, "x\n"}, {"yes\n", true, "es\n"}, {"y\n\nn\ny", true, ""},
      {"Y\n", false, "Y\n"},   {"n\ny\nq", false, "q"}, {"\ny\n", false, ""},
      {"", false, ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    const std::string path = dir / "pic_c.src";
    WriteText(path, "old");
    std::istringstream in(c.input);
    std::ostringstream out;
    Console console{in, out};
    const std::vector<uint8_t> bytes = {0xAB};
    const WriteStatus result = WriteSourceFile(console, true, 8, path, bytes.data(), 1).status;
    // The question must appear exactly once, whatever the answer. Its ending, (Y/[N]), differs
    // from that of the byte file question.
    EXPECT_EQ(ConsoleTextOf(out.str()), path + "を上書きしますか？(Y/[N])");
    EXPECT_EQ(result, c.replaced ? WriteStatus::Written : WriteStatus::Declined);
    EXPECT_EQ(ReadText(path), c.replaced ? "\t\t0xab\r\n" : "old");
    EXPECT_EQ(Remaining(in), c.leftOver);
  }
}

// One run's questions share standard input: what one leaves unread, the next reads.
TEST(WriteSourceFile, SharesStandardInputWithTheByteFileQuestion) {
  TempDir dir;
  const std::string binary = dir / "pic.pal";
  const std::string source = dir / "pic_p.src";
  const std::vector<uint8_t> bytes = {1, 2};
  constexpr WriteStatus kWritten = WriteStatus::Written;
  constexpr WriteStatus kDeclined = WriteStatus::Declined;
  struct Case {
    const char* input;
    bool sourceFirst;
    WriteStatus firstResult;
    WriteStatus secondResult;
  };
  const std::vector<Case> cases = {
      // The byte question takes "y"; its line break answers this one, which declines.
      {"y\nx\n", false, kWritten, kDeclined},
      // "yy": the byte question takes one "y", this question's run begins with the other.
      {"yy\nq\n", false, kWritten, kWritten},
      // This question consumes "y" and the line break; the byte question reads "x".
      {"y\nx\n", true, kWritten, kDeclined},
      // After this question's run, "Y" answers the byte question with yes.
      {"y\nY", true, kWritten, kWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.sourceFirst ? " source first" : " binary first"));
    // Both files are reset for every case, since an earlier one may have replaced them and a
    // question is asked only for a file that exists.
    WriteText(binary, "old");
    WriteText(source, "old");
    std::istringstream in(c.input);
    std::ostringstream out;
    Console console{in, out};
    // The calls are wrapped in lambdas so that nothing is read from the shared stream until the
    // case has chosen which question goes first.
    const auto writeSource = [&] {
      return WriteSourceFile(console, true, 8, source, bytes.data(), 2).status;
    };
    const auto writeBinary = [&] {
      return WriteBinaryFile(console, true, binary, bytes.data(), 2).status;
    };
    const WriteStatus first = c.sourceFirst ? writeSource() : writeBinary();
    const WriteStatus second = c.sourceFirst ? writeBinary() : writeSource();
    EXPECT_EQ(first, c.firstResult);
    EXPECT_EQ(second, c.secondResult);
    // Results were collected in the order of asking; this assigns them back to their files, so
    // that the contents can be checked the same way for both orders.
    const WriteStatus sourceResult = c.sourceFirst ? first : second;
    const WriteStatus binaryResult = c.sourceFirst ? second : first;
    EXPECT_EQ(ReadText(source), sourceResult == kWritten ? "\t\t0x01,0x02\r\n" : "old");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    EXPECT_EQ(ReadBytes(binary), binaryResult == kWritten ? bytes : old);
  }
}

}  // namespace
