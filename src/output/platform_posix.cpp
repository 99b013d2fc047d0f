#ifndef _WIN32

#include <fcntl.h>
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

}  // namespace

bool OpenExistingForRead(const std::string& path, PlatformFile& file) {
  file.handle = -1;
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // A folder opens for reading on POSIX but is no file to read.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  file.handle = fd;
  return true;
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

int32_t ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                            std::string* reason) {
  // errno of the first failure, before the clean-up can change it.
  const auto fail = [reason](int32_t code) {
    if (reason != nullptr) *reason = std::strerror(errno);
    return code;
  };
  if (path.empty()) {
    errno = ENOENT;
    return fail(-1);
  }
  const std::string folder = FolderOf(path);
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "/." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return fail(-1);
  const std::string temp(name.data());

  int32_t result = 0;
  bool ok = WriteAll(fd, data, size, result);
  if (!ok && result == -2) errno = ENOSPC;  // a write that takes nothing: the disk is full
  if (ok && ::fchmod(fd, NewFileMode(path)) != 0) ok = false, result = -1;
  if (::close(fd) != 0 && ok) ok = false, result = -1;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, result = -1;
  if (ok) return 0;
  fail(result);
  ::unlink(temp.c_str());
  return result;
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

Language PlatformUserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::string_view(value).starts_with("ja") ? Language::Japanese : Language::English;
  }
  return Language::English;
}

std::string PlatformConsoleText(std::string_view utf8) { return std::string(utf8); }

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
