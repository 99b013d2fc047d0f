#include "output/console.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "support/test_support.h"

namespace {

// Whatever the reads left pending.
std::string Pending(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct AnswerCase {
  AnswerFormat format;
  std::string input;
  bool stored;
  char answer;  // '?' when nothing is stored (the answer keeps its old value)
  std::string pending;
};

TEST(ReadConsoleAnswer, OneQuestion) {
  const std::vector<AnswerCase> cases = {
      {AnswerFormat::AnyChar, "y\n", true, 'y', "\n"},
      {AnswerFormat::AnyChar, "yy\n", true, 'y', "y\n"},
      {AnswerFormat::AnyChar, "Y\n", true, 'Y', "\n"},
      {AnswerFormat::AnyChar, "\n", true, '\n', ""},
      {AnswerFormat::AnyChar, "yes\n", true, 'y', "es\n"},
      {AnswerFormat::AnyChar, "y\nx\n", true, 'y', "\nx\n"},
      {AnswerFormat::AnyChar, " y\n", true, ' ', "y\n"},
      {AnswerFormat::AnyChar, "", false, '?', ""},
      {AnswerFormat::YesNoRun, "y\n", true, 'y', ""},
      {AnswerFormat::YesNoRun, "yy\n", true, 'y', ""},
      {AnswerFormat::YesNoRun, "ny\n", true, 'n', ""},
      {AnswerFormat::YesNoRun, "Y\n", false, '?', "Y\n"},
      {AnswerFormat::YesNoRun, "\n", true, '\n', ""},
      {AnswerFormat::YesNoRun, "yes\n", true, 'y', "es\n"},
      {AnswerFormat::YesNoRun, "y\nx\n", true, 'y', "x\n"},
      {AnswerFormat::YesNoRun, " y\n", false, '?', " y\n"},
      {AnswerFormat::YesNoRun, "yyn", true, 'y', ""},
      {AnswerFormat::YesNoRun, "", false, '?', ""},
      // The line break belongs to the set: the run goes on through later lines.
      {AnswerFormat::YesNoRun, "y\nn\n", true, 'y', ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE((c.format == AnswerFormat::AnyChar ? "%c " : "%[yn\\n] ") + c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    Console console{in, out};
    char answer = '?';
    EXPECT_EQ(ReadConsoleAnswer(console, c.format, answer), c.stored);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(Pending(in), c.pending);
    EXPECT_EQ(out.str(), "");
  }
}

struct Step {
  AnswerFormat format;
  bool stored;
  char answer;
};

// Questions in a row share one input stream: what one leaves, the next reads.
TEST(ReadConsoleAnswer, QuestionsSharePendingInput) {
  struct Sequence {
    std::string input;
    std::vector<Step> steps;
  };
  const std::vector<Sequence> sequences = {
      // The line break the first "%c" leaves is the second one's answer.
      {"y\ny\n",
       {{AnswerFormat::AnyChar, true, 'y'},
        {AnswerFormat::AnyChar, true, '\n'},
        {AnswerFormat::AnyChar, true, 'y'}}},
      // ...and it starts the second question's run.
      {"y\nn\n",
       {{AnswerFormat::AnyChar, true, 'y'},
        {AnswerFormat::YesNoRun, true, '\n'},
        {AnswerFormat::YesNoRun, false, '?'}}},
      {"y\nn\nx",
       {{AnswerFormat::YesNoRun, true, 'y'},
        {AnswerFormat::YesNoRun, false, '?'},
        {AnswerFormat::AnyChar, true, 'x'}}},
      // A character outside the set stays for the next question.
      {"Yn\n",
       {{AnswerFormat::YesNoRun, false, '?'},
        {AnswerFormat::AnyChar, true, 'Y'},
        {AnswerFormat::YesNoRun, true, 'n'}}},
      // Once input has ended, every later question gets nothing.
      {"y",
       {{AnswerFormat::YesNoRun, true, 'y'},
        {AnswerFormat::AnyChar, false, '?'},
        {AnswerFormat::YesNoRun, false, '?'},
        {AnswerFormat::AnyChar, false, '?'}}},
      {"", {{AnswerFormat::AnyChar, false, '?'}, {AnswerFormat::YesNoRun, false, '?'}}},
  };
  for (const Sequence& seq : sequences) {
    std::istringstream in(seq.input);
    std::ostringstream out;
    Console console{in, out};
    for (size_t i = 0; i < seq.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << '"' << seq.input << "\" question " << i + 1);
      char answer = '?';
      EXPECT_EQ(ReadConsoleAnswer(console, seq.steps[i].format, answer), seq.steps[i].stored);
      EXPECT_EQ(answer, seq.steps[i].answer);
    }
  }
}

TEST(LogMessage, SilentWhenLoggingOff) {
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  LogMessage(console, false, "x\n");
  LogMessage(console, false, "\n");
  EXPECT_EQ(out.str(), "");
  LogMessage(console, true, "100% %s\n");
  PrintMessage(console, "%d");
  EXPECT_EQ(ConsoleTextOf(out.str()), "100% %s\n%d");
}

// A console on string streams, with its own error stream.
struct Streams {
  explicit Streams(bool posix) {
    console.err = &err;
    console.separateDiagnostics = posix;
  }
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Console console{in, out};
};

// Each catalogue text in each language, as the POSIX grammar's error stream
// carries it: every line behind "quarvel: " and ending in a line break,
// nothing on standard output; and the console's bytes read back as the text
// (on Windows through Shift_JIS, so no character is lost there).
TEST(PrintDiagnostic, EveryCatalogueTextInBothLanguages) {
  for (const CatalogueEntry& entry : MessageCatalogue()) {
    for (const char* text : {entry.japanese, entry.english}) {
      SCOPED_TRACE(entry.name);
      Streams streams(true);
      PrintDiagnostic(streams.console, text);
      EXPECT_EQ(streams.out.str(), "");
      const std::string lines = ConsoleTextOf(streams.err.str());
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), '\n');
      for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1)
        EXPECT_EQ(lines.compare(at, 9, "quarvel: "), 0) << lines;
      EXPECT_EQ(ConsoleTextOf(ConsoleBytes(text)), text);
    }
  }
}

