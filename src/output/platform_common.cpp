// The parts of the platform layer built from its own calls alone.
#include "output/platform.h"

int32_t ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                            std::string* reason) {
  StagedFile staged;
  int32_t result = StageFileContents(path, data, size, staged);
  if (result == 0) result = CommitStagedFile(staged);
  ForgetStagedBackup(staged);
  if (result != 0 && reason != nullptr) *reason = staged.reason;
  return result;
}
