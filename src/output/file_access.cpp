/*
 * Reads whole files, into memory or as a read-only mapping, and writes files through a staging
 * list. Loading an input shows its first bytes to the caller's check, then maps or reads the file
 * and hands back a view with a shared owner that keeps the bytes alive. Calls that later take this
 * owner tell a mapping from a heap buffer by the type of its deleter. Writing asks the overwrite
 * question and stages the bytes; a target changes only once CommitStaging runs.
 */
#include "output/file_access.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/messages.h"
#include "output/platform.h"

namespace {

// Below this a read costs less than setting up a mapping.
constexpr int64_t kSmallestMappedFile = 64 * 1024;

// The start of the file handed to the caller's check.
constexpr int64_t kStartBytes = 8;

// Owns a mapping: the deleter of the shared owner, found again by type.
struct UnmapOnRelease {
  PlatformMapping mapping;
  size_t kept = 0;  // the bytes at the start KeepMappedPagesPrivate copied
  void operator()(const void*) { UnmapFile(mapping); }
};

// The file has already been read up to the end of `start`, so reading goes on from there: for 100
// bytes with 8 in `start`, these are copied in and 92 more are asked for.
InputLoad ReadRest(PlatformFile& file, int64_t size, std::span<const uint8_t> start,
                   std::span<const uint8_t>& bytes, std::shared_ptr<const void>& owner) {
  auto read = std::make_shared<std::vector<uint8_t>>();
  try {
    // Reserving fixes the buffer's address before its pages are touched, so the advice comes ahead
    // of the filling; assign and resize stay within the capacity and do not move it.
    read->reserve(static_cast<size_t>(size));
    AdviseLargeBuffer(read->data(), read->capacity());
    read->assign(start.begin(), start.end());
    read->resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return InputLoad::CannotRead;
  }
  const int64_t rest = size - static_cast<int64_t>(start.size());
  if (rest > 0 && ReadFromFile(file, read->data() + start.size(), rest) != rest)
    return InputLoad::CannotRead;
  // The view points into the vector, which stays where it is when its shared_ptr moves into
  // `owner`.
  bytes = std::span<const uint8_t>(*read);
  owner = std::move(read);
  return InputLoad::Loaded;
}

InputLoad MapOrRead(PlatformFile& file, int64_t size, std::span<const uint8_t> start,
                    std::size_t (*keptBytes)(std::span<const uint8_t>),
                    std::span<const uint8_t>& bytes, std::shared_ptr<const void>& owner) {
  PlatformMapping mapping;
  // A file of 65535 bytes is read; one of 65536 is tried as a mapping and falls back to reading
  // when that is refused.
  if (size < kSmallestMappedFile || !MapFileReadOnly(file, size, mapping))
    return ReadRest(file, size, start, bytes, owner);
  bytes = std::span<const uint8_t>(mapping.data, mapping.size);
  // The callback sees the whole mapped file. It is not called on the reading path, where the
  // buffer is already memory of its own.
  const size_t kept = keptBytes != nullptr ? keptBytes(bytes) : 0;
  KeepMappedPagesPrivate(mapping, kept);
  try {
    owner = std::shared_ptr<const void>(mapping.data, UnmapOnRelease{mapping, kept});
  } catch (const std::bad_alloc&) {
    UnmapFile(mapping);
    bytes = {};
    return InputLoad::CannotRead;
  }
  return InputLoad::Loaded;
}

}  // namespace

InputLoad LoadInputFile(const std::string& path, bool (*acceptStart)(std::span<const uint8_t>),
                        std::size_t (*keptBytes)(std::span<const uint8_t>),
                        std::span<const uint8_t>& bytes, std::shared_ptr<const void>& owner) {
  // Cleared first, so that a failure leaves no bytes of an earlier file behind; the old view goes
  // before the owner that kept it alive.
  bytes = {};
  owner.reset();
  PlatformFile file;
  if (!OpenExistingForRead(path, file)) return InputLoad::CannotRead;
  const int64_t size = QueryFileSize(file);
  uint8_t start[kStartBytes] = {};
  // A 3-byte file gives 3 and an empty one 0, so `acceptStart` may get fewer than 8 bytes or none;
  // a negative size is caught before `want` is used.
  const int64_t want = std::min(size, kStartBytes);
  InputLoad result = InputLoad::CannotRead;
  if (size >= 0 && (want == 0 || ReadFromFile(file, start, want) == want)) {
    const std::span<const uint8_t> first(start, static_cast<size_t>(want));
    result = acceptStart(first) ? MapOrRead(file, size, first, keptBytes, bytes, owner)
                                : InputLoad::WrongStart;
  }
  CloseFile(file);
  return result;
}

