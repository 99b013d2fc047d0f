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
// replaced while waiting); Windows locks a file named `path` + ".lock". With
// `created` given, a missing file is first made, empty, so there is one to
// lock; `created` then tells whether this call made it.
bool LockFileForUpdate(const std::string& path, PlatformFile& lock, bool* created = nullptr);

// What names one file: device and inode (volume and file ID on Windows) when
// it exists, else the normalised absolute path. `device` tells a character
// device, which may take several outputs. False when the path is empty.
bool GetFileIdentity(const std::string& path, std::string& identity, bool& device);

// Which of the process's standard streams `path` names, by what it is (so
// /dev/stdout, /dev/fd/1 and a file the shell redirected standard output to
// all count): 1 standard output, 2 standard error, 0 neither or not known.
int32_t StandardStreamAt(const std::string& path);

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
  // The temporary held open (and, on POSIX, locked shared) until it is put in
  // place or removed: what tells a live run's temporary from a dead one's.
  intptr_t hold = -1;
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

// Writes a device's staged bytes to it. 0, or -1 with `reason` set.
int32_t WriteStagedDevice(StagedFile& staged);

// Removes a staged file's temporary; the target is left as it was.
void DiscardStagedFile(StagedFile& staged);

// Closes the temporary's hold once it has been put in place or removed.
void ReleaseStagedHold(StagedFile& staged);

// Failures a test asks of the calls that put files in place, instead of the
// system's own answers; a commit without one makes the real calls only.
struct CommitFaults {
  bool refuseLinks = false;  // every hard link refused (EPERM), as on FAT or SMB
  int32_t failRenameAt = 0;  // the rename with this number (from 1) fails with EIO
  int32_t killAtRename = 0;  // the process is killed (SIGKILL) at this rename
  int32_t renames = 0;       // renames so far
};

// Renames `from` over `to`, waiting a moment for a file another program holds
// on Windows. False, with the system's words in `reason` when given.
bool RenamePath(const std::string& from, const std::string& to, CommitFaults* faults,
                std::string* reason = nullptr);

// Gives `from` the second name `to`. False where the file system has no hard
// links (always on Windows, where files are moved aside instead).
bool LinkPath(const std::string& from, const std::string& to, CommitFaults* faults);

bool RemovePath(const std::string& path);

// Whether anything has the name (a dangling symbolic link too), and whether
// that is a regular file itself (no link followed).
bool PathExists(const std::string& path);
bool IsRegularFileAt(const std::string& path);
bool IsFolderAt(const std::string& path);  // links followed

// The folder that holds `path` ("." when it names none), and a name in it.
std::string FolderOfPath(const std::string& path);
std::string PathInFolder(const std::string& folder, const std::string& name);

// The absolute name of a path with its links followed, so that every
// spelling of one file or folder sorts alike.
std::string NormalPath(const std::string& path);

// A name beside `path` that nothing has: ".qv-", twelve random hex digits
// and `suffix`. Empty when none could be found.
std::string FreshNameBeside(const std::string& path, const std::string& suffix);

// Takes the exclusive lock that serialises commits into `folder` (held until
// CloseFile), waiting for it unless `wait` is false. False when the folder
// cannot be locked (then nobody can lock it, and a commit goes ahead alone).
bool LockFolder(const std::string& folder, bool wait, PlatformFile& lock);

// The names of the folder that begin with ".qv-", as paths.
std::vector<std::string> ListLeftovers(const std::string& folder);

// Removes a leftover ".qv-" file unless a live run holds it open (or it is
// no regular file, or the file system cannot tell); true when removed.
bool RemoveUnheldLeftover(const std::string& path);

// Creates a new file that must not exist yet, open for writing.
bool CreateNewFile(const std::string& path, PlatformFile& file);

// Writes all of `size` bytes at `offset`. False when they could not be.
bool WriteFileAt(PlatformFile& file, int64_t offset, const uint8_t* data, size_t size);

// Holds SIGINT, SIGTERM and SIGHUP back while a commit renames (they arrive
// when it is done), so an interrupt never leaves a set half replaced. Returns
// what ReleaseInterrupts needs to unblock only what this call blocked.
int32_t HoldInterrupts();
void ReleaseInterrupts(int32_t held);

// Stages and commits at once. 0 written; -1 cannot create, write or rename;
// -2 short write. On any failure an existing file keeps its old contents.
// On failure `reason`, when given, receives the system's own words for the cause.
int32_t ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                            std::string* reason = nullptr);

// Hints that a large buffer about to be filled is best backed by large pages:
// fewer page faults when a big picture is read. No effect where unsupported.
void AdviseLargeBuffer(void* data, size_t size);

// Gives the whole pages inside [data, data + size) back to the system, for
// memory read no more: pages of a private file view read again from the file,
// the process's own memory reads as zeros or as it was. No effect where
// unsupported.
void ReleasePages(const void* data, size_t size);

// Faults in the whole pages inside [data, data + size) for writing, leaving what they
// hold unchanged, so that another thread may be writing there at the same
// time. False (nothing done) where unsupported.
bool PopulatePages(void* data, size_t size);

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
