#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "output/platform.h"

namespace {

int Fd(const PlatformFile& file) { return static_cast<int>(file.handle); }

// The temporaries this process has staged, for the handler of SIGINT, SIGTERM
// and SIGHUP to remove before the signal ends the process. Like the table of
// mapped ranges below, it is process-wide because a handler takes no
// argument; slots are claimed and freed through atomics, and the handler only
// reads them and calls unlink(), which is safe there. A temporary that finds
// no free slot is left to the next run's tidying.
constexpr int kTemporarySlots = 64;
std::atomic<char*> gTemporaries[kTemporarySlots];
std::atomic<bool> gInterruptHandlersInstalled{false};

void OnInterrupt(int signal) {
  for (std::atomic<char*>& slot : gTemporaries) {
    const char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
  // The default action was put back on entry: the signal ends the process with
  // its own status once the handler returns.
  ::raise(signal);
}

void InstallInterruptHandlers() {
  if (gInterruptHandlersInstalled.exchange(true)) return;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    // A signal ignored (nohup) or handled by whoever runs this stays so.
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

void RegisterTemporary(const char* path) {
  InstallInterruptHandlers();
  char* copy = ::strdup(path);
  if (copy == nullptr) return;
  for (std::atomic<char*>& slot : gTemporaries) {
    char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, copy)) return;
  }
  std::free(copy);
}

void UnregisterTemporary(const char* path) {
  for (std::atomic<char*>& slot : gTemporaries) {
    char* held = slot.load();
    if (held == nullptr || std::strcmp(held, path) != 0) continue;
    if (slot.compare_exchange_strong(held, nullptr)) std::free(held);
    return;
  }
}

// Folder part of a path, "." when it has none.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const uint8_t* data, size_t size, int32_t& result) {
  size_t done = 0;
  while (done < size) {
    const size_t chunk = size - done < (size_t{1} << 30) ? size - done : (size_t{1} << 30);
    const ssize_t n = ::write(fd, data + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = -1;
      return false;
    }
    if (n == 0) {
      result = -2;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

mode_t NewFileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Opens a regular file for reading without waiting on a FIFO; -1 otherwise.
// `code`, with the system's words for errno kept for the failure's message;
// read before any clean-up can change errno.
int32_t StageFailure(StagedFile& staged, int32_t code) {
  staged.reason = std::strerror(errno);
  return code;
}

// A pipe or socket, named itself or through a link such as /dev/stdout, has
// no folder to stage beside and takes no rename: true with what it is.
bool IsPipeOrSocket(const std::string& path, std::string& reason) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISDIR(st.st_mode)) return false;
  reason = S_ISFIFO(st.st_mode) ? "a pipe, not a regular file" : "not a regular file";
  return true;
}

int OpenRegularNonBlocking(const std::string& path) {
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The path a write lands on: a symbolic link's destination, followed link by
// link (a dangling one names the file it would create), so the link stays.
bool ResolveLinks(const std::string& path, std::string& target) {
  target = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> link(static_cast<size_t>(PATH_MAX) + 1);
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size() - 1);
    if (n <= 0) return false;
    const std::string to(link.data(), static_cast<size_t>(n));
    target = to.front() == '/' ? to : FolderOf(target) + "/" + to;
  }
  return false;
}

// A new temporary beside the target, open for writing, with a second,
// read-only descriptor kept in `staged.hold` and locked shared: a run tidying
// the folder removes only what it can lock exclusively, so a name it removed
// before the lock was taken is given up for a new one. Where the file system
// has no such locks the hold is kept unlocked, and nothing is ever tidied.
int CreateHeldTemporary(const std::string& folder, StagedFile& staged) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A short fixed name: a target name of any length the folder accepts fits.
    std::string pattern = folder + "/.qv-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    RegisterTemporary(name.data());
    const int hold = ::open(name.data(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (hold >= 0) {
      int locked = -1;
      do locked = ::flock(hold, LOCK_SH);
      while (locked != 0 && errno == EINTR);
      struct stat mine {};
      struct stat named {};
      if (::fstat(hold, &mine) == 0 && ::lstat(name.data(), &named) == 0 &&
          mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
        staged.temporary = name.data();
        staged.hold = hold;
        return fd;
      }
      ::close(hold);
    }
    ::close(fd);
    UnregisterTemporary(name.data());
  }
  errno = EEXIST;
  return -1;
}

// A folder with the sticky bit lets only the owner of a file (or of the
// folder, or the administrator) rename over it or remove it. Refused before
// anything is staged: the rename would fail, and the second name of the old
// file, which only its owner may remove, would stay behind.
bool StickyFolderKeeps(const std::string& target, const struct stat& file) {
  struct stat folder {};
  const uid_t user = ::geteuid();
  return user != 0 && file.st_uid != user && ::stat(FolderOf(target).c_str(), &folder) == 0 &&
         (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user;
}

}  // namespace

