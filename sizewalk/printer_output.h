#pragma once
// The report's one printer operation, on LPT1.

#include <string_view>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// Sends `text` and CR LF to printer 0, character by character, keeping the printer's column
// in state.printer_column: a text that would run past column 80 but fits in 80 columns starts
// on a new line, and a full line of 80 gets a line end of its own. Returns once every
// character has been taken; the first one refused stops the program with run-time error 27
// (out of paper), 57 (I/O error) or 24 (time-out), and nothing more is sent.
void print_line(ReportState& state, std::string_view text);

}  // namespace ferrule::sizewalk
