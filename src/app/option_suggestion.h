// "Did you mean": the known name nearest to one the user mistyped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Edits between `a` and `b`: insertions, deletions, substitutions and swaps
// of two neighbouring characters (the restricted Damerau-Levenshtein
// distance, in bytes).
int32_t EditDistance(std::string_view a, std::string_view b);

// The entry of `known` nearest to `given`, or none when nothing is near.
// Names are compared without their leading "-"s. A name is near when
//   - it is at most n / 3 edits away (at most 2), n being the length of
//     `given`'s name: one edit from 3 characters on, two from 6; or
//   - one of the two begins with the other, the shorter having 3 characters
//     or more ("--flip-both" -> "--flip", "--pal" -> "--palette").
// The nearest is the one fewest edits away; between equals, the first in
// `known`. An exact match is not a suggestion: it comes back as itself.
std::optional<std::string_view> NearestName(std::string_view given,
                                            std::span<const std::string_view> known);
