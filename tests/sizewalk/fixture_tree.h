#pragma once
// Directory trees made for a test in a temporary directory, and what a report of them must
// show, worked out from the host's own listing of the tree.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_tree.h"

namespace ferrule::sizewalk::test {

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes.
class TempDirectory {
  public:
    const std::filesystem::path& path() const { return path_; }

  private:
    ferrule::test::TempTree tree_;
    std::filesystem::path path_{tree_.root()};
};

// Makes `relative` below `root` with its parents.
void make_directory(const std::filesystem::path& root, std::string_view relative);

// Makes the file `relative` below `root`, `size` bytes long; the bytes are a hole, so large
// sizes cost no disk space.
void make_file(const std::filesystem::path& root, std::string_view relative,
               std::uintmax_t size = 0);

// One directory line of a report: what the line says, not how it is laid out.
struct ListedDirectory {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
    std::string path;  // as the report shows it: "W:" for the root, "W:\A\B" below it
    friend bool operator==(const ListedDirectory&, const ListedDirectory&) = default;
};

// The directories of the tree at `host_root` in the order of a depth-first, pre-order walk
// that takes the entries of each directory in the order the host lists them, names beginning
// with "." like any other. `drive` is the root's name, such as "W:".
std::vector<ListedDirectory> listed_directories(const std::filesystem::path& host_root,
                                                const std::string& drive);

// The line a report writes for `directory` when its numbers fit their columns: entries in 4,
// two blanks, bytes in 11 with commas between thousands, two blanks, the path.
std::string report_line(const ListedDirectory& directory);

// "12 entries, 3,456 bytes, W:\A" for failure messages.
std::string describe(const ListedDirectory& directory);

}  // namespace ferrule::sizewalk::test
