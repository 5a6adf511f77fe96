#pragma once
// The parts of a DOS path and of a search specification, as text; nothing here looks at
// the host.

#include <optional>
#include <string_view>
#include <vector>

namespace ferrule {

struct DosPath {
    char drive = 0;         // the upper-case letter given before ":", 0 when none was given
    bool absolute = false;  // starts at the drive's root ("\" after the drive)
    std::vector<std::string_view> components;  // between the "\"s, empty ones left out
};

// The parts of `path`, or nullopt when it starts with something other than a letter before
// ":" ("1:\" names no drive).
std::optional<DosPath> parse_dos_path(std::string_view path);

struct Specification {
    std::string_view directory;  // up to and including the last "\" (or the drive's ":")
    std::string_view pattern;    // the last component: the only place wildcards count
};

// Splits a search specification. One ending in ":" or "\" has the pattern "*.*".
Specification split_specification(std::string_view specification);

}  // namespace ferrule
