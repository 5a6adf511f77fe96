#pragma once
// A program run the way a script runs it, with no terminal at all: standard input from
// /dev/null, standard output into a file, standard error captured. For what a program does
// before it looks for a terminal.

#include <string>
#include <vector>

#include "tests/support/pty_process.h"

namespace ferrule::test {

struct PlainRun {
    ExitStatus status;
    std::string error_output;
};

// Runs `program` (a path) with `arguments` and waits for it; its standard output goes to
// `output_path`, opened for writing. Throws std::runtime_error when it cannot be started.
PlainRun run_plainly(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& output_path);

}  // namespace ferrule::test
