#pragma once
// The host's own paths of the directories the walk visits, for the forms that name them as
// the host does: the tab-separated lines, the export and the messages on standard error.

#include <optional>
#include <string>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// The host directory the walk starts from (state.host_root), once the report root is known:
// the directory a host path named, else the one the DOS root names; "" when it names none.
void choose_host_root(ReportState& state);

// The host names that lead from the root down to the directory `path` (below the root),
// joined by "/": the export's when the report is made from one, else the search's; nullopt
// when the search does not know them.
std::optional<std::string> names_below_root(const ReportState& state, const std::string& path);

// The host path of the walked directory `path` (a DOS directory ending in "\"), as the host
// spells it; for the directory the current search record was just read for.
std::string host_path_of(const ReportState& state, const std::string& path);

}  // namespace ferrule::sizewalk
