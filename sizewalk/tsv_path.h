#pragma once
// The path field of a tab-separated line: every host path written so that a script can get
// back to the very directory, whatever bytes its names hold.

#include <string>
#include <string_view>

namespace ferrule::sizewalk {

// Appends `host_path` with TAB as "\t", newline as "\n", backslash as "\\" and every other
// control byte (1 to 31, and 127) as "\x" and two lower-case hex digits; every other byte as
// it is, so a name in UTF-8, or in no encoding at all, reads as the host gives it.
void append_tsv_path(std::string& out, std::string_view host_path);

}  // namespace ferrule::sizewalk
