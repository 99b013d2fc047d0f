#include "app/arguments.h"

#include <cstdint>

#include "app/command_line.h"
#include "app/posix_command_line.h"

namespace {

bool IsBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x01 && byte <= 0x20;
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
    const int32_t result = ParseCommandLine(args, settings, console);
    if (result == 0) return ParseOutcome::Usage;
    return result < 0 ? ParseOutcome::Malformed : ParseOutcome::Run;
  }
  // Read before printing anything: help and version print no banner.
  std::string message;
  const int32_t result = ReadPosixCommandLine(args, settings, message);
  console.language = settings.language;
  console.separateDiagnostics = true;
  if (result == kParseHelp) return ParseOutcome::Help;
  if (result == kParseVersion) return ParseOutcome::Version;
  LogMessage(console, settings.logEnabled, banner);
  if (result < 0) {
    PrintDiagnostic(console, message);
    return ParseOutcome::Malformed;
  }
  return ParseOutcome::Run;
}
