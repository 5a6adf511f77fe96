#pragma once
// The report's main sequence: on the screen, from the user's screen saved to the user's
// screen restored, or as text on standard output.

#include <string_view>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// Reports what the command tail `tail` names (`host_tail`: the same as the host spelt it), on
// the whole screen as text window, and puts the user's screen back after the closing key. A
// refused drive, path or printer then ends the program with status 1 and a line that says
// what to set. A printer failure stops the program with a run-time error instead, the report
// screen left standing.
void run_report(ReportState& state, std::string_view tail, std::string_view host_tail);

// The same report as text on standard output, with no screen, no pages and no keys. A
// refusal ends the program with status 1, its message and what to set on standard error.
void run_text_report(ReportState& state, std::string_view tail, std::string_view host_tail);

}  // namespace ferrule::sizewalk
