#include "output/console.h"

#include "output/platform.h"

std::string ConsoleBytes(std::string_view text) { return PlatformConsoleText(text); }

void PrintMessage(Console& console, std::string_view text) {
  console.out << ConsoleBytes(text);
  console.out.flush();
}

void LogMessage(Console& console, bool logEnabled, std::string_view text) {
  if (logEnabled) PrintMessage(console, text);
}

bool ReadConsoleAnswer(Console& console, AnswerFormat format, char& answer) {
  std::istream& in = console.in;
  if (format == AnswerFormat::AnyChar) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    answer = static_cast<char>(c);
    return true;
  }
  // The run ends at its first line break: reading on past it would wait at
  // the console for another line after the user has already answered.
  bool stored = false;
  for (;;) {
    const int c = in.peek();
    if (c != 'y' && c != 'n' && c != '\n') break;
    in.get();
    if (!stored) {
      answer = static_cast<char>(c);
      stored = true;
    }
    if (c == '\n') break;
  }
  // A run that reached the end of input leaves the stream at EOF; clear it so
  // a later question sees end of input again rather than a failed stream.
  if (in.eof()) in.clear(std::ios::eofbit);
  return stored;
}
