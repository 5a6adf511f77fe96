#pragma once
// The command interpreter, run for the program as DOS runs a command line.

#include <string_view>

#include "platform/runtime_error.h"

namespace ferrule::dos {

// Runs `command` through the command interpreter and waits for it; the terminal is handed
// back to the user meanwhile. Run-time error 5 when no interpreter can be started.
void run_command(std::string_view command, const Place& at = Place::current());

}  // namespace ferrule::dos
