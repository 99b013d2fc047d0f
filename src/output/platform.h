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
