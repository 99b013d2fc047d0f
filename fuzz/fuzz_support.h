// Shared pieces of the fuzz targets: a private working folder, whole runs
// in-process, and the checks every run must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Makes a fresh temporary folder the working folder, once per process, so
// the runs' relative file names land there.
void EnterScratchFolder();

// Removes every file in the scratch folder, so one input's outputs never
// reach the next.
void ClearScratchFolder();

void WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Runs the program in-process and aborts when the run breaks its contract:
// an exit status other than 0 or 1, or a run that printed no closing text.
void RunAndCheck(const std::vector<std::string>& args, const std::string& input);

// A small byte reader over the fuzzer's input for choosing options.
struct ByteSource {
  const uint8_t* data;
  size_t size;
  uint8_t Take() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};
