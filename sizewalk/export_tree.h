#pragma once
// An export read as the walk would have met the tree: which directories get a line, and what
// each entry adds to the figures of the directory that holds it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sizewalk/export_reader.h"

namespace ferrule::sizewalk {

class ExportTree {
  public:
    enum class Step {
        line,   // a directory that gets a line: the root, or a directory walked below it
        entry,  // an entry counted in the directory of the line given last and not left
        leave,  // the directory of the line given last and not left ends
        end,
        fault,  // the reader's fault() says what
    };

    // Entries whose names match one of the shell `excluded` patterns are left out, as the
    // walk leaves them out.
    ExportTree(ExportReader& reader, const std::vector<std::string>& excluded)
        : reader_(reader), excluded_(excluded) {}

    Step next();

    // For a line: its name and whether it could be read; for an entry: its bytes (0 for a
    // directory, as the walk counts a directory's entry) or that they are not known.
    const EntryInfo& info() const { return reader_.info(); }
    std::int64_t entry_bytes() const { return entry_bytes_; }
    bool entry_bytes_known() const { return entry_bytes_known_; }

  private:
    struct Level {
        bool line = false;    // the directory has a line
        bool counts = false;  // its entries count (it has a line and could be read)
    };
    enum class Role { left_out, counted, walked };

    Role role_of(const EntryInfo& info, bool directory) const;
    // The step an item gives; none for one that adds nothing to any line.
    std::optional<Step> directory();
    std::optional<Step> file();

    ExportReader& reader_;
    const std::vector<std::string>& excluded_;
    std::vector<Level> levels_;
    std::int64_t entry_bytes_ = 0;
    bool entry_bytes_known_ = true;
};

}  // namespace ferrule::sizewalk
