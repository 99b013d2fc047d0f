// The command line: random bytes split at NUL into arguments, then parsed by
// whichever grammar they choose.
#include <sstream>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  Settings settings;
  std::istringstream in;
  std::ostringstream out;
  Console console{in, out};
  const ParseOutcome outcome = ParseArguments(args, settings, console, "banner\n");
  // Parsed values stay in their ranges.
  if (outcome == ParseOutcome::Run) {
    if (settings.cellWidth <= 0 || settings.cellHeight <= 0) __builtin_trap();
    if (settings.groupWidth <= 0 || settings.groupHeight <= 0) __builtin_trap();
    if (settings.regionX < 0 || settings.regionY < 0 || settings.regionWidth < 0 ||
        settings.regionHeight < 0)
      __builtin_trap();
    if (settings.entryBank < 0 || settings.entryBank > 15 || settings.layoutOffset < 0)
      __builtin_trap();
    if (settings.sourceBits != 8 && settings.sourceBits != 16) __builtin_trap();
  }
  return 0;
}
