#ifdef _WIN32

#include <windows.h>

#include <climits>
#include <string>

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
  const std::wstring base = target.substr(start);
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER stamp{};
    ::QueryPerformanceCounter(&stamp);
    temp = folder + L"." + base + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(stamp.QuadPart) + L"-" + std::to_wstring(attempt) + L".tmp";
    const HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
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

}  // namespace

bool OpenExistingForRead(const std::string& path, PlatformFile& file) {
  file.handle = -1;
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  // Share mode 0: nobody else may read, write or delete the file while it is
  // open. A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  file.handle = reinterpret_cast<intptr_t>(h);
  return true;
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

int32_t ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                            std::string* reason) {
  // The error of the first failure, before the clean-up can change it.
  const auto fail = [reason](int32_t code) {
    if (reason != nullptr) *reason = SystemErrorText(::GetLastError());
    return code;
  };
  std::wstring target;
  if (!ToWide(path, target)) {
    ::SetLastError(ERROR_INVALID_NAME);
    return fail(-1);
  }
  std::wstring temp;
  const HANDLE h = CreateTemporaryBeside(target, temp);
  if (h == INVALID_HANDLE_VALUE) return fail(-1);

  int32_t result = 0;
  bool ok = WriteAll(h, data, size, result);
  if (!ok && result == -2) ::SetLastError(ERROR_DISK_FULL);
  if (!::CloseHandle(h) && ok) ok = false, result = -1;
  if (ok && !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    ok = false, result = -1;
  if (ok) return 0;
  fail(result);
  ::DeleteFileW(temp.c_str());
  return result;
}

Language PlatformUserLanguage() {
  constexpr WORD kJapanese = 0x11;  // the primary language of every Japanese LANGID
  return (::GetUserDefaultUILanguage() & 0x3FF) == kJapanese ? Language::Japanese
                                                             : Language::English;
}

void AdviseLargeBuffer(void*, size_t) {}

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
