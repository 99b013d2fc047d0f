// All console text leaves through PrintMessage and LogMessage; answers to the
// overwrite questions come in through ReadConsoleAnswer.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "core/diagnostics.h"
#include "core/messages.h"

// The run's standard streams. Standard input stays buffered in `in` across
// every question of one run.
struct Console {
  std::istream& in;
  std::ostream& out;
  Language language = Language::Japanese;  // the run's, once its command line is read
  std::ostream* err = nullptr;             // standard error; null: the same as `out`
  // The POSIX grammar's habit: errors, warnings and questions go to `err`,
  // each line behind "quarvel: ". The slash grammar keeps them all on `out`.
  bool separateDiagnostics = false;
  // An output goes to standard output: everything printed goes to `err`.
  bool textToError = false;
};

// The two answer-reading rules the questions use.
enum class AnswerFormat {
  AnyChar,   // "%c": the next character, whatever it is
  YesNoRun,  // "%[yn\n]": the longest run of 'y', 'n', '\n'; its first character
};

// The bytes that reach the console for a UTF-8 text: unchanged with LF on
// POSIX; Shift_JIS with CR LF on Windows.
std::string ConsoleBytes(std::string_view text);

// Writes the text unchanged (never used as a format) and flushes, so a
// question is visible before its answer is read.
void PrintMessage(Console& console, std::string_view text);

// PrintMessage only while logging is on (/N turns it off).
void LogMessage(Console& console, bool logEnabled, std::string_view text);

// An error or a warning. Slash grammar: PrintMessage. POSIX grammar: on
// standard error, every line behind "quarvel: " and ending in a line break,
// whatever -q says.
void PrintDiagnostic(Console& console, std::string_view text);

// A warning: as PrintDiagnostic in the POSIX grammar; the slash grammar logs
// it, so /N hides it there as it always has.
void PrintWarning(Console& console, bool logEnabled, std::string_view text);

// Prints every report not yet shown, in the order reported, and marks them
// shown. Slash grammar: an error on standard output whatever /N says, a
// warning or a note logged (/N hides it). POSIX grammar: each as
// PrintDiagnostic on standard error; -q hides notes, never a warning or an error.
void ShowDiagnostics(Console& console, bool logEnabled, Diagnostics& diagnostics);

// A warning reported and shown at once, where the run is.
void WarnNow(Console& console, bool logEnabled, Diagnostics& diagnostics, MessageId id,
             std::string text);

// The line a run that succeeded ends with: printed whatever /N says in the
// slash grammar, logged (-q hides it) in the POSIX grammar.
void PrintClosingLine(Console& console, bool logEnabled, std::string_view text);

// An overwrite question, before its answer is read: on standard error in the
// POSIX grammar, so a redirected standard output still shows it.
void PrintQuestion(Console& console, std::string_view text);

// Reads one answer: in the POSIX grammar the first character of one line
// (a line break for an empty one), whatever the format. False when nothing was stored (end of
// input, or an empty run for YesNoRun); the caller counts that as a decline.
bool ReadConsoleAnswer(Console& console, AnswerFormat format, char& answer);