TEST(PrintDiagnostic, SlashGrammarKeepsEverythingOnStandardOutputAsItIs) {
  Streams streams(false);
  PrintDiagnostic(streams.console, "a\nb");
  PrintWarning(streams.console, true, "w\n");
  PrintWarning(streams.console, false, "hidden\n");
  PrintQuestion(streams.console, "q?");
  EXPECT_EQ(ConsoleTextOf(streams.out.str()), "a\nbw\nq?");
  EXPECT_EQ(streams.err.str(), "");
}

TEST(PrintDiagnostic, PosixGrammarSeparatesTheStreams) {
  Streams streams(true);
  LogMessage(streams.console, true, "echo\n");
  PrintDiagnostic(streams.console, "first\n\nsecond");  // the empty line is dropped
  PrintWarning(streams.console, false, "warned\n");     // -q never hides a warning
  PrintQuestion(streams.console, "replace x? (Y/[else])");
  EXPECT_EQ(ConsoleTextOf(streams.out.str()), "echo\n");
  EXPECT_EQ(ConsoleTextOf(streams.err.str()),
            "quarvel: first\nquarvel: second\nquarvel: warned\nreplace x? (Y/[else])");
  // Without a separate stream, the same text goes to standard output.
  std::istringstream in;
  std::ostringstream only;
  Console single{in, only};
  single.separateDiagnostics = true;
  PrintDiagnostic(single, "x");
  EXPECT_EQ(ConsoleTextOf(only.str()), "quarvel: x\n");
}

}  // namespace

namespace {

struct ShownCase {
  const char* name;
  bool posix;
  bool logEnabled;  // /N or -q turn it off
  std::string out;
  std::string err;
};

// A warning, the failure and its detail, as a run reports them.
Diagnostics OneOfEach() {
  Diagnostics d;
  Warn(d, MessageId::IdleSymbol, "warn\n");
  Fail(d, MessageId::ConvertFailed, "fail\n");
  Note(d, MessageId::NoMatchingCell, "note\ntwo lines\n");
  return d;
}

TEST(ShowDiagnostics, EachSeverityWhereItsGrammarPutsIt) {
  const std::vector<ShownCase> cases = {
      {"slash", false, true, "warn\nfail\nnote\ntwo lines\n", ""},
      {"slash /N keeps the failure", false, false, "fail\n", ""},
      {"posix", true, true, "",
       "quarvel: warn\nquarvel: fail\nquarvel: note\nquarvel: two lines\n"},
      {"posix -q hides notes only", true, false, "", "quarvel: warn\nquarvel: fail\n"},
  };
  for (const ShownCase& c : cases) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out};
    console.err = &err;
    console.separateDiagnostics = c.posix;
    Diagnostics d = OneOfEach();
    ShowDiagnostics(console, c.logEnabled, d);
    EXPECT_EQ(ConsoleTextOf(out.str()), c.out) << c.name;
    EXPECT_EQ(ConsoleTextOf(err.str()), c.err) << c.name;
    EXPECT_EQ(d.shown, d.reports.size()) << c.name;
  }
}

// Each report is printed once: a later show prints only what came since.
TEST(ShowDiagnostics, PrintsEachReportOnce) {
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  Diagnostics d;
  WarnNow(console, true, d, MessageId::IdleSymbol, "first\n");
  ShowDiagnostics(console, true, d);
  Fail(d, MessageId::ImageEmpty, "then\n");
  ShowDiagnostics(console, true, d);
  EXPECT_EQ(ConsoleTextOf(out.str()), "first\nthen\n");
}

TEST(PrintClosingLine, SlashAlwaysPosixUnlessQuiet) {
  for (const bool posix : {false, true}) {
    for (const bool logEnabled : {false, true}) {
      std::istringstream in;
      std::ostringstream out;
      std::ostringstream err;
      Console console{in, out};
      console.err = &err;
      console.separateDiagnostics = posix;
      PrintClosingLine(console, logEnabled, "done.\n");
      EXPECT_EQ(ConsoleTextOf(out.str()), !posix || logEnabled ? "done.\n" : "")
          << posix << logEnabled;
      EXPECT_EQ(err.str(), "");
    }
  }
}

}  // namespace
