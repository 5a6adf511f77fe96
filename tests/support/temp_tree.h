#pragma once
// A directory tree built by a test in a fresh temporary directory and removed with it,
// whatever permissions the test gave its parts.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace ferrule::test {

class TempTree {
  public:
    TempTree();  // an empty directory below TMPDIR (or /tmp); std::runtime_error on failure
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const;  // below the root, "/" separators

    // Each builds one entry (its parent must exist) or throws std::runtime_error.
    void add_file(std::string_view relative, std::string_view content = "", mode_t mode = 0644);
    void add_directory(std::string_view relative, mode_t mode = 0755);
    void add_symlink(std::string_view relative, std::string_view target);
    void add_fifo(std::string_view relative);
    void add_sparse_file(std::string_view relative, off_t size);  // a hole of `size` bytes
    void set_mode(std::string_view relative, mode_t mode);

  private:
    std::string root_;
};

// The names in a host directory in the host's order, "." and ".." left out; read without
// the code under test, as the truth to compare it with.
std::vector<std::string> host_listing(const std::string& directory);

}  // namespace ferrule::test
