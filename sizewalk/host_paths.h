#pragma once
// The host's own paths of the directories the walk visits, for the forms that name them as
// the host does: the tab-separated lines, the export and the messages on standard error.

#include <string>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// The host directory the walk starts from (state.host_root), once the report root is known:
// the directory a host path named, else the one the DOS root names; "" when it names none.
void choose_host_root(ReportState& state);

// The host path of the walked directory `path` (a DOS directory ending in "\"), as the host
// spells it; for the directory the current search record was just read for.
std::string host_path_of(const ReportState& state, const std::string& path);

}  // namespace ferrule::sizewalk
