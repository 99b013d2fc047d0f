// The parts of the platform layer built from its own calls alone.
#include "output/file_access.h"
#include "output/platform.h"

int32_t ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                            std::string* reason) {
  FileStaging staging;
  std::string why;
  int32_t result = StageFile(staging, path, data, size, &why);
  if (result == 0 && CommitStaging(staging, &why) >= 0) result = -1;
  if (result != 0 && reason != nullptr) *reason = why;
  return result;
}
