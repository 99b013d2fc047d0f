// The command line as the run sees it: which grammar reads it, and what the
// run does next.
#pragma once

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
// The slash grammar logs a malformed command's message (/N before it hides
// it). The POSIX grammar sets the console's language and sends its
// diagnostics to standard error: -q hides the banner, never the message.
// `args` excludes the program name.
ParseOutcome ParseArguments(const std::vector<std::string>& args, Settings& settings,
                            Console& console, std::string_view banner);
