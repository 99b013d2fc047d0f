// All console text leaves through PrintMessage and LogMessage; answers to the
// overwrite questions come in through ReadConsoleAnswer.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "core/messages.h"

// The run's two standard streams. Standard input stays buffered in `in`
// across every question of one run.
struct Console {
  std::istream& in;
  std::ostream& out;
  Language language = Language::Japanese;  // the run's, once its command line is read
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

// Reads one answer. False when nothing was stored (end of input, or an empty
// run for YesNoRun); the caller counts that as a decline.
bool ReadConsoleAnswer(Console& console, AnswerFormat format, char& answer);
