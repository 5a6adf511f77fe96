#pragma once
// The walk exported in ncdu's JSON format (as ncdu 1.18 writes it with -o), to browse with
// ncdu -f or gdu -f: each directory an array of its own information and its entries, every
// entry with the sizes the walk counts it with (a directory with its own, as ncdu counts it)
// and the disk usage the host gives, so that both read the totals ncdu's own export gives.
// Written as the walk goes, so that it holds no more than the directories being walked.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_output.h"
#include "platform/unique_fd.h"
#include "sizewalk/report_state.h"
#include "sizewalk/tree_walk.h"

namespace ferrule::sizewalk {

struct NcduExport {
    // Writes to `fd`, which stays open as long as the export when `owned`.
    explicit NcduExport(UniqueFd owned, int fd) : file(std::move(owned)), out(fd) {}

    UniqueFd file;
    TextOutput out;
    std::string text;       // reused for each directory
    std::size_t depth = 0;  // directories entered and not yet left
    // The levels entered in a directory written without its entries, itself counted: the walk
    // goes below a directory it could list but not search, the export does not.
    std::size_t levels_unwritten = 0;
};

// Opens the export `path` ("-" is standard output) and writes its header, for the program
// `version`. A file that cannot be written ends the program with status 1 and the reason.
std::unique_ptr<NcduExport> start_export(const std::string& path, const std::string& version);

// Counts the directory `path` (ending in "\") as count_directory does, with the same search,
// and writes its information and every entry as the search examines it, but the
// subdirectories that the walk enters next: a directory of millions of files is written
// without being held. `path` is given back as it was.
DirectoryCount export_counted_directory(NcduExport& ncdu, const ReportState& state,
                                        std::string& path);

// The end of the directory entered last.
void export_left_directory(NcduExport& ncdu);

// The end of the export; a failed write ends the program as above.
void finish_export(NcduExport& ncdu);

}  // namespace ferrule::sizewalk
