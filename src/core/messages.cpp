#include "core/messages.h"

namespace {

constexpr CatalogueEntry kCatalogue[] = {
#define QUARVEL_MESSAGE_ENTRY(name, japanese, english) {MessageId::name, #name, japanese, english},
    QUARVEL_MESSAGES(QUARVEL_MESSAGE_ENTRY)
#undef QUARVEL_MESSAGE_ENTRY
};

}  // namespace

std::span<const CatalogueEntry> MessageCatalogue() { return kCatalogue; }

const char* MessageText(Language language, MessageId id) {
  const CatalogueEntry& entry = kCatalogue[static_cast<int32_t>(id)];
  return language == Language::English ? entry.english : entry.japanese;
}
