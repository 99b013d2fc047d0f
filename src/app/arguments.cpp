/*
 * Picks a grammar from the first character that is not blank, lets that grammar's parser fill the
 * settings, and turns its result into the run's next step. The slash path prints its banner before
 * parsing, while the POSIX path parses first, because the result decides whether there is a banner
 * and the settings decide the language and the stream. Only the POSIX path records the joined
 * command line.
 */
#include "app/arguments.h"

#include <cstdint>
#include <string_view>

#include "app/command_line.h"
#include "app/output_checks.h"
#include "app/posix_command_line.h"

namespace {

bool IsBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x01 && byte <= 0x20;
}

// `word` as a POSIX shell reads it back: as it is when made only of
// characters the shell leaves alone, else in single quotes.
std::string QuoteWord(const std::string& word) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quotes, adds an
  // escaped quote and reopens them: it's becomes 'it'\''s'. An empty word comes out as '' and so
  // still counts as an argument.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The arguments as given, for the outputs that note what made them.
std::string JoinArguments(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + QuoteWord(arg);
  return line;
}

}  // namespace

Grammar ChooseGrammar(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    for (const char c : arg) {
      if (IsBlank(c)) continue;
      return c == '/' ? Grammar::Slash : Grammar::Posix;
    }
  }
  return Grammar::Slash;
}

ParseOutcome ParseArguments(const std::vector<std::string>& args, Settings& settings,
                            Console& console, std::string_view banner) {
  if (ChooseGrammar(args) == Grammar::Slash) {
    PrintMessage(console, banner);
    switch (ParseCommandLine(args, settings, console)) {
      case SlashLine::Empty:
        return ParseOutcome::Usage;
      case SlashLine::Malformed:
        return ParseOutcome::Malformed;
      case SlashLine::WellFormed:
        return ParseOutcome::Run;
    }
    // Reached only if the parser returns a value outside the three cases.
    return ParseOutcome::Malformed;
  }
  settings.commandLine = JoinArguments(args);
  // Read before printing anything: help and version print no banner.
  const PosixReading reading = ReadPosixCommandLine(args, settings);
  console.language = settings.language;
  console.separateDiagnostics = true;
  switch (reading.line) {
    case PosixLine::Help:
      return ParseOutcome::Help;
    case PosixLine::Version:
      return ParseOutcome::Version;
    case PosixLine::Malformed:
      LogMessage(console, settings.logEnabled, banner);
      PrintDiagnostic(console, reading.message);
      return ParseOutcome::Malformed;
    case PosixLine::Run:
      break;
  }
  // This needs the finished settings and must come before the banner is logged, so that the banner
  // follows the same choice of stream as later text.
  console.textToError = AnyOutputToStandardOutput(settings);
  LogMessage(console, settings.logEnabled, banner);
  return ParseOutcome::Run;
}
