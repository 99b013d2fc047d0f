#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "output/platform.h"

namespace {

// Paths are UTF-8 inside the program; the wide calls make non-ASCII names
// work whatever the ANSI code page is.
bool ToWide(const std::string& utf8, std::wstring& wide) {
  wide.clear();
  if (utf8.empty() || utf8.size() > INT_MAX) return false;
  // An embedded NUL would silently cut the name short.
  if (utf8.find('\0') != std::string::npos) return false;
  const int length = static_cast<int>(utf8.size());
  const int count =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (count <= 0) return false;
  wide.resize(static_cast<size_t>(count));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(),
                               count) == count;
}

HANDLE Handle(const PlatformFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// Everything up to and including the last separator ("\", "/" or a drive's
// ":"), so the temporary lands in the target's own folder.
size_t NameStart(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/:");
  return cut == std::wstring::npos ? 0 : cut + 1;
}

// A new file beside `target`, created exclusively so an existing file is never
// taken over.
HANDLE CreateTemporaryBeside(const std::wstring& target, std::wstring& temp) {
  const size_t start = NameStart(target);
  const std::wstring folder = target.substr(0, start);
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER stamp{};
    ::QueryPerformanceCounter(&stamp);
    // A short name whatever the target's length: ".qv-" and six hex digits.
    wchar_t digits[16];
    const auto mix = static_cast<unsigned>(stamp.QuadPart * 2654435761u) ^
                     static_cast<unsigned>(::GetCurrentProcessId() << 8) ^
                     static_cast<unsigned>(attempt);
    std::swprintf(digits, 16, L"%06x", mix & 0xFFFFFFu);
    temp = folder + L".qv-" + digits;
    const HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  temp.clear();
  return INVALID_HANDLE_VALUE;
}

// The system's message for a Win32 error, as UTF-8, without its line break.
std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8;
  if (length > 0 && text != nullptr) {
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                            nullptr, nullptr);
    utf8.assign(static_cast<size_t>(count > 0 ? count : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), count, nullptr,
                          nullptr);
  }
  if (text != nullptr) ::LocalFree(text);
  while (!utf8.empty() &&
         (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' || utf8.back() == '.'))
    utf8.pop_back();
  if (utf8.empty()) utf8 = "error " + std::to_string(error);
  return utf8;
}

bool WriteAll(HANDLE h, const uint8_t* data, size_t size, int32_t& result) {
  size_t done = 0;
  while (done < size) {
    const DWORD chunk =
        static_cast<DWORD>(size - done < (size_t{1} << 30) ? size - done : (size_t{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(h, data + done, chunk, &written, nullptr)) {
      result = -1;
      return false;
    }
    if (written == 0) {
      result = -2;
      return false;
    }
    done += written;
  }
  return true;
}

// Another run may hold a file for a moment (to learn which file a name is, or
// to read it): such refusals are tried again for a short while. A rename over
// a file held open reports access denied rather than a sharing violation.
bool WaitForSharing(int attempt, bool accessDeniedToo) {
  const DWORD error = ::GetLastError();
  const bool held =
      error == ERROR_SHARING_VIOLATION || (accessDeniedToo && error == ERROR_ACCESS_DENIED);
  if (!held || attempt >= 50) return false;
  ::Sleep(10);
  return true;
}

bool IsRegularFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// NUL, CON and the like: they have no attributes but open as characters.
bool IsCharacterDevice(const std::wstring& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool device = ::GetFileType(h) == FILE_TYPE_CHAR;
  ::CloseHandle(h);
  return device;
}

// A wide name back in the program's UTF-8.
std::string FromWide(const std::wstring& wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int count =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return {};
  std::string utf8(static_cast<size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), count, nullptr, nullptr);
  return utf8;
}

// Opens the temporary a second time, read-only, while the handle that
// writes it is still open: kept as the run's hold on it. Another run tidying
// the folder opens for deletion without sharing, which fails while it is held.
HANDLE HoldTemporary(const std::wstring& temp) {
  return ::CreateFileW(temp.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool OpenExistingForRead(const std::string& path, PlatformFile& file) {
  file.handle = -1;
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  // Share mode 0: nobody else may read, write or delete the file while it is
  // open. A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; h == INVALID_HANDLE_VALUE; ++attempt) {
    h = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (h == INVALID_HANDLE_VALUE && !WaitForSharing(attempt, false)) return false;
  }
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return false;
  }
  file.handle = reinterpret_cast<intptr_t>(h);
  return true;
}

std::string ReadFailureReason(const std::string& path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return SystemErrorText(ERROR_NO_UNICODE_TRANSLATION);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
    return SystemErrorText(::GetLastError());
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is a folder";
  if (data.nFileSizeHigh != 0 || data.nFileSizeLow > static_cast<DWORD>(INT32_MAX))
    return "2 GiB or more";
  // Opened as the read opens it: a file another program holds says so here.
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return SystemErrorText(::GetLastError());
  const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  ::CloseHandle(h);
  return disk ? std::string() : std::string("not a regular file");
}

bool LockFileForUpdate(const std::string& path, PlatformFile& lock, bool* created) {
  lock.handle = -1;
  // The lock is a file of its own: a file still to be made needs no stand-in.
  if (created != nullptr) *created = false;
  std::wstring wide;
  if (!ToWide(path, wide) || (created == nullptr && !IsRegularFile(wide))) return false;
  // The table itself is opened unshared and replaced by a rename, so the
  // lock lives on a file of its own beside it.
  const std::wstring name = wide + L".lock";
  const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED whole{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    ::CloseHandle(h);
    return false;
  }
  lock.handle = reinterpret_cast<intptr_t>(h);
  return true;
}

bool GetFileIdentity(const std::string& path, std::string& identity, bool& device) {
  device = false;
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  const HANDLE h =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    device = ::GetFileType(h) == FILE_TYPE_CHAR;
    ::CloseHandle(h);
    if (known) {
      identity = "id:" + std::to_string(info.dwVolumeSerialNumber) + ":" +
                 std::to_string((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
      return true;
    }
    if (device) {
      identity = "device:" + path;
      return true;
    }
  }
  std::error_code error;
  const auto absolute = std::filesystem::absolute(std::filesystem::path(wide), error);
  const auto normal = std::filesystem::weakly_canonical(absolute, error);
  // Names differing only in case are one file on Windows' file systems.
  std::wstring name = (error ? absolute.lexically_normal() : normal).wstring();
  if (!name.empty()) ::CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  identity = "path:" +
             std::string(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t));
  return true;
}

int32_t StandardStreamAt(const std::string& path) {
  std::wstring wide;
  if (path.empty() || !ToWide(path, wide)) return 0;
  const HANDLE h =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION named{};
  const bool known = ::GetFileInformationByHandle(h, &named) != 0;
  ::CloseHandle(h);
  if (!known) return 0;
  const std::pair<DWORD, int32_t> streams[] = {{STD_OUTPUT_HANDLE, 1}, {STD_ERROR_HANDLE, 2}};
  for (const auto& [which, number] : streams) {
    BY_HANDLE_FILE_INFORMATION stream{};
    const HANDLE s = ::GetStdHandle(which);
    if (s == nullptr || s == INVALID_HANDLE_VALUE || ::GetFileInformationByHandle(s, &stream) == 0)
      continue;
    if (stream.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
        stream.nFileIndexHigh == named.nFileIndexHigh &&
        stream.nFileIndexLow == named.nFileIndexLow)
      return number;
  }
  return 0;
}

bool NothingAtPath(const std::string& path) {
  std::wstring wide;
  if (path.empty() || !ToWide(path, wide)) return false;
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int64_t QueryFileSize(PlatformFile& file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(Handle(file), &size)) return -1;
  if (size.QuadPart < 0 || size.QuadPart > INT32_MAX) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

int64_t ReadFromFile(PlatformFile& file, uint8_t* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t left = count - done;
    const DWORD chunk = static_cast<DWORD>(left < (int64_t{1} << 30) ? left : (int64_t{1} << 30));
    DWORD got = 0;
    if (!::ReadFile(Handle(file), buffer + done, chunk, &got, nullptr))
      return done == 0 ? -1 : done;
    if (got == 0) break;
    done += got;
  }
  return done;
}

void CloseFile(PlatformFile& file) {
  if (file.handle != -1) ::CloseHandle(Handle(file));
  file.handle = -1;
}

namespace {

// `code`, with the system's words for the last error kept for the failure's
// message; read before any clean-up can change it.
int32_t StageFailure(StagedFile& staged, int32_t code) {
  staged.reason = SystemErrorText(::GetLastError());
  return code;
}

}  // namespace

int32_t StageFileContents(const std::string& path, const uint8_t* data, size_t size,
                          StagedFile& staged) {
  staged = {};
  std::wstring target;
  if (!ToWide(path, target)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return StageFailure(staged, -1);
  }
  staged.target = path;
  if (IsCharacterDevice(target)) {
    staged.device = true;
    staged.deviceBytes.assign(data, data + size);
    return 0;
  }
  // Kept like copy without overwrite rights: read-only stays read-only. A
  // folder is told as such, as a read of it is: "access denied" would send
  // the user looking at permissions.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    staged.reason = "is a folder";
    return -1;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return StageFailure(staged, -1);
  }
  std::wstring temp;
  const HANDLE h = CreateTemporaryBeside(target, temp);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder that is there but takes no file is what the user must mend.
    const DWORD error = ::GetLastError();
    const int32_t code = StageFailure(staged, -1);
    const std::wstring folder = target.substr(0, NameStart(target));
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
      staged.refusingFolder = folder.empty() ? "." : FromWide(folder);
    return code;
  }
  staged.temporary = FromWide(temp);
  staged.hold = reinterpret_cast<intptr_t>(HoldTemporary(temp));
  int32_t result = 0;
  bool ok = WriteAll(h, data, size, result);
  if (!ok && result == -2) ::SetLastError(ERROR_DISK_FULL);
  if (!::CloseHandle(h) && ok) ok = false, result = -1;
  if (ok) return 0;
  StageFailure(staged, result);
  DiscardStagedFile(staged);
  return result;
}

