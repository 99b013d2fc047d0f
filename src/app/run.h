// The whole run as one function: what main() calls with the process's own
// arguments and streams, and what tests and fuzzers call in-process.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "output/platform.h"

// What a caller in the same process (tests, fuzzers) adds to a run.
struct RunOptions {
  bool verifyAlways = false;       // every conversion checked as --verify does, either grammar
  bool verifyFailed = false;       // set by the run: a check found a difference
  CommitFaults* faults = nullptr;  // failures asked of the calls that put the outputs in place
};

// `args` excludes the program name. Returns the exit status: 0 when the run
// ended with its success message or showed the usage text, 2 for a malformed
// POSIX command line, 1 otherwise. The POSIX grammar writes its errors,
// warnings and questions to `err` (null: to `out`).
int RunQuarvel(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream* err = nullptr);
int RunQuarvel(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream* err, RunOptions& options);
