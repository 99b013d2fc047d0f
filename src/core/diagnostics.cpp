/*
 * Keeps the reports of a run in one list, in order, and answers whether the run has failed. The
 * reporting functions differ only in the severity and message id they hand to a single helper,
 * which appends to the list. Failure is not stored as a flag: it is found by searching for the
 * first report of severity Error, so Failed, FailureOf and FailureText cannot contradict the list.
 * Restate is the one function that changes what is already there, and it keeps the newly worded
 * error ahead of the old one so that the same search finds it.
 */
#include "core/diagnostics.h"

#include <algorithm>
#include <utility>

namespace {

// The common end of Fail, Warn and Note. The text is taken by value and moved into the list, so a
// caller that passes a temporary pays for no copy. Appending can make the vector reallocate, which
// invalidates pointers obtained earlier from FailureOf.
void Report(Diagnostics& diagnostics, Severity severity, std::optional<MessageId> id,
            std::string text) {
  // The braces fill a Diagnostic in the order of its members: severity, id, text. Reordering that
  // struct means changing this line and the insert in Restate.
  diagnostics.reports.push_back({severity, id, std::move(text)});
}

}  // namespace

// Only records the error. Nothing is thrown, so the caller has to return or test Failed itself to
// stop.
void Fail(Diagnostics& diagnostics, MessageId id, std::string text) {
  Report(diagnostics, Severity::Error, id, std::move(text));
}

// For a failure whose text begins with no catalogue row: the id stays empty, so code that compares
// ids must allow for a missing one.
void Fail(Diagnostics& diagnostics, std::string text) {
  Report(diagnostics, Severity::Error, std::nullopt, std::move(text));
}

// A warning does not make Failed true, because the search for a failure looks at severity Error
// alone.
void Warn(Diagnostics& diagnostics, MessageId id, std::string text) {
  Report(diagnostics, Severity::Warning, id, std::move(text));
}

// Like a warning, a note leaves the outcome of the run as it is; Restate also produces notes, by
// lowering an earlier error.
void Note(Diagnostics& diagnostics, MessageId id, std::string text) {
  Report(diagnostics, Severity::Note, id, std::move(text));
}

// Searches the list anew on each call, so it follows any change Restate makes. An empty list, or
// one with warnings and notes only, gives false.
bool Failed(const Diagnostics& diagnostics) { return FailureOf(diagnostics) != nullptr; }

// The pointer leads into the reports vector and belongs to it. Use it before anything else is
// reported, since a later Fail, Warn, Note or Restate may move or shift the elements.
const Diagnostic* FailureOf(const Diagnostics& diagnostics) {
  // The search runs from the front, so with several errors the earliest one counts as the cause.
  const auto found =
      std::find_if(diagnostics.reports.begin(), diagnostics.reports.end(),
                   [](const Diagnostic& report) { return report.severity == Severity::Error; });
  // The end iterator refers to no element and must not be dereferenced, so it is turned into null
  // first.
  return found == diagnostics.reports.end() ? nullptr : &*found;
}

// Returns a copy, which stays valid when further reports are added, unlike the pointer from
// FailureOf.
std::string FailureText(const Diagnostics& diagnostics) {
  const Diagnostic* failure = FailureOf(diagnostics);
  // An empty string alone does not prove success, because an error may have been reported with an
  // empty text; Failed is the test for that.
  return failure != nullptr ? failure->text : std::string();
}

// Gives a low-level error a wording that fits the caller's level without losing the detail. A list
// of warning W and error A becomes W, the new error, then A as a note. If there were further
// errors behind A, they keep their severity and place.
void Restate(Diagnostics& diagnostics, MessageId id, std::string text) {
  auto& reports = diagnostics.reports;
  // The search is written out here because the insertion needs a modifiable iterator into the
  // list, while FailureOf hands out a pointer to const.
  const auto found = std::find_if(reports.begin(), reports.end(), [](const Diagnostic& report) {
    return report.severity == Severity::Error;
  });
  // With no error to put it in front of, the new text is simply appended; without this exit the
  // next line would write through the end iterator.
  if (found == reports.end()) return Fail(diagnostics, id, std::move(text));
  // Must come before the insertion, which invalidates `found`. Left as an error, the old report
  // would still count as a second failure.
  found->severity = Severity::Note;
  // Inserting at the old error's position pushes it one place back, so the new wording is read
  // first and its detail follows directly.
  reports.insert(found, {Severity::Error, id, std::move(text)});
}
