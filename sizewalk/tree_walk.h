#pragma once
// The directory tree walk: one line per directory (entries, bytes, path), depth first, the
// report window paged as it fills.

#include <cstdint>
#include <string>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// Thrown when Esc abandons the walk, from whatever depth; caught by the report's main
// sequence, where a walk that ends normally arrives too.
struct WalkAbandoned {};

struct DirectoryCount {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
};

// What the search of `path` followed by "*.*" yields under the directory mask: the number of
// names and the sum of their sizes. A directory that cannot be listed counts nothing.
DirectoryCount count_directory(const std::string& path);

// Writes the line of `path` (a directory path ending in "\") and then walks each plain
// subdirectory, in the order the search gives them. Polls the keyboard once per entry; Esc
// there or at a page prompt throws WalkAbandoned. The current search record is the same on
// return as on entry.
void walk_directory(ReportState& state, const std::string& path);

}  // namespace ferrule::sizewalk
