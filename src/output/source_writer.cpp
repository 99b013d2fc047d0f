#include "output/source_writer.h"

// Placeholder until the source writer lands.
std::string FormatSourceText(const uint8_t*, int32_t, int32_t, bool& complete) {
  complete = false;
  return {};
}

int32_t WriteSourceFile(Console&, bool, int32_t, const std::string&, const uint8_t*, int32_t) {
  return -1;
}