void ReleaseInputPages(const std::shared_ptr<const void>& owner, std::span<const uint8_t> bytes) {
  // Null for a buffer that was read and for an empty owner, as only MapOrRead sets this deleter.
  const auto* unmap = std::get_deleter<UnmapOnRelease>(owner);
  if (unmap == nullptr || bytes.empty()) return;
  const uint8_t* begin = unmap->mapping.data;
  const uint8_t* end = begin + unmap->mapping.size;
  // The kept pages are memory of their own: released, they would read as
  // zeros. The view starts on a page, so the first page wholly past the kept
  // bytes is the first page of the file's own again.
  const uint8_t* from = std::max(bytes.data(), begin + std::min(unmap->kept, unmap->mapping.size));
  const uint8_t* to = std::min(bytes.data() + bytes.size(), end);
  // Nothing is left to release when the bytes lie outside the mapping or wholly within the kept
  // start: with 5000 kept, a request for the first 4000 has `from` at 5000 and `to` at 4000.
  if (bytes.data() >= end || to <= from) return;
  ReleasePages(from, static_cast<size_t>(to - from));
}

bool InputBytesLost(const std::shared_ptr<const void>& owner) {
  const auto* unmap = std::get_deleter<UnmapOnRelease>(owner);
  return unmap != nullptr && MappingLostPages(unmap->mapping);
}

std::string WithSystemReason(std::string message, const std::string& reason) {
  if (reason.empty()) return message;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  // With the reason "denied", "Failed (a.bin)" becomes "Failed (a.bin): denied" and "Failed"
  // becomes "Failed (denied)"; trailing line breaks are off by now, so the last character can be
  // tested.
  if (!message.empty() && message.back() == ')') return message + ": " + reason + "\n";
  return message + " (" + reason + ")\n";
}

std::string WithReadFailureReason(std::string message, const std::string& path) {
  return WithSystemReason(std::move(message), ReadFailureReason(path));
}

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
    // A failed read counts as 0, like an empty file or no room, so -1 means only that the file did
    // not open.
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
  // The end of input declines. In the slash grammar one character is taken, so a line break typed
  // after it waits for the next question.
  if (!ReadConsoleAnswer(console, AnswerFormat::AnyChar, answer)) return false;
  return answer == 'y' || answer == 'Y';
}

int32_t StageFile(FileStaging& staging, const std::string& path, const uint8_t* data, size_t size,
                  std::string* reason) {
  // Standard output and a dry run touch no folder: the bytes are kept or counted.
  const bool toStream = !staging.standardOutputFile.empty() && path == staging.standardOutputFile;
  if (toStream) staging.standardOutput.assign(data, data + size);
  if (toStream || staging.dryRun) {
    staging.staged.emplace_back(path, static_cast<int64_t>(size));
    return 0;
  }
  StagedFile staged;
  const int32_t result = StageFileContents(path, data, size, staged);
  // `files` holds only what a commit must place, while `staged` also lists counted and standard
  // output files, so the indexes of the two can differ.
  if (result == 0) staging.staged.emplace_back(path, static_cast<int64_t>(size));
  if (result == 0) staging.files.push_back(std::move(staged));
  if (result != 0 && reason != nullptr)
    *reason = staged.refusingFolder.empty()
                  ? staged.reason
                  // In the system's language, as the reason it wraps.
                  : FormatMessageText(Language::English, MessageId::FolderTakesNoFile,
                                      staged.refusingFolder.c_str(), staged.reason.c_str());
  return result;
}

void DiscardStaging(FileStaging& staging) {
  for (StagedFile& staged : staging.files) DiscardStagedFile(staged);
  staging.files.clear();
}

WriteResult WriteBinaryFile(Console& console, FileStaging& staging, bool confirmOverwrite,
                            const std::string& path, const uint8_t* data, int32_t length) {
  if (!ConfirmBinaryOverwrite(console, confirmOverwrite, path)) return Declined();
  // A negative length would turn into a huge size in the cast below.
  if (length < 0) return Failed(WriteFailure::CannotWrite);
  WriteResult result;
  switch (StageFile(staging, path, data, static_cast<size_t>(length), &result.reason)) {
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

WriteResult WriteBinaryFile(Console& console, bool confirmOverwrite, const std::string& path,
                            const uint8_t* data, int32_t length) {
  FileStaging staging;
  const WriteResult result =
      WriteBinaryFile(console, staging, confirmOverwrite, path, data, length);
  if (result.status != WriteStatus::Written) return result;
  WriteResult committed = Failed(WriteFailure::CannotWrite);
  // CommitStaging returns -1 when everything is in place and otherwise the index of the file that
  // failed, here 0, so a negative value is the success.
  return CommitStaging(staging, &committed.reason) < 0 ? result : committed;
}
