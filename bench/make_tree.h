#pragma once

#include <filesystem>
#include <system_error>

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

// Makes `depth` directories under `root` (created), each inside the one before, each name
// `name_length` characters ending in its level's number, relative to open directories since
// the paths go past what a path can name. Gives `depth`.
long make_chain(const std::filesystem::path& root, int depth, int name_length);

// Makes `root` (created) with `count` empty files in it, named f0000000 on (wider past ten
// million); what stopped it, such as a full disk, or no error.
std::error_code make_flat(const std::filesystem::path& root, long count);

// make_flat, thrown when it fails. Gives `count`.
long make_wide(const std::filesystem::path& root, long count);

}  // namespace ferrule::bench
