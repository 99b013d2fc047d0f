#include "app/command_line.h"

// Placeholder until the parser lands.
int32_t ParseCommandLine(const std::vector<std::string>& args, Settings& settings,
                         Console& console) {
  (void)settings;
  (void)console;
  std::string text;
  for (const auto& a : args) text += a;
  return text.empty() ? 0 : 1;
}

void PrintUsage(Console& console) { PrintMessage(console, "\n"); }
