// Putting a run's staged files in place as one set, and settling the sets of
// runs that were killed while doing so.
#pragma once

#include <cstdint>
#include <string>

// What settling a folder did.
struct RecoveryReport {
  int32_t finished = 0;   // interrupted commits completed: that run's whole set in place
  int32_t undone = 0;     // interrupted commits taken back: the set before it in place
  int32_t removed = 0;    // leftover ".qv-" files of runs that are gone, removed
  int32_t unsettled = 0;  // commits left as they are: a live run holds one of their folders
};

// Waits for the folder's commit lock, then settles every interrupted commit
// recorded there and removes the ".qv-" files no live run holds.
RecoveryReport RecoverFolder(const std::string& folder);
