#pragma once
// Directory trees made for a test in a temporary directory, and what a report of them must
// show, worked out from the host's own listing of the tree.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_tree.h"

namespace ferrule::sizewalk::test {

// Makes `relative` below `root` with its parents.
void make_directory(const std::filesystem::path& root, std::string_view relative);

// Makes the file `relative` below `root`, `size` bytes long; the bytes are a hole, so large
// sizes cost no disk space.
void make_file(const std::filesystem::path& root, std::string_view relative,
               std::uintmax_t size = 0);

// The whole of a file the program wrote (a report, a printer file); "" when there is none.
std::string file_contents(const std::filesystem::path& file);

// Makes `depth` nested directories below `root`, each named by `name` for its level (1 up),
// relative to the open directory above it: their paths go past what a path can name.
void make_chain(const std::filesystem::path& root, int depth,
                const std::function<std::string(int)>& name);

// A figure the report cannot get, shown as "?".
inline constexpr std::int64_t kNotGot = -1;

// One directory line of a report: what the line says, not how it is laid out.
struct ListedDirectory {
    std::int64_t entries = 0;  // kNotGot when the directory cannot be read
    std::int64_t bytes = 0;    // kNotGot when it cannot be read, or its entries examined
    std::string path;          // as the report shows it: "W:" for the root, "W:\A\B" below it
    friend bool operator==(const ListedDirectory&, const ListedDirectory&) = default;
};

struct ListingOptions {
    // Directories below the root, relative to it, counted in their parent but not visited
    // (the root of another mount the report does not enter).
    std::vector<std::string> not_walked{};
    // Listed as the unprivileged user (nobody) when the test runs as root, so that it sees
    // what a program started as that user sees.
    bool unprivileged = false;
};

// The directories of the tree at `host_root` in the order of a depth-first, pre-order walk
// that takes the entries of each directory in the order the host lists them, names beginning
// with "." like any other, symbolic links not followed (a link's bytes are its own). A
// directory that cannot be opened or read has neither figure and nothing below it is visited;
// one whose entries cannot be examined has its count, no bytes, and its subdirectories as the
// directory tells them. Trees of any depth. `drive` is the root's name, such as "W:".
std::vector<ListedDirectory> listed_directories(const std::filesystem::path& host_root,
                                                const std::string& drive,
                                                const ListingOptions& options = {});

// The line a report writes for `directory` when its numbers fit their columns: entries in 4,
// two blanks, bytes in 11 with commas between thousands, two blanks, the path.
std::string report_line(const ListedDirectory& directory);

// "12 entries, 3,456 bytes, W:\A" for failure messages.
std::string describe(const ListedDirectory& directory);

}  // namespace ferrule::sizewalk::test
