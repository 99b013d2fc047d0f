// The second command-line grammar: options in the style of POSIX tools
// (`quarvel gfx/level1.bmp --layout --flip=both`), filling the same Settings
// fields as the slash commands. It exists because a slash-command file name
// ends at the next "/" and so cannot name a file in another folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_table.h"
#include "core/messages.h"
#include "core/records.h"
#include "output/console.h"

// What a line, or one option of it, tells the run.
enum class PosixLine {
  Run,        // well formed (an option: applied, read on)
  Malformed,  // the message says which option and why
  Help,       // -h or --help came first
  Version,    // --version came first
};

struct PosixReading {
  PosixLine line = PosixLine::Run;
  std::string message;  // Malformed: the first malformed option's message
};

enum class Takes {
  Nothing,        // a switch; "--opt=VALUE" is malformed
  OptionalValue,  // only as "--opt=VALUE", so "--layout pic.bmp" keeps pic.bmp as INPUT
  Value,          // "--opt=VALUE" or "--opt VALUE"
};

// One option: its spellings, its value, the Settings it sets and how, its
// help and default. The usage text, the man page check and the help check
// all read these rows.
struct PosixOption {
  std::string_view name{};  // with its "--"
  char letter = 0;          // its one-letter form; 0: long form only
  Takes takes = Takes::Nothing;
  std::string_view valueName{};  // as the usage text and the man page spell the value
  // Reads the value into Settings, checking it; false: the value is refused.
  // nullptr: the option only ends the reading (`ends`).
  bool (*set)(std::string_view value, Settings& settings) = nullptr;
  MessageId help;
  std::optional<MessageId> expects{};  // what the malformed-value message says it expects
  // The value the run takes without the option, as the help text states it;
  // empty: it states none.
  std::string_view byDefault{};
  PosixLine ends = PosixLine::Run;
  const OutputRow* output = nullptr;  // set: the output's own switch, and help its description
};

// Every option in the order of the usage text: the cell file's, the outputs'
// (from the output table), then the rest.
std::vector<PosixOption> PosixOptions();

// "--cells[=FILE]", "--flip=none|v|h|both", "--quiet": the long form as the
// usage text spells it.
std::string OptionSpelling(const PosixOption& option);

// The option's help line, an output's with its slash command and default name.
std::string OptionHelp(const PosixOption& option, Language language);

// Reads the arguments left to right into `settings`, printing nothing, its
// messages in the language ChooseLanguage gives (kept in settings.language);
// without --group the group is the cell size. The first malformed option,
// --help or --version ends the reading. `args` excludes the program name.
PosixReading ReadPosixCommandLine(const std::vector<std::string>& args, Settings& settings);

// The language of a POSIX line: the last --lang=en|ja before "--", else the
// user's (the locale on POSIX, the interface language on Windows).
Language ChooseLanguage(const std::vector<std::string>& args);

// The usage text of the POSIX grammar in the console's language, one
// PrintMessage per line.
void PrintPosixUsage(Console& console);
