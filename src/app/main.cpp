#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"

#ifdef _WIN32

// <windows.h> must come first: <shellapi.h> needs what it defines.
#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

std::string ToUtf8(const wchar_t* wide) {
  const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 1) return {};
  std::string utf8(static_cast<size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), count, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

}  // namespace

// The arguments come as UTF-16 so that names outside the ANSI code page
// survive; inside the program they are UTF-8 as on POSIX.
int main() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 1; i < count; ++i) args.push_back(ToUtf8(wide[i]));
    ::LocalFree(wide);
  }
  // Console texts already carry CR LF; a text-mode stdout would double the CR.
  // Standard input stays in text mode, so a typed CR LF arrives as one '\n'.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  return RunQuarvel(args, std::cin, std::cout, &std::cerr);
}

#else

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunQuarvel(args, std::cin, std::cout, &std::cerr);
}

#endif