bool OpenExistingForRead(const std::string& path, PlatformFile& file) {
  file.handle = -1;
  const int fd = OpenRegularNonBlocking(path);
  if (fd < 0) return false;
  file.handle = fd;
  return true;
}

std::string ReadFailureReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_size > INT32_MAX) return "2 GiB or more";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return {};
}

bool LockFileForUpdate(const std::string& path, PlatformFile& lock, bool* created) {
  lock.handle = -1;
  if (created != nullptr) *created = false;
  // Another run renames its new table over the path when done: a lock taken
  // on the file it replaced guards nothing, so lock again on the new one.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = OpenRegularNonBlocking(path);
    if (fd < 0 && created != nullptr && errno == ENOENT) {
      // Made exclusively: of several runs finding no file, one makes it.
      fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd >= 0) *created = true;
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd < 0) return false;
    int locked = -1;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    struct stat held {};
    struct stat now {};
    if (locked == 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
      lock.handle = fd;
      return true;
    }
    ::close(fd);
    if (created != nullptr) *created = false;
    if (locked != 0) return false;
  }
  return false;
}

bool GetFileIdentity(const std::string& path, std::string& identity, bool& device) {
  device = false;
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    device = S_ISCHR(st.st_mode);
    identity = "id:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return true;
  }
  // A dangling link names the file a write through it would create: two
  // names reaching that file by links are one output.
  std::string target;
  if (!ResolveLinks(path, target)) target = path;
  std::error_code error;
  const auto absolute = std::filesystem::absolute(target, error);
  const auto normal = error ? std::filesystem::path(target).lexically_normal()
                            : std::filesystem::weakly_canonical(absolute, error);
  identity = "path:" + (error ? absolute.lexically_normal() : normal).string();
  return true;
}

int32_t StandardStreamAt(const std::string& path) {
  struct stat named {};
  if (path.empty() || ::stat(path.c_str(), &named) != 0) return 0;
  // A device takes its bytes straight through already, and several outputs.
  if (S_ISCHR(named.st_mode)) return 0;
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (::fstat(fd, &stream) == 0 && stream.st_dev == named.st_dev && stream.st_ino == named.st_ino)
      return fd;
  }
  return 0;
}

