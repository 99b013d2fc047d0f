/*
 * Checks the message table row by row: each id must equal its row's position, and both languages
 * must take the same printf arguments in the same order, which a small format scanner extracts and
 * a last test pins down.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The printf conversions of a format, in order ("%d", "%lld", "%s" ...);
// "%%" is no conversion.
std::vector<std::string> Conversions(const std::string& text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      // Steps over the second "%" so that it cannot open a conversion of its own.
      ++i;
      continue;
    }
    size_t end = i + 1;
    // Flags, width and length letters are passed over until a conversion letter ends the run, so
    // "%5d" is kept whole; a lone "%" at the end yields "%".
    while (end < text.size() &&
           std::string("diouxXcspeEfgGlhzjt.-+ 0123456789#").find(text[end]) != std::string::npos) {
      const char c = text[end++];
      if (std::string("diouxXcspeEfgG").find(c) != std::string::npos) break;
    }
    found.push_back(text.substr(i, end - i));
    i = end - 1;
  }
  return found;
}

TEST(MessageCatalogue, EveryRowIsInItsPlaceAndSaysTheSameInBothLanguages) {
  int32_t index = 0;
  for (const CatalogueEntry& entry : MessageCatalogue()) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(static_cast<int32_t>(entry.id), index++);
    const std::string japanese = entry.japanese;
    const std::string english = entry.english;
    EXPECT_FALSE(japanese.empty());
    EXPECT_FALSE(english.empty());
    EXPECT_EQ(Conversions(japanese), Conversions(english));
    // The cast matters where char is signed: a byte of 0x80 or more would be negative and pass.
    for (const char c : english) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << english;
    const auto ends = [](const std::string& s) { return s.empty() ? '\0' : s.back(); };
    EXPECT_EQ(ends(japanese) == '\n', ends(english) == '\n') << "line ends differ";
    EXPECT_EQ(MessageText(Language::Japanese, entry.id), entry.japanese);
    EXPECT_EQ(MessageText(Language::English, entry.id), entry.english);
  }
}

TEST(MessageCatalogue, ConversionsAreReadInOrder) {
  EXPECT_EQ(Conversions("a %d b %lld c %s 100%% %5d"),
            (std::vector<std::string>{"%d", "%lld", "%s", "%5d"}));
}

}  // namespace
