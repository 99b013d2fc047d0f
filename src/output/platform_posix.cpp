#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "output/platform.h"

namespace {

int Fd(const PlatformFile& file) { return static_cast<int>(file.handle); }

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

// Gives the file about to be replaced a second name beside it, so a later
// failure can put it back; none when there is no file or no such names.
void KeepSecondName(StagedFile& staged) {
  struct stat st {};
  staged.created = ::lstat(staged.target.c_str(), &st) != 0;
  if (staged.created) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string pattern = FolderOf(staged.target) + "/.qv-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    ::close(fd);
    ::unlink(name.data());
    if (::link(staged.target.c_str(), name.data()) == 0) {
      staged.backup = name.data();
      return;
    }
    if (errno != EEXIST) return;
  }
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

bool LockFileForUpdate(const std::string& path, PlatformFile& lock) {
  lock.handle = -1;
  // Another run renames its new table over the path when done: a lock taken
  // on the file it replaced guards nothing, so lock again on the new one.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int fd = OpenRegularNonBlocking(path);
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
  // A short fixed name: a target name of any length the folder accepts fits.
  std::string pattern = FolderOf(staged.target) + "/.qv-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    // A folder that is there but takes no file is what the user must mend.
    const bool refused = errno == EACCES || errno == EPERM || errno == EROFS;
    const int32_t code = StageFailure(staged, -1);
    if (refused) staged.refusingFolder = FolderOf(staged.target);
    return code;
  }
  staged.temporary = name.data();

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

int32_t CommitStagedFile(StagedFile& staged) {
  if (staged.device) {
    const int fd = ::open(staged.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return StageFailure(staged, -1);
    int32_t result = 0;
    const bool ok = WriteAll(fd, staged.deviceBytes.data(), staged.deviceBytes.size(), result);
    if (!ok) StageFailure(staged, -1);
    return ::close(fd) == 0 && ok ? 0 : -1;
  }
  KeepSecondName(staged);
  if (::rename(staged.temporary.c_str(), staged.target.c_str()) != 0) {
    StageFailure(staged, -1);
    ForgetStagedBackup(staged);
    DiscardStagedFile(staged);
    return -1;
  }
  staged.temporary.clear();
  return 0;
}

void RestoreStagedFile(StagedFile& staged) {
  if (staged.device) return;
  if (!staged.backup.empty() && ::rename(staged.backup.c_str(), staged.target.c_str()) == 0)
    staged.backup.clear();
  else if (staged.created)
    ::unlink(staged.target.c_str());
}

void ForgetStagedBackup(StagedFile& staged) {
  if (!staged.backup.empty()) ::unlink(staged.backup.c_str());
  staged.backup.clear();
}

void DiscardStagedFile(StagedFile& staged) {
  if (!staged.temporary.empty()) ::unlink(staged.temporary.c_str());
  staged.temporary.clear();
}

void AdviseLargeBuffer(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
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