bool NothingAtPath(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int64_t QueryFileSize(PlatformFile& file) {
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) return -1;
  if (st.st_size < 0 || st.st_size > INT32_MAX) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t ReadFromFile(PlatformFile& file, uint8_t* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(Fd(file), buffer + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done == 0 ? -1 : done;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

void CloseFile(PlatformFile& file) {
  if (file.handle >= 0) ::close(Fd(file));
  file.handle = -1;
}

int32_t StageFileContents(const std::string& path, const uint8_t* data, size_t size,
                          StagedFile& staged) {
  staged = {};
  if (IsPipeOrSocket(path, staged.reason)) return -1;
  if (path.empty()) errno = ENOENT;
  if (path.empty() || !ResolveLinks(path, staged.target)) return StageFailure(staged, -1);
  struct stat st {};
  if (::stat(staged.target.c_str(), &st) == 0) {
    // Kept like cp without -f: a file the user may not write stays as it is,
    // and so does one with no write bit even for an administrator.
    if ((st.st_mode & 0222) == 0) errno = EACCES;
    if (::access(staged.target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
      return StageFailure(staged, -1);
    if (S_ISCHR(st.st_mode)) {
      staged.device = true;
      staged.deviceBytes.assign(data, data + size);
      return 0;
    }
    if (S_ISREG(st.st_mode) && StickyFolderKeeps(staged.target, st)) {
      errno = EPERM;
      return StageFailure(staged, -1);
    }
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      const int32_t code = StageFailure(staged, -1);
      if (!S_ISDIR(st.st_mode)) staged.reason = "not a regular file";
      return code;
    }
  } else if (errno != ENOENT) {
    return StageFailure(staged, -1);
  }
  const int fd = CreateHeldTemporary(FolderOf(staged.target), staged);
  if (fd < 0) {
    // A folder that is there but takes no file is what the user must mend.
    const bool refused = errno == EACCES || errno == EPERM || errno == EROFS;
    const int32_t code = StageFailure(staged, -1);
    if (refused) staged.refusingFolder = FolderOf(staged.target);
    return code;
  }

  int32_t result = 0;
  bool ok = WriteAll(fd, data, size, result);
  if (!ok && result == -2) errno = ENOSPC;  // a write that takes nothing: the disk is full
  if (ok && ::fchmod(fd, NewFileMode(staged.target)) != 0) ok = false, result = -1;
  if (::close(fd) != 0 && ok) ok = false, result = -1;
  if (ok) return 0;
  StageFailure(staged, result);
  DiscardStagedFile(staged);
  return result;
}

int32_t WriteStagedDevice(StagedFile& staged) {
  const int fd = ::open(staged.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return StageFailure(staged, -1);
  int32_t result = 0;
  const bool ok = WriteAll(fd, staged.deviceBytes.data(), staged.deviceBytes.size(), result);
  if (!ok) StageFailure(staged, -1);
  return ::close(fd) == 0 && ok ? 0 : -1;
}

void DiscardStagedFile(StagedFile& staged) {
  if (!staged.temporary.empty()) RemovePath(staged.temporary);
  staged.temporary.clear();
  ReleaseStagedHold(staged);
}

void ReleaseStagedHold(StagedFile& staged) {
  if (staged.hold >= 0) ::close(static_cast<int>(staged.hold));
  staged.hold = -1;
}

bool RenamePath(const std::string& from, const std::string& to, CommitFaults* faults,
                std::string* reason) {
  if (faults != nullptr) {
    ++faults->renames;
    if (faults->killAtRename == faults->renames) ::raise(SIGKILL);
    if (faults->failRenameAt == faults->renames) errno = EIO;
  }
  const bool failed = faults != nullptr && faults->failRenameAt == faults->renames;
  if (failed || ::rename(from.c_str(), to.c_str()) != 0) {
    if (reason != nullptr) *reason = std::strerror(errno);
    return false;
  }
  UnregisterTemporary(from.c_str());
  return true;
}

bool LinkPath(const std::string& from, const std::string& to, CommitFaults* faults) {
  if (faults != nullptr && faults->refuseLinks) {
    errno = EPERM;
    return false;
  }
  return ::link(from.c_str(), to.c_str()) == 0;
}

bool RemovePath(const std::string& path) {
  const bool removed = ::unlink(path.c_str()) == 0;
  UnregisterTemporary(path.c_str());
  return removed;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegularFileAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolderAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOfPath(const std::string& path) { return FolderOf(path); }

std::string PathInFolder(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string NormalPath(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const auto normal = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : normal.string();
}

std::string FreshNameBeside(const std::string& path, const std::string& suffix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t bits = (uint64_t{random()} << 32 | random()) ^ static_cast<uint64_t>(::getpid());
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012llx",
                  static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
    const std::string name = PathInFolder(FolderOf(path), std::string(".qv-") + digits + suffix);
    if (!PathExists(name) && errno == ENOENT) return name;
  }
  return {};
}

bool LockFolder(const std::string& folder, bool wait, PlatformFile& lock) {
  lock.handle = -1;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int locked = -1;
  do locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    ::close(fd);
    return false;
  }
  lock.handle = fd;
  return true;
}

std::vector<std::string> ListLeftovers(const std::string& folder) {
  std::vector<std::string> found;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return found;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strncmp(entry->d_name, ".qv-", 4) == 0)
      found.push_back(PathInFolder(folder, entry->d_name));
  }
  ::closedir(listing);
  std::sort(found.begin(), found.end());
  return found;
}

bool RemoveUnheldLeftover(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // Removed while locked, so a run that has just made the name and waits for
  // its own lock finds it gone and makes another.
  const bool unheld =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool removed = unheld && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

bool CreateNewFile(const std::string& path, PlatformFile& file) {
  file.handle = -1;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  file.handle = fd;
  return true;
}

bool WriteFileAt(PlatformFile& file, int64_t offset, const uint8_t* data, size_t size) {
  if (::lseek(Fd(file), static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  int32_t result = 0;
  return WriteAll(Fd(file), data, size, result);
}

namespace {
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
}  // namespace

int32_t HoldInterrupts() {
  sigset_t interrupts;
  sigset_t before;
  sigemptyset(&interrupts);
  for (const int signal : kInterrupts) sigaddset(&interrupts, signal);
  if (::pthread_sigmask(SIG_BLOCK, &interrupts, &before) != 0) return 0;
  int32_t held = 0;
  for (size_t i = 0; i < std::size(kInterrupts); ++i)
    if (sigismember(&before, kInterrupts[i]) == 0) held |= 1 << i;
  return held;
}

void ReleaseInterrupts(int32_t held) {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (size_t i = 0; i < std::size(kInterrupts); ++i)
    if ((held & (1 << i)) != 0) sigaddset(&interrupts, kInterrupts[i]);
  ::pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
}

namespace {

// madvise on the whole blocks of `unit` bytes inside [data, data + size): 0
// when there are none.
int AdviseWholeUnits(const void* data, size_t size, uintptr_t unit, int advice) {
  const auto begin = (reinterpret_cast<uintptr_t>(data) + unit - 1) & ~(unit - 1);
  const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(unit - 1);
  return end > begin ? ::madvise(reinterpret_cast<void*>(begin), end - begin, advice) : 0;
}

uintptr_t PageBytes() { return static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace

void AdviseLargeBuffer(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  AdviseWholeUnits(data, size, uintptr_t{1} << 21, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void ReleasePages(const void* data, size_t size) {
  AdviseWholeUnits(data, size, PageBytes(), MADV_DONTNEED);
}

bool PopulatePages(void* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
  return AdviseWholeUnits(data, size, PageBytes(), MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)size;
  return false;
#endif
}

std::string PlatformConsoleText(std::string_view utf8) { return std::string(utf8); }

Language PlatformUserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::string_view(value).starts_with("ja") ? Language::Japanese : Language::English;
  }
  return Language::English;
}

// A file cut short by another process while it is mapped takes the pages past
// its new end away, and reading them raises SIGBUS. The handler needs the
// mapped ranges without any argument, so they live in this one fixed table,
// the only process-wide state of the program; it is touched through atomics
// so that the handler may read it at any moment.
namespace {

struct MappedRange {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<int> lost{0};
};

constexpr int kMappedRanges = 4;
MappedRange gMappedRanges[kMappedRanges];
std::atomic<uintptr_t> gPageSize{0};
struct sigaction gPreviousBusAction {};
std::atomic<bool> gBusHandlerInstalled{false};

// Replaces the view from the faulting page to its end with zero pages and
// marks the range lost; a fault anywhere else gets the previous action back
// and, on return, faults again under it.
void OnBusError(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (MappedRange& range : gMappedRanges) {
    const uintptr_t begin = range.begin.load();
    const uintptr_t end = range.end.load();
    if (begin == 0 || at < begin || at >= end) continue;
    const uintptr_t page = at & ~(gPageSize.load() - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      range.lost.store(1);
      return;
    }
  }
  ::sigaction(signal, &gPreviousBusAction, nullptr);
}

void InstallBusHandler() {
  if (gBusHandlerInstalled.exchange(true)) return;
  gPageSize.store(static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &gPreviousBusAction);
}

MappedRange* RangeOf(const PlatformMapping& mapping) {
  const auto begin = reinterpret_cast<uintptr_t>(mapping.data);
  for (MappedRange& range : gMappedRanges)
    if (begin != 0 && range.begin.load() == begin) return &range;
  return nullptr;
}

}  // namespace

bool MapFileReadOnly(PlatformFile& file, int64_t size, PlatformMapping& mapping) {
  mapping = PlatformMapping{};
  struct stat st {};
  // Pipes and devices may not map, or change under the view: they are read.
  if (size <= 0 || ::fstat(Fd(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < size)
    return false;
  InstallBusHandler();
  MappedRange* free = nullptr;
  for (MappedRange& range : gMappedRanges)
    if (range.begin.load() == 0) free = &range;
  if (free == nullptr) return false;
  void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, Fd(file), 0);
  if (view == MAP_FAILED) return false;
  const auto begin = reinterpret_cast<uintptr_t>(view);
  free->lost.store(0);
  free->end.store(begin + static_cast<uintptr_t>(size));
  free->begin.store(begin);
#ifdef MADV_WILLNEED
  ::madvise(view, static_cast<size_t>(size), MADV_WILLNEED);
#endif
  mapping.data = static_cast<const uint8_t*>(view);
  mapping.size = static_cast<size_t>(size);
  return true;
}

void UnmapFile(PlatformMapping& mapping) {
  if (mapping.data == nullptr) return;
  MappedRange* range = RangeOf(mapping);
  ::munmap(const_cast<uint8_t*>(mapping.data), mapping.size);
  if (range != nullptr) {
    range->begin.store(0);
    range->end.store(0);
  }
  mapping = PlatformMapping{};
}

bool MappingLostPages(const PlatformMapping& mapping) {
  const MappedRange* range = RangeOf(mapping);
  return range != nullptr && range->lost.load() != 0;
}

void KeepMappedPagesPrivate(PlatformMapping& mapping, size_t bytes) {
  if (mapping.data == nullptr || bytes == 0) return;
  if (bytes > mapping.size) bytes = mapping.size;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t length = (bytes + page - 1) / page * page;
  const size_t copied = length < mapping.size ? length : mapping.size;
  // Cutting a file short takes even copied-on-write pages of a private view
  // away; anonymous pages in their place hold the bytes whatever the file does.
  std::vector<uint8_t> saved(mapping.data, mapping.data + copied);
  void* at = const_cast<uint8_t*>(mapping.data);
  if (::mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED)
    return;
  std::copy(saved.begin(), saved.end(), static_cast<uint8_t*>(at));
  ::mprotect(at, length, PROT_READ);
}

#endif  // !_WIN32
