#include "output/file_access.h"

#include <new>

#include "output/platform.h"

int32_t LoadWholeFile(const std::string& path, std::optional<std::vector<uint8_t>>& buffer) {
  buffer.reset();
  PlatformFile file;
  if (!OpenExistingForRead(path, file)) return -1;
  const int64_t size = QueryFileSize(file);
  if (size < 0) {
    CloseFile(file);
    return -1;
  }
  const auto result = static_cast<int32_t>(size);
  std::vector<uint8_t> bytes;
  try {
    bytes.reserve(static_cast<size_t>(size));
    AdviseLargeBuffer(bytes.data(), bytes.capacity());
    bytes.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    CloseFile(file);
    return result;
  }
  const int64_t got = size == 0 ? 0 : ReadFromFile(file, bytes.data(), size);
  CloseFile(file);
  if (got != size) return result;
  buffer = std::move(bytes);
  return result;
}

int32_t GetFileSizeByName(const std::string& path) {
  PlatformFile file;
  if (!OpenExistingForRead(path, file)) return -1;
  const int64_t size = QueryFileSize(file);
  CloseFile(file);
  return static_cast<int32_t>(size);
}

int32_t ReadFileInto(const std::string& path, uint8_t* buffer, int64_t capacity) {
  PlatformFile file;
  if (!OpenExistingForRead(path, file)) return -1;
  int64_t count = 0;
  const int64_t size = QueryFileSize(file);
  if (size > 0) {
    // The file may have grown since it was sized: never read past the room given.
    const int64_t want = size < capacity ? size : capacity;
    count = want > 0 ? ReadFromFile(file, buffer, want) : 0;
    if (count < 0) count = 0;
  }
  CloseFile(file);
  return static_cast<int32_t>(count);
}

bool ConfirmBinaryOverwrite(Console& console, bool confirmOverwrite, const std::string& path) {
  if (!confirmOverwrite) return true;
  PlatformFile file;
  if (!OpenExistingForRead(path, file)) return true;
  CloseFile(file);
  PrintMessage(console, path + "を上書きしますか？(Y/[else])");
  char answer = 0;
  if (!ReadConsoleAnswer(console, AnswerFormat::AnyChar, answer)) return false;
  return answer == 'y' || answer == 'Y';
}

int32_t StageFile(FileStaging& staging, const std::string& path, const uint8_t* data, size_t size) {
  StagedFile staged;
  const int32_t result = StageFileContents(path, data, size, staged);
  if (result == 0) staging.files.push_back(std::move(staged));
  return result;
}

int32_t CommitStaging(FileStaging& staging) {
  std::vector<StagedFile>& files = staging.files;
  int32_t failed = -1;
  for (size_t i = 0; i < files.size() && failed < 0; ++i) {
    if (CommitStagedFile(files[i]) != 0) failed = static_cast<int32_t>(i);
  }
  // A failure part way puts back what the earlier ones replaced, last first,
  // so the set of files stays the old one.
  if (failed >= 0) {
    for (auto i = static_cast<size_t>(failed); i-- > 0;) RestoreStagedFile(files[i]);
  }
  for (StagedFile& staged : files) {
    DiscardStagedFile(staged);
    ForgetStagedBackup(staged);
  }
  files.clear();
  return failed;
}

void DiscardStaging(FileStaging& staging) {
  for (StagedFile& staged : staging.files) DiscardStagedFile(staged);
  staging.files.clear();
}

WriteResult WriteBinaryFile(Console& console, FileStaging& staging, bool confirmOverwrite,
                            const std::string& path, const uint8_t* data, int32_t length) {
  if (!ConfirmBinaryOverwrite(console, confirmOverwrite, path)) return Declined();
  if (length < 0) return Failed(WriteFailure::CannotWrite);
  switch (StageFile(staging, path, data, static_cast<size_t>(length))) {
    case 0:
      return Written();
    case -2:
      return Failed(WriteFailure::ShortWrite);
    default:
      return Failed(WriteFailure::CannotWrite);
  }
}

WriteResult WriteBinaryFile(Console& console, bool confirmOverwrite, const std::string& path,
                            const uint8_t* data, int32_t length) {
  FileStaging staging;
  const WriteResult result =
      WriteBinaryFile(console, staging, confirmOverwrite, path, data, length);
  if (result.status != WriteStatus::Written) return result;
  return CommitStaging(staging) < 0 ? result : Failed(WriteFailure::CannotWrite);
}
