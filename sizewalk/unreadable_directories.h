#pragma once
// The directories that could not be read whole, named on standard error at the end as du
// names them.

#include <string>

#include "sizewalk/report_state.h"
#include "sizewalk/tree_walk.h"

namespace ferrule::sizewalk {

// Counts `path` (just counted, by the current search, with a figure that could not be got) in
// state.unreadable_directories and, while fewer than state.named_unreadable are named, adds
// "sizewalk: cannot read directory 'HOSTPATH': CAUSE" to state.unreadable_lines.
void note_unreadable(ReportState& state, const std::string& path);

// The same for the directory `path` of a report made from an export, which marks it as not
// read and keeps no cause.
void note_unreadable_exported(ReportState& state, const std::string& path);

}  // namespace ferrule::sizewalk
