#pragma once
// The parts of a DOS path and of a search path (a path whose last component may hold
// wildcards), as text; nothing here looks at the host.

#include <optional>
#include <string_view>
#include <vector>

namespace ferrule::dos {

struct DosPath {
    char drive = 0;         // the upper-case letter given before ":", 0 when none was given
    bool absolute = false;  // starts at the drive's root ("\" after the drive)
    std::vector<std::string_view> components;  // between the "\"s, empty ones left out
};

// The parts of `path`, or nullopt when it starts with something other than a letter before
// ":" ("1:\" names no drive).
std::optional<DosPath> parse_dos_path(std::string_view path);

struct SearchPath {
    std::string_view directory;  // up to and including the last "\" (or the drive's ":")
    std::string_view pattern;    // the last component: the only place wildcards count
};

// Splits a search path. One ending in ":" or "\" has the pattern "*.*".
SearchPath split_search_path(std::string_view search_path);

}  // namespace ferrule::dos
