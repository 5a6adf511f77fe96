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

// A directory's figures, and which of them could be got: a directory that cannot be read has
// neither, one whose names can be listed but whose entries cannot be examined has no bytes.
// A figure that was not got is shown as "?", never as 0.
struct DirectoryCount {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
    bool entries_known = true;
    bool bytes_known = true;
};

// What the search of `path` followed by "*.*" yields under the directory mask: the number of
// names and the sum of their sizes, as far as the directory could be read. `path` is the
// walk's own buffer, extended for the search and given back as it was.
DirectoryCount count_directory(std::string& path);

// The line of the directory `path` (ending in "\"): on the screen, paged, the page prompt's Esc
// throwing WalkAbandoned; or in the text report, which has no pages; or its entries in the
// export.
void report_directory(ReportState& state, const DirectoryCount& count, const std::string& path);

// Whether Esc was typed meanwhile; the text report and the export read no keys.
bool escape_typed(const ReportState& state);

// Writes the line of `path` (a directory path ending in "\") and then walks each plain
// subdirectory, in the order the search gives them; a directory that cannot be read is
// counted in `state` and not walked. `path` is one buffer for the whole walk: each level
// extends it by a name for its subdirectories and cuts it back, so that it is kept once
// however deep the tree. The levels are kept on the heap, not the stack, so that the depth
// is bounded by memory alone. Polls the keyboard once per entry; Esc there or at a page prompt
// throws WalkAbandoned. The current search record is the same on return as on entry.
void walk_directory(ReportState& state, std::string& path);

}  // namespace ferrule::sizewalk
