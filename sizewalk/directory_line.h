#pragma once
// The figures of a directory's line, as the screen and the text report both write them.

#include <optional>
#include <string>
#include <string_view>

#include "sizewalk/size_threshold.h"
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

// Whether the line of `count` is shown under `threshold`: bytes at least the threshold's, or
// at most for a negative one. Bytes that were not got pass any threshold: whether the
// directory is small or large is not known, and a script looking for either must not lose it.
bool passes_threshold(const DirectoryCount& count, const std::optional<SizeThreshold>& threshold);

// Adds to `total` the figures of `count` that were got: as du sums, what could be read. The
// directories that could not be are named on standard error and make the status 1.
void add_to_total(DirectoryCount& total, const DirectoryCount& count);

}  // namespace ferrule::sizewalk
