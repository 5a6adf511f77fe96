#pragma once
// The export a report is made from (-f), and its first reading: each directory's line needs
// the figures of all its entries, which come only after the whole trees of its
// subdirectories, so the export is read once for the figures of every line and then again,
// in export_report.h, for the lines themselves.

#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "sizewalk/tree_walk.h"

namespace ferrule::sizewalk {

struct ImportedExport {
    std::string path;                    // as given; "-" is standard input
    std::vector<std::string> excluded;   // the patterns of --exclude and -X
    UniqueFd file;                       // the export, when it is not standard input
    UniqueFd copy;                       // what was read of a pipe, to read it again
    int fd = -1;                         // where the second reading reads
    std::string root_name;               // the root directory's name in the export
    std::vector<DirectoryCount> counts;  // the figures of each line, in the order of the lines
};

// Opens `in.path`, reads it whole and sets the figures of every line, and makes it ready to be
// read again; "", or the line for standard error that says why the report cannot be made,
// such as "sizewalk: walk.json: cut short at byte 812".
std::string read_export_figures(ImportedExport& in);

// The line for standard error of `fault`, a fault of the reading of `in`.
std::string export_fault_line(const ImportedExport& in, const std::string& fault);

}  // namespace ferrule::sizewalk
