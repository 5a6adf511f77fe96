#pragma once
// The report's main sequence, from the user's screen saved to the user's screen restored.

#include <string_view>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// Reports the drive that the command tail `tail` names, on the whole screen as text window,
// and puts the user's screen back after the closing key. A printer failure stops the
// program with a run-time error instead, the report screen left standing.
void run_report(ReportState& state, std::string_view tail);

}  // namespace ferrule::sizewalk
