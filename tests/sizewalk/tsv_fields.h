#pragma once
// The path field of the tab-separated lines as a script reads it, written from the rule
// alone, not from the program's code: a script's way back to the directory.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule::sizewalk::test {

// `host_path` as the field must write it: "\t", "\n", "\\" and "\xHH" (lower case) for a
// TAB, a newline, a backslash and any other byte from 1 to 31 or 127.
std::string tsv_escaped(std::string_view host_path);

// The host path a field names; nullopt for a backslash that begins no escape of those.
// Takes hex digits in either case.
std::optional<std::string> tsv_unescaped(std::string_view field);

// `text` cut at each `separator`, the pieces without it; a piece after the last one too.
std::vector<std::string> split(std::string_view text, char separator);

}  // namespace ferrule::sizewalk::test
