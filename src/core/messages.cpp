/*
 * Turns the rows of QUARVEL_MESSAGES into a constant table and looks up or formats texts from it.
 * FormatMessageText picks the text with MessageText and hands it as a format to
 * FormatArgumentList, which measures the result before writing it. The lookup relies on the table
 * and MessageId being generated from the same rows in the same order.
 */
#include "core/messages.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Each row becomes one initializer; `#name` turns the row's name into a string, so the Success row
// starts with MessageId::Success, "Success". The helper macro is removed again right after its
// use.
constexpr CatalogueEntry kCatalogue[] = {
#define QUARVEL_MESSAGE_ENTRY(name, japanese, english) {MessageId::name, #name, japanese, english},
    QUARVEL_MESSAGES(QUARVEL_MESSAGE_ENTRY)
#undef QUARVEL_MESSAGE_ENTRY
};

}  // namespace

// The span refers to the constant table itself, so it stays usable for the life of the program and
// nothing has to be freed.
std::span<const CatalogueEntry> MessageCatalogue() { return kCatalogue; }

const char* MessageText(Language language, MessageId id) {
  // The id is used directly as the row number and is not range-checked: a number cast to MessageId
  // that names no row would read outside the table.
  const CatalogueEntry& entry = kCatalogue[static_cast<int32_t>(id)];
  return language == Language::English ? entry.english : entry.japanese;
}

std::string FormatArgumentList(const char* format, va_list args) {
  // The first vsnprintf uses up the list it is given, and the arguments are needed a second time
  // for the real output. Measuring therefore works on a copy, which must get its own va_end.
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  // 0 means an empty text and a negative number a formatting error; both return an empty string,
  // so a caller cannot tell an error from an empty result.
  if (needed > 0) {
    // The count leaves out the closing NUL, but vsnprintf writes one and needs room for it: a text
    // of 5 bytes needs a buffer of 6, of which 5 are copied into the string.
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text.assign(buffer.data(), static_cast<size_t>(needed));
  }
  return text;
}

// The compiler cannot check the arguments against a format found at run time. They must match the
// row's conversions in number, order and type, or the behaviour is undefined.
std::string FormatMessageText(Language language, MessageId id, ...) {
  va_list args;
  va_start(args, id);
  std::string text = FormatArgumentList(MessageText(language, id), args);
  va_end(args);
  return text;
}
