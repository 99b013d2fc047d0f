/*
 * Finds the known name a mistyped one most likely meant. NearestName strips the dashes, admits a
 * candidate by its distance or by a shared beginning, and ranks the admitted ones by distance
 * alone. EditDistance does the measuring in three rolling rows instead of a full table.
 */
#include "app/option_suggestion.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

std::string_view WithoutDashes(std::string_view name) {
  const size_t start = name.find_first_not_of('-');
  return start == std::string_view::npos ? std::string_view() : name.substr(start);
}

constexpr size_t kShortestPrefix = 3;

bool OneBeginsTheOther(std::string_view a, std::string_view b) {
  const std::string_view shorter = a.size() <= b.size() ? a : b;
  const std::string_view longer = a.size() <= b.size() ? b : a;
  return shorter.size() >= kShortestPrefix && longer.substr(0, shorter.size()) == shorter;
}

}  // namespace

int32_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: two back for a swap, one back, and this one.
  const size_t width = b.size() + 1;
  std::vector<int32_t> before(width), previous(width), row(width);
  // Row 0: an empty prefix of `a` becomes j characters of `b` by j insertions.
  for (size_t j = 0; j < width; ++j) previous[j] = static_cast<int32_t>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int32_t>(i);
    for (size_t j = 1; j < width; ++j) {
      const int32_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, substitution});
      // A swap costs one edit on top of the cell two rows and two columns back: "ab" to "ba" gives
      // 1, where substitutions alone give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Rotates the rows, so the finished one ends up in `previous` and the oldest buffer is reused.
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return previous[b.size()];
}

std::optional<std::string_view> NearestName(std::string_view given,
                                            std::span<const std::string_view> known) {
  const std::string_view name = WithoutDashes(given);
  const auto allowed = static_cast<int32_t>(std::min<size_t>(2, name.size() / 3));
  std::optional<std::string_view> nearest;
  int32_t nearestDistance = 0;
  for (const std::string_view candidate : known) {
    const std::string_view other = WithoutDashes(candidate);
    const int32_t distance = EditDistance(name, other);
    // "--pal" is 4 edits from "--palette" with 1 allowed, and stays only through the shared
    // beginning.
    if (distance > allowed && !OneBeginsTheOther(name, other)) continue;
    if (!nearest || distance < nearestDistance) {
      nearest = candidate;
      nearestDistance = distance;
    }
  }
  return nearest;
}
