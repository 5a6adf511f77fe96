#pragma once
// The key sequences a terminal type's terminfo entry names, with the BIOS key of each.

#include <string>
#include <utility>
#include <vector>

#include "platform/backend.h"

namespace ferrule::terminal {

// For the key decoder; empty when terminfo has no entry for `term`.
std::vector<std::pair<std::string, BiosKey>> terminfo_keys(const std::string& term);

}  // namespace ferrule::terminal
