#include "output/file_access.h"

#include <new>

#include "core/messages.h"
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
  PrintQuestion(console,
                FormatMessageText(console.language, MessageId::ConfirmReplace, path.c_str()));
  char answer = 0;
  if (!ReadConsoleAnswer(console, AnswerFormat::AnyChar, answer)) return false;
  return answer == 'y' || answer == 'Y';
}

WriteResult WriteBinaryFile(Console& console, bool confirmOverwrite, const std::string& path,
                            const uint8_t* data, int32_t length) {
  if (!ConfirmBinaryOverwrite(console, confirmOverwrite, path)) return Declined();
  if (length < 0) return Failed(WriteFailure::CannotWrite);
  WriteResult result;
  switch (ReplaceFileContents(path, data, static_cast<size_t>(length), &result.reason)) {
    case 0:
      return Written();
    case -2:
      result.failure = WriteFailure::ShortWrite;
      break;
    default:
      result.failure = WriteFailure::CannotWrite;
      break;
  }
  result.status = WriteStatus::Failed;
  return result;
}
