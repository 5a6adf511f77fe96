#pragma once
// The figures of a directory's line, as the screen and the text report both write them.

#include <string>
#include <string_view>

#include "sizewalk/tree_walk.h"

namespace ferrule::sizewalk {

// The column header over the directory lines.
inline constexpr std::string_view kColumnHeader = "Files    Bytes     Path";

// The entries in 4 columns, two blanks, the bytes in 11 columns, two blanks: the path
// follows. A figure too wide for its columns makes the line longer.
std::string directory_figures(const DirectoryCount& count);

// The same for a line of tab-separated values: the entries, a tab, the bytes, a tab; plain
// digits, "?" for a figure that was not got.
std::string tab_separated_figures(const DirectoryCount& count);

}  // namespace ferrule::sizewalk