Language PlatformUserLanguage() {
  constexpr WORD kJapanese = 0x11;  // the primary language of every Japanese LANGID
  return (::GetUserDefaultUILanguage() & 0x3FF) == kJapanese ? Language::Japanese
                                                             : Language::English;
}

int32_t WriteStagedDevice(StagedFile& staged) {
  std::wstring target;
  if (!ToWide(staged.target, target)) return -1;
  const HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int32_t code = StageFailure(staged, -1);
    const std::wstring folder = target.substr(0, NameStart(target));
    staged.refusingFolder = folder.empty() ? "." : FromWide(folder);
    return code;
  }
  int32_t result = 0;
  const bool ok = WriteAll(h, staged.deviceBytes.data(), staged.deviceBytes.size(), result);
  if (!ok) StageFailure(staged, -1);
  return ::CloseHandle(h) && ok ? 0 : -1;
}

void ReleaseStagedHold(StagedFile& staged) {
  const auto h = reinterpret_cast<HANDLE>(staged.hold);
  if (staged.hold != -1 && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  staged.hold = -1;
}

void DiscardStagedFile(StagedFile& staged) {
  ReleaseStagedHold(staged);
  if (!staged.temporary.empty()) RemovePath(staged.temporary);
  staged.temporary.clear();
}

bool RenamePath(const std::string& from, const std::string& to, CommitFaults* faults,
                std::string* reason) {
  if (faults != nullptr) {
    ++faults->renames;
    if (faults->killAtRename == faults->renames) ::TerminateProcess(::GetCurrentProcess(), 137);
  }
  std::wstring source;
  std::wstring target;
  bool moved = faults == nullptr || faults->failRenameAt != faults->renames;
  if (!moved) ::SetLastError(ERROR_WRITE_FAULT);
  if (moved && (!ToWide(from, source) || !ToWide(to, target))) {
    ::SetLastError(ERROR_INVALID_NAME);
    moved = false;
  }
  for (int attempt = 0;
       moved && !::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
       ++attempt)
    moved = WaitForSharing(attempt, true);
  if (!moved && reason != nullptr) *reason = SystemErrorText(::GetLastError());
  return moved;
}

// Files are moved aside instead: no hard links are asked for.
bool LinkPath(const std::string&, const std::string&, CommitFaults*) { return false; }

bool RemovePath(const std::string& path) {
  std::wstring wide;
  return ToWide(path, wide) && ::DeleteFileW(wide.c_str());
}

bool PathExists(const std::string& path) {
  std::wstring wide;
  return ToWide(path, wide) && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsRegularFileAt(const std::string& path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool IsFolderAt(const std::string& path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string FolderOfPath(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return ".";
  if (cut == 0 || path[cut] == ':') return path.substr(0, cut + 1);
  return path.substr(0, cut);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':'))
    return folder + name;
  return folder + "\\" + name;
}

std::string NormalPath(const std::string& path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return path;
  std::error_code error;
  const auto absolute = std::filesystem::absolute(std::filesystem::path(wide), error);
  if (error) return path;
  const auto normal = std::filesystem::weakly_canonical(absolute, error);
  std::wstring name = (error ? absolute.lexically_normal() : normal).wstring();
  // Names differing only in case are one file on Windows' file systems.
  if (!name.empty()) ::CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  return FromWide(name);
}

std::string FreshNameBeside(const std::string& path, const std::string& suffix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER stamp{};
    ::QueryPerformanceCounter(&stamp);
    const uint64_t bits = (uint64_t{random()} << 32 | random()) ^
                          static_cast<uint64_t>(stamp.QuadPart) ^ ::GetCurrentProcessId();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012llx",
                  static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
    const std::string name =
        PathInFolder(FolderOfPath(path), std::string(".qv-") + digits + suffix);
    if (!PathExists(name)) return name;
  }
  return {};
}

bool LockFolder(const std::string& folder, bool wait, PlatformFile& lock) {
  lock.handle = -1;
  std::wstring name;
  // A folder handle takes no byte-range lock: a hidden file in it does.
  if (!ToWide(PathInFolder(folder, ".quarvel-lock"), name)) return false;
  const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED whole{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!::LockFileEx(h, flags, 0, 1, 0, &whole)) {
    ::CloseHandle(h);
    return false;
  }
  lock.handle = reinterpret_cast<intptr_t>(h);
  return true;
}

std::vector<std::string> ListLeftovers(const std::string& folder) {
  std::vector<std::string> found;
  std::wstring pattern;
  if (!ToWide(PathInFolder(folder, ".qv-*"), pattern)) return found;
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = ::FindFirstFileW(pattern.c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return found;
  do {
    found.push_back(PathInFolder(folder, FromWide(entry.cFileName)));
  } while (::FindNextFileW(listing, &entry));
  ::FindClose(listing);
  std::sort(found.begin(), found.end());
  return found;
}

bool RemoveUnheldLeftover(const std::string& path) {
  std::wstring wide;
  if (!ToWide(path, wide) || !IsRegularFileAt(path)) return false;
  // Unshared, so it fails while a live run holds the file open.
  const HANDLE h = ::CreateFileW(wide.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

bool CreateNewFile(const std::string& path, PlatformFile& file) {
  file.handle = -1;
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  file.handle = reinterpret_cast<intptr_t>(h);
  return true;
}

bool WriteFileAt(PlatformFile& file, int64_t offset, const uint8_t* data, size_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = offset;
  int32_t result = 0;
  return ::SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) &&
         WriteAll(Handle(file), data, size, result);
}

// A console interrupt ends the process at once: what it leaves is settled by
// the next run's commit into the folder, or by --recover.
int32_t HoldInterrupts() { return 0; }

void ReleaseInterrupts(int32_t) {}

void AdviseLargeBuffer(void*, size_t) {}

void ReleasePages(const void*, size_t) {}

bool PopulatePages(void*, size_t) { return false; }

std::string PlatformConsoleText(std::string_view utf8) {
  // Line breaks first, as a text-mode stream would: every LF becomes CR LF. LF
  // is the same byte in UTF-8 and Shift_JIS.
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 16);
  for (const char c : utf8) {
    if (c == '\n') text += '\r';
    text += c;
  }
  if (text.empty() || text.size() > INT_MAX) return text;

  const int length = static_cast<int>(text.size());
  const int wideCount = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (wideCount <= 0) return text;
  std::wstring wide(static_cast<size_t>(wideCount), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wideCount);

  constexpr UINT kShiftJis = 932;
  const int byteCount =
      ::WideCharToMultiByte(kShiftJis, 0, wide.data(), wideCount, nullptr, 0, nullptr, nullptr);
  if (byteCount <= 0) return text;
  std::string bytes(static_cast<size_t>(byteCount), '\0');
  ::WideCharToMultiByte(kShiftJis, 0, wide.data(), wideCount, bytes.data(), byteCount, nullptr,
                        nullptr);
  return bytes;
}

// The file was opened without sharing and a mapped file cannot be shortened,
// so nobody can take pages away from the view: it keeps the file open (and so
// locked) until it is unmapped.
bool MapFileReadOnly(PlatformFile& file, int64_t size, PlatformMapping& mapping) {
  mapping = PlatformMapping{};
  if (size <= 0 || ::GetFileType(Handle(file)) != FILE_TYPE_DISK) return false;
  const HANDLE object = ::CreateFileMappingW(Handle(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (object == nullptr) return false;
  void* view = ::MapViewOfFile(object, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  if (view == nullptr) {
    ::CloseHandle(object);
    return false;
  }
  mapping.data = static_cast<const uint8_t*>(view);
  mapping.size = static_cast<size_t>(size);
  mapping.handle = reinterpret_cast<intptr_t>(object);
  mapping.file = file;
  file.handle = -1;
  return true;
}

void UnmapFile(PlatformMapping& mapping) {
  if (mapping.data != nullptr) ::UnmapViewOfFile(mapping.data);
  if (mapping.handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(mapping.handle));
  CloseFile(mapping.file);
  mapping = PlatformMapping{};
}

bool MappingLostPages(const PlatformMapping&) { return false; }

void KeepMappedPagesPrivate(PlatformMapping&, size_t) {}

#endif  // _WIN32
