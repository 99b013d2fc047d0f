// The small layer over the operating system: files without sharing, safe
// replacement, and the console's byte form of a text. POSIX here, Win32 in
// Windows builds; nothing above this layer knows which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"

// An open file: a descriptor on POSIX, a HANDLE on Windows. -1 when closed.
struct PlatformFile {
  intptr_t handle = -1;
};

// Opens an existing regular file for reading. Anything else (a folder, FIFO,
// device or socket) is refused, and the open never waits for a FIFO's writer.
// On Windows other processes are denied access while it is open; POSIX has no
// such mode and takes no lock.
bool OpenExistingForRead(const std::string& path, PlatformFile& file);

// The system's words for why `path` cannot be opened and read whole ("No such
// file or directory", "not a regular file", ...); empty when no cause shows.
std::string ReadFailureReason(const std::string& path);

// Waits for the exclusive advisory lock that serialises runs updating the
// regular file at `path`; held until CloseFile. False when there is no such
// file to lock. POSIX locks the file itself (and locks again when it was
// replaced while waiting); Windows locks a file named `path` + ".lock".
bool LockFileForUpdate(const std::string& path, PlatformFile& lock);

// What names one file: device and inode (volume and file ID on Windows) when
// it exists, else the normalised absolute path. `device` tells a character
// device, which may take several outputs. False when the path is empty.
bool GetFileIdentity(const std::string& path, std::string& identity, bool& device);

// True only when the path names nothing yet, so a write would create the
// file: a dangling symbolic link names nothing (its target is created), while
// a FIFO, a folder or a file that cannot be examined all name something.
bool NothingAtPath(const std::string& path);

// The file's size; -1 when it cannot be had or is 2 GiB or more.
int64_t QueryFileSize(PlatformFile& file);

// Reads up to `count` bytes; the count delivered, or -1 when the first read fails.
int64_t ReadFromFile(PlatformFile& file, uint8_t* buffer, int64_t count);

void CloseFile(PlatformFile& file);

// Bytes on their way to a file. A regular file's bytes wait in a temporary
// beside it (a symbolic link's destination: the link stays); a character
// device's wait here and are written straight through when put in place.
struct StagedFile {
  std::string target;
  std::string temporary;
  bool device = false;
  std::vector<uint8_t> deviceBytes;
  // Once put in place: a second name of the file it replaced, or nothing when
  // there was none (or the file system has no such names); `created` when
  // there was no file before.
  std::string backup;
  bool created = false;
  std::string reason;  // after a failure: the system's own words for its cause
  // After the folder refused the temporary (no write permission, a read-only
  // file system): that folder, which the reason then names, as the target's
  // name alone would mislead.
  std::string refusingFolder;
};

// Stages `size` bytes for `path`. Refused (-1) unless the target is missing, a
// regular file the user may write, or a writable character device. 0 staged;
// -1 cannot create or write; -2 short write. A failure leaves no temporary.
int32_t StageFileContents(const std::string& path, const uint8_t* data, size_t size,
                          StagedFile& staged);

// Puts a staged file in place: renamed over its target, or written to the
// device. 0, or -1 when it failed (the temporary is then removed).
int32_t CommitStagedFile(StagedFile& staged);

// Removes a staged file's temporary; the target is left as it was.
void DiscardStagedFile(StagedFile& staged);

// Undoes a commit: the replaced file back under its name, or a new file
// removed. Nothing for a device, or when no second name could be made.
void RestoreStagedFile(StagedFile& staged);

// Drops the second name of the replaced file once every commit has succeeded.
void ForgetStagedBackup(StagedFile& staged);

// Stages and commits at once. 0 written; -1 cannot create, write or rename;
// -2 short write. On any failure an existing file keeps its old contents.
// On failure `reason`, when given, receives the system's own words for the cause.
int32_t ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                            std::string* reason = nullptr);

// Hints that a large buffer about to be filled is best backed by large pages:
// fewer page faults when a big picture is read. No effect where unsupported.
void AdviseLargeBuffer(void* data, size_t size);

// The bytes that reach the console for a UTF-8 text.
std::string PlatformConsoleText(std::string_view utf8);

// The language the user reads: on POSIX the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty (Japanese when it begins with "ja");
// on Windows the user's interface language. English otherwise.
Language PlatformUserLanguage();

// A read-only view of a whole file. On Windows it keeps the file open, so the
// file stays locked against others for as long as it is mapped.
struct PlatformMapping {
  const uint8_t* data = nullptr;
  size_t size = 0;
  intptr_t handle = -1;  // Windows: the mapping object; POSIX: unused
  PlatformFile file;     // Windows: the file, taken over; POSIX: closed by the caller
};

// Maps the first `size` bytes of an open file read-only (private on POSIX),
// or false when the file is no regular file or cannot be mapped; the caller
// then reads it. On Windows a mapped file takes over `file`.
bool MapFileReadOnly(PlatformFile& file, int64_t size, PlatformMapping& mapping);

void UnmapFile(PlatformMapping& mapping);

// True when pages of the mapping were found gone since it was made (the file
// was cut short by someone else). From the first such fault on, the rest of
// the view reads as zeros instead of stopping the process, so a run can end
// with its ordinary read failure. False where files cannot shrink while mapped.
bool MappingLostPages(const PlatformMapping& mapping);

// Puts a copy of the first `bytes` of the view in memory of its own at the
// same place, so that what they hold stays readable whatever happens to the
// file later. Nothing to do where files cannot shrink while mapped.
void KeepMappedPagesPrivate(PlatformMapping& mapping, size_t bytes);
