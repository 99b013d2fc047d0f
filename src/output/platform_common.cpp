// The parts of the platform layer built from its own calls alone.
#include "output/platform.h"

int32_t ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size) {
  StagedFile staged;
  const int32_t result = StageFileContents(path, data, size, staged);
  if (result != 0) return result;
  const int32_t committed = CommitStagedFile(staged);
  ForgetStagedBackup(staged);
  return committed;
}
