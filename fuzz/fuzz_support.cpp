#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/run.h"

namespace fs = std::filesystem;

namespace {

std::string scratchFolder;

void RemoveScratchFolder() {
  std::error_code ec;
  fs::current_path("/", ec);
  fs::remove_all(scratchFolder, ec);
}

}  // namespace

void EnterScratchFolder() {
  static bool entered = false;
  if (entered) return;
  // Every run writes its outputs: a memory-backed folder keeps that cheap. A
  // crash skips the removal at exit, so CI names a folder it removes itself.
  std::error_code ec;
  const char* given = std::getenv("QUARVEL_FUZZ_SCRATCH");
  const std::string base = given != nullptr && fs::is_directory(given, ec) ? given
                           : fs::is_directory("/dev/shm", ec)              ? "/dev/shm"
                                                                           : "/tmp";
  std::string pattern = base + "/quarvel-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  fs::current_path(pattern);
  scratchFolder = pattern;
  std::atexit(RemoveScratchFolder);
  entered = true;
}

void ClearScratchFolder() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::current_path(), ec))
    fs::remove_all(entry.path(), ec);
}

void WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void RunAndCheck(const std::vector<std::string>& args, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  const int status = RunQuarvel(args, in, out);
  const std::string console = out.str();
  if (status != 0 && status != 1) std::abort();
  // The banner is always there; a run that got past it also prints a message
  // or the usage text.
  if (console.rfind("** quarvel version 1.04a **\n", 0) != 0) std::abort();
  if (console.size() <= std::string("** quarvel version 1.04a **\n").size()) std::abort();
  if (status == 0 && console.find("正常に終了しました。\n") == std::string::npos &&
      console.find("usage") == std::string::npos)
    std::abort();
}
