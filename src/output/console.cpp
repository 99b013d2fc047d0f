#include "output/console.h"

#include <string>
#include <utility>

#include "output/platform.h"

std::string ConsoleBytes(std::string_view text) { return PlatformConsoleText(text); }

void PrintMessage(Console& console, std::string_view text) {
  // An output that takes standard output leaves the console text to standard error.
  std::ostream& stream = console.textToError && console.err != nullptr ? *console.err : console.out;
  stream << ConsoleBytes(text);
  stream.flush();
}

void LogMessage(Console& console, bool logEnabled, std::string_view text) {
  if (logEnabled) PrintMessage(console, text);
}

namespace {

std::ostream& ErrorStream(Console& console) {
  return console.err != nullptr ? *console.err : console.out;
}

}  // namespace

void PrintDiagnostic(Console& console, std::string_view text) {
  if (!console.separateDiagnostics) return PrintMessage(console, text);
  std::string lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) lines += "quarvel: " + std::string(line) + "\n";
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  std::ostream& err = ErrorStream(console);
  err << ConsoleBytes(lines);
  err.flush();
}

void PrintWarning(Console& console, bool logEnabled, std::string_view text) {
  if (console.separateDiagnostics) return PrintDiagnostic(console, text);
  LogMessage(console, logEnabled, text);
}

void ShowDiagnostics(Console& console, bool logEnabled, Diagnostics& diagnostics) {
  const bool posix = console.separateDiagnostics;
  for (; diagnostics.shown < diagnostics.reports.size(); ++diagnostics.shown) {
    const Diagnostic& report = diagnostics.reports[diagnostics.shown];
    switch (report.severity) {
      case Severity::Error:
        PrintDiagnostic(console, report.text);
        break;
      case Severity::Warning:
        PrintWarning(console, logEnabled, report.text);
        break;
      case Severity::Note:
        if (posix && logEnabled) PrintDiagnostic(console, report.text);
        if (!posix) LogMessage(console, logEnabled, report.text);
        break;
    }
  }
}

void WarnNow(Console& console, bool logEnabled, Diagnostics& diagnostics, MessageId id,
             std::string text) {
  Warn(diagnostics, id, std::move(text));
  ShowDiagnostics(console, logEnabled, diagnostics);
}

void PrintClosingLine(Console& console, bool logEnabled, std::string_view text) {
  if (console.separateDiagnostics) return LogMessage(console, logEnabled, text);
  PrintMessage(console, text);
}

void PrintQuestion(Console& console, std::string_view text) {
  if (!console.separateDiagnostics) return PrintMessage(console, text);
  // What was logged so far comes first, as it would on one terminal.
  console.out.flush();
  std::ostream& err = ErrorStream(console);
  err << ConsoleBytes(text);
  err.flush();
}

bool ReadConsoleAnswer(Console& console, AnswerFormat format, char& answer) {
  std::istream& in = console.in;
  // The POSIX grammar takes one line per question, as other tools' -i does:
  // its first character answers, and "y" and Enter answer one question only.
  if (console.separateDiagnostics) {
    std::string line;
    if (!std::getline(in, line)) return false;
    answer = line.empty() ? '\n' : line.front();
    return true;
  }
  if (format == AnswerFormat::AnyChar) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    answer = static_cast<char>(c);
    return true;
  }
  // The line break belongs to the set, so at a console the read goes on into
  // the next line until a character outside the set arrives: the documented
  // behaviour that scripts answering several questions rely on.
  bool stored = false;
  for (;;) {
    const int c = in.peek();
    if (c != 'y' && c != 'n' && c != '\n') break;
    in.get();
    if (!stored) {
      answer = static_cast<char>(c);
      stored = true;
    }
  }
  return stored;
}
