// The slash-command grammar: all arguments joined into one text, then parsed
// into Settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "output/console.h"

// What a slash line held.
enum class SlashLine {
  Empty,       // nothing to parse: no arguments, or only empty ones
  WellFormed,  // every command was well formed
  Malformed,   // a malformed command, whose message was printed with LogMessage
               // (only while logging is on)
};

// Reads the commands of `args` (without the program name) into `settings`.
SlashLine ParseCommandLine(const std::vector<std::string>& args, Settings& settings,
                           Console& console);

// The usage text, one PrintMessage per line.
void PrintUsage(Console& console);

// The parser's view of the joined command text: the text and the position of
// the next character to read (0 to text.size()). Every step stops at the end.
struct CommandCursor {
  std::string_view text;
  size_t pos = 0;
};

// What ReadNumber gives for a value that does not fit in int32_t; callers
// treat anything above INT32_MAX as a malformed number.
inline constexpr int64_t kNumberTooLarge = int64_t{INT32_MAX} + 1;

// Reads the run of digits at the position as a non-negative decimal number and
// leaves the position after the last digit. No sign, no leading spaces; with
// no digit it returns 0 and the position stays. A value above INT32_MAX gives
// kNumberTooLarge (every digit is still consumed).
int64_t ReadNumber(CommandCursor& cursor);

// Moves to just after the next `c` anywhere in the rest of the text (other
// commands included); false with the position at the end when there is none.
bool SkipPastChar(CommandCursor& cursor, char c);

// Passes over bytes 0x01-0x20, then takes everything up to the next "/" or the
// end. A non-empty name replaces `field`; an empty one leaves it unchanged.
void ReadFileNameParam(CommandCursor& cursor, std::string& field);

// The text from the position up to (not including) the next "/" or the end,
// for quoting a command in its message. The position does not move.
std::string CopyCommandRest(const CommandCursor& cursor);
