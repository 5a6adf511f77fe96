#pragma once
// The report made from an export (-f) in place of a walk: the same lines, in the same forms,
// as the walk of the tree it holds gives, in the order the export holds the directories.

#include <string>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// Where the report of state.imported starts: the drive whose directory holds the root's
// host path (C when none does, or the name is no absolute path) and the DOS form of that
// path, as a walk of the directory the root names would start from it.
void take_export_root(ReportState& state);

// Reports every directory line of state.imported, in its order, as the walk reports the
// directories it visits; "" when the export was read to its end, else why not (such as
// "cut short at byte 812", when the file changed since its first reading). Esc on the
// screen throws WalkAbandoned, as in the walk.
std::string report_exported_tree(ReportState& state);

}  // namespace ferrule::sizewalk
