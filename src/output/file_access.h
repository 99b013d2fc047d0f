// Whole-file reading and writing, with the overwrite question of /O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/write_result.h"
#include "output/console.h"
#include "output/platform.h"

// The files a run has written but not yet put in place, in the order written.
struct FileStaging {
  std::vector<StagedFile> files;
  CommitFaults* faults = nullptr;  // tests: failures asked of the commit's calls
  // A dry run: nothing is created, the sizes are only counted.
  bool dryRun = false;
  // The one file name that means standard output; its bytes wait in
  // `standardOutput` until the caller writes them, after the commit.
  std::string standardOutputFile;
  std::vector<uint8_t> standardOutput;
  // Every file staged (or counted), as named, with its size, in order.
  std::vector<std::pair<std::string, int64_t>> staged;
};

// Stages `size` bytes for `path` (see StageFileContents): 0, -1 or -2; on
// failure `reason`, when given, gets the system's words for the cause.
int32_t StageFile(FileStaging& staging, const std::string& path, const uint8_t* data, size_t size,
                  std::string* reason = nullptr);

// Puts every staged file in place in the order staged, with the folders of
// the targets locked so that another run's set never mixes in. The index of
// the first that could not be, when the ones before it are put back as they
// were (a device's bytes excepted) and the rest removed; -1 when all are in
// place. A run killed part way leaves a record that the next commit into any
// of those folders, or RecoverFolder, settles (see file_commit.h).
int32_t CommitStaging(FileStaging& staging, std::string* reason = nullptr);

// Removes every staged temporary: no target changes.
void DiscardStaging(FileStaging& staging);

// `message` with the system's reason for a failure behind it: "(path):
// reason" behind a message that ends naming its file in parentheses,
// " (reason)" otherwise. Unchanged without a reason.
std::string WithSystemReason(std::string message, const std::string& reason);

// A message about `path`, which could not be read, with the reason it could not.
std::string WithReadFailureReason(std::string message, const std::string& path);

// Reads the whole file into a new buffer. The result is the file's size or -1;
// success is exactly a filled `buffer` (empty optional on every failure).
int32_t LoadWholeFile(const std::string& path, std::optional<std::vector<uint8_t>>& buffer);

enum class InputLoad {
  Loaded,      // `bytes` holds the whole file, `owner` keeps it alive
  WrongStart,  // the first bytes were refused; the rest was never read
  CannotRead,  // cannot be opened, sized, mapped or read
};

// Loads a whole input file read-only: mapped when it is a regular file of
// some size (no copy, no zero-filling), read into memory otherwise. The
// first bytes (up to 8) are read on their own and handed to `acceptStart`
// before anything else is read or mapped. Of a mapped file, the first
// `keptBytes(bytes)` bytes (when given) are copied into memory of their own,
// so they stay whatever happens to the file.
InputLoad LoadInputFile(const std::string& path, bool (*acceptStart)(std::span<const uint8_t>),
                        std::size_t (*keptBytes)(std::span<const uint8_t>),
                        std::span<const uint8_t>& bytes, std::shared_ptr<const void>& owner);

// Lets the pages of `bytes` go when `owner` is a mapping of the file they lie
// in and they will not be read for a while: read again, they come back from
// the file. Nothing happens to bytes held in memory.
void ReleaseInputPages(const std::shared_ptr<const void>& owner, std::span<const uint8_t> bytes);

// True when `owner` is a mapping that lost pages since it was loaded: the file
// was cut short under it, and what was read past its new end is zeros (the
// kept bytes excepted).
bool InputBytesLost(const std::shared_ptr<const void>& owner);

// The file's size, or -1 when it cannot be opened or sized.
int32_t GetFileSizeByName(const std::string& path);

// Reads the file into `buffer`, at most `capacity` bytes: the count read, 0
// when the size cannot be had, -1 when the file cannot be opened.
int32_t ReadFileInto(const std::string& path, uint8_t* buffer, int64_t capacity);

// Asks "%sを上書きしますか？(Y/[else])" when `confirmOverwrite` is set and the
// file exists; true when the file may be written.
bool ConfirmBinaryOverwrite(Console& console, bool confirmOverwrite, const std::string& path);

// Writes `length` bytes, replacing the file safely. Failed says whether the
// file could not be written at all or got fewer bytes; the message is left to
// the output that knows what the file is.
WriteResult WriteBinaryFile(Console& console, bool confirmOverwrite, const std::string& path,
                            const uint8_t* data, int32_t length);

// The same, staged: the file is put in place by CommitStaging.
WriteResult WriteBinaryFile(Console& console, FileStaging& staging, bool confirmOverwrite,
                            const std::string& path, const uint8_t* data, int32_t length);
