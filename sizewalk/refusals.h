#pragma once
// What the report says when it refuses a drive, a path or the printer: the message of the
// report window, and the line for standard error that says what to set.

#include <string>
#include <string_view>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// Exit status after a refusal.
inline constexpr int kRefusedStatus = 1;

// The report window's message for state.refusal (code page 437), such as "Invalid drive
// specification"; "" for none.
std::string refusal_message(const ReportState& state);

// One line (no line end) that says what to set, starting with the program's name, e.g.
// "sizewalk: drive Q: is not set up; set FERRULE_DRIVE_Q to a directory"; "" for none.
std::string refusal_hint(const ReportState& state);

// The line (no line end) that refuses an operand that names nothing, starting with the
// program's name: "sizewalk: Documnets: no such directory or drive"; after "--", where only a
// directory is looked for, "no such directory".
std::string unknown_operand_line(std::string_view word, bool after_end);

}  // namespace ferrule::sizewalk
