#pragma once
// What the report asks before it starts: can the drive be read, is the printer ready.

#include <string>

#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

// Sets state.drive_number from the first character of `drive_text` (A is 1; anything that
// sorts before A is 0, the current drive) and state.bytes_per_sector for that drive, 0 when
// it cannot be read. `drive_text` must not be empty.
void query_drive(ReportState& state, const std::string& drive_text);

// True only for the status "not busy and selected" with no other bit set.
bool printer_ready();

}  // namespace ferrule::sizewalk
