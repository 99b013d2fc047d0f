// The second command-line grammar: options in the style of POSIX tools
// (`quarvel gfx/level1.bmp --layout --flip=both`), filling the same Settings
// fields as the slash commands. It exists because a slash-command file name
// ends at the next "/" and so cannot name a file in another folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "output/console.h"

// Results of the POSIX grammar beyond 1 (well formed) and -1 (malformed).
inline constexpr int32_t kParseHelp = 2;     // -h or --help came first
inline constexpr int32_t kParseVersion = 3;  // --version came first

// Reads the arguments left to right into `settings`, printing nothing, its
// messages in the language ChooseLanguage gives (kept in settings.language);
// without --group the group is the cell size. The
// first malformed option, --help or --version ends the reading; -1 leaves the
// malformed option's message in `message`. `args` excludes the program name.
int32_t ReadPosixCommandLine(const std::vector<std::string>& args, Settings& settings,
                             std::string& message);

// The language of a POSIX line: the last --lang=en|ja before "--", else the
// user's (the locale on POSIX, the interface language on Windows).
Language ChooseLanguage(const std::vector<std::string>& args);

// The usage text of the POSIX grammar in the console's language, one
// PrintMessage per line.
void PrintPosixUsage(Console& console);
