// The small layer over the operating system: files without sharing, safe
// replacement, and the console's byte form of a text. POSIX here, Win32 in
// Windows builds; nothing above this layer knows which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/messages.h"

// An open file: a descriptor on POSIX, a HANDLE on Windows. -1 when closed.
struct PlatformFile {
  intptr_t handle = -1;
};

// Opens an existing file for reading. On Windows other processes are denied
// access while it is open; POSIX has no such mode and takes no lock.
bool OpenExistingForRead(const std::string& path, PlatformFile& file);

// The file's size; -1 when it cannot be had or is 2 GiB or more.
int64_t QueryFileSize(PlatformFile& file);

// Reads up to `count` bytes; the count delivered, or -1 when the first read fails.
int64_t ReadFromFile(PlatformFile& file, uint8_t* buffer, int64_t count);

void CloseFile(PlatformFile& file);

// Replaces the file at `path` with `size` bytes: written to a new temporary
// file in the same folder, renamed over the target only when every byte is
// written. On any failure the temporary is removed and an existing file keeps
// its old contents. 0 written; -1 cannot create, write or rename; -2 short write.
// On failure `reason`, when given, receives the system's own words for the cause.
int32_t ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                            std::string* reason = nullptr);

// Hints that a large buffer about to be filled is best backed by large pages:
// fewer page faults when a big picture is read. No effect where unsupported.
void AdviseLargeBuffer(void* data, size_t size);

// The language the user reads: on POSIX the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty (Japanese when it begins with "ja");
// on Windows the user's interface language. English otherwise.
Language PlatformUserLanguage();

// The bytes that reach the console for a UTF-8 text.
std::string PlatformConsoleText(std::string_view utf8);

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
