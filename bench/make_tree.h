#pragma once

#include <filesystem>

namespace ferrule::bench {

struct TreeShape {
    int top = 20;          // directories in the root
    int middle = 20;       // directories in each of those
    int leaves = 49;       // directories in each of those
    int files = 9;         // files in each leaf directory
    int sized_every = 10;  // every n-th file gets a size; the rest stay empty
};

// Makes the same tree every time under `root` (created; must not exist yet). Gives the number
// of entries (files and directories) below the root.
long make_tree(const std::filesystem::path& root, const TreeShape& shape);

}  // namespace ferrule::bench
