#pragma once
// Strings as JSON writes them, for the export.

#include <string>
#include <string_view>

namespace ferrule::sizewalk {

// Appends `bytes` as a JSON string, quotes included. The quote, the backslash and the control
// characters (DEL too) are escaped; every other byte is written as it is, also one that is
// not valid UTF-8, so that a host name reaches the reader whole, as ncdu writes names.
void append_json_string(std::string& out, std::string_view bytes);

}  // namespace ferrule::sizewalk
