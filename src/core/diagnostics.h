// What went wrong, or is worth saying, in one run: every part of the run
// reports here, and only the console prints (output/console.h), where the
// command line's grammar decides the stream, the prefix and the order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/messages.h"

enum class Severity {
  Error,    // the run's failure: it stops at the first
  Warning,  // the run goes on; always shown in the POSIX grammar
  Note,     // detail; -q (POSIX) and /N (slash) hide it
};

// One report. The text is formatted when reported, in the run's language,
// because a report often joins several rows (a refusal with the system's
// reason after it); `id` names the row it begins with when the reporter
// gives one, so code and tests can tell reports apart without reading text.
struct Diagnostic {
  Severity severity = Severity::Error;
  std::optional<MessageId> id;
  std::string text;  // line breaks as the catalogue has them
};

struct Diagnostics {
  std::vector<Diagnostic> reports;  // in the order reported
  size_t shown = 0;                 // reports the console has printed
};

void Fail(Diagnostics& diagnostics, MessageId id, std::string text);
void Fail(Diagnostics& diagnostics, std::string text);
void Warn(Diagnostics& diagnostics, MessageId id, std::string text);
void Note(Diagnostics& diagnostics, MessageId id, std::string text);

// True once an error has been reported.
bool Failed(const Diagnostics& diagnostics);

// The first error, or null.
const Diagnostic* FailureOf(const Diagnostics& diagnostics);

// The first error's text; empty when nothing failed.
std::string FailureText(const Diagnostics& diagnostics);

// The failure said again in other words: the new error takes the place of
// the one reported, which follows it as a note. With no error yet, a plain Fail.
void Restate(Diagnostics& diagnostics, MessageId id, std::string text);
