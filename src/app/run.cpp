#include "app/run.h"
#include <cstdio>

#include "app/command_line.h"
#include "app/records.h"
#include "output/console.h"

namespace {

constexpr const char* kProgramName = "quarvel";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 4;
constexpr const char* kVersionSuffix = "a";

std::string Banner() {
  char minor[8];
  std::snprintf(minor, sizeof minor, "%02d", kVersionMinor);
  return std::string("** ") + kProgramName + " version " + std::to_string(kVersionMajor) + "." +
         minor + kVersionSuffix + " **\n";
}

}  // namespace

int RunQuarvel(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  Console console{in, out};
  Settings settings;
  RunState state;
  PrintMessage(console, Banner());
  const int32_t parsed = ParseCommandLine(args, settings, console);
  if (parsed == 0) {
    PrintUsage(console);
    return 0;
  }
  if (parsed < 0) {
    state.runMessage = "処理を中止します。";
  } else {
    state.runMessage = "変換処理はまだ実装されていません。";
  }
  PrintMessage(console, state.runMessage);
  return 1;
}
