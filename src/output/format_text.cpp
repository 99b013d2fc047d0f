/*
 * Turns variadic arguments into a va_list that FormatArgumentList formats into the returned
 * string.
 */
#include "output/format_text.h"

#include <cstdarg>

#include "core/messages.h"

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatArgumentList(format, args);
  va_end(args);
  return text;
}
