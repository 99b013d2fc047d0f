// The second command-line grammar: options in the style of POSIX tools
// (`quarvel gfx/level1.bmp --layout --flip=both`), filling the same Settings
// fields as the slash commands. It exists because a slash-command file name
// ends at the next "/" and so cannot name a file in another folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "output/console.h"

enum class Grammar {
  Slash,  // the joined "/"-command text
  Posix,  // options and one INPUT
};

// The first argument holding anything but blanks (bytes 0x01-0x20) decides:
// one that begins, after its blanks, with "/" takes the slash grammar, any
// other the POSIX grammar. A line of only empty or blank arguments takes the
// slash grammar, so every line the slash grammar read before still reads the same.
Grammar ChooseGrammar(const std::vector<std::string>& args);

// Results of the POSIX grammar beyond 1 (well formed) and -1 (malformed).
inline constexpr int32_t kParseHelp = 2;     // -h or --help came first
inline constexpr int32_t kParseVersion = 3;  // --version came first

// Reads the arguments left to right into `settings`, printing nothing. The
// first malformed option, --help or --version ends the reading; -1 leaves the
// malformed option's message in `message`. `args` excludes the program name.
int32_t ReadPosixCommandLine(const std::vector<std::string>& args, Settings& settings,
                             std::string& message);

// ReadPosixCommandLine with the message of a malformed option printed through
// LogMessage, as the slash grammar prints its own (so -q before it hides it).
int32_t ParsePosixCommandLine(const std::vector<std::string>& args, Settings& settings,
                              Console& console);

// The usage text of the POSIX grammar, one PrintMessage per line.
void PrintPosixUsage(Console& console);

// What the run does after the command line.
enum class ParseOutcome {
  Usage,      // slash grammar with nothing to parse: show the slash usage text
  Run,        // well formed: go on to setup
  Malformed,  // its message has been printed (while logging is on)
  Help,       // show the POSIX usage text
  Version,    // show the name and version
};

// Both grammars behind one call. `banner` is printed first, before any parse
// message, except when the line asks for help or the version: those print
// their text alone, as other tools do, so scripts can read it as it stands.
ParseOutcome ParseArguments(const std::vector<std::string>& args, Settings& settings,
                            Console& console, std::string_view banner);
