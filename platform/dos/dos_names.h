#pragma once
// Comparing code page 437 names the way DOS does: letters without regard to case, and
// search patterns with "*" and "?".

#include <cstdint>
#include <string_view>

namespace ferrule::dos {

// The upper-case form of a code page 437 byte (a to z and the accented letters that have a
// capital in the code page); any other byte as it is.
std::uint8_t upper_case(std::uint8_t byte);

bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Whether `name` matches the search pattern `pattern`, ignoring case. "*.*" and "*" match
// every name. Otherwise "*" stands for any run of characters (dots included, as long names
// have several) and "?" for exactly one character; a pattern ending in ".*" also matches
// the name without that ending ("README.*" matches "README"), and a pattern ending in "."
// matches only names without a dot ("*." matches "README", not "a.txt"). An empty pattern
// matches nothing.
bool matches_pattern(std::string_view pattern, std::string_view name);

}  // namespace ferrule::dos
