#pragma once
// How a program starts on the real terminal.

#include <functional>
#include <string_view>

#include "platform/command_options.h"
#include "platform/console.h"

namespace ferrule::terminal {

struct ProgramInfo {
    std::string_view name;     // e.g. "helpview"
    std::string_view version;  // e.g. "1.0.0"
    std::string_view usage;    // the text of --help, ending in a newline
    // The most descriptors the program's own procedures hold open at once, beyond the
    // standard streams and the terminal's.
    int open_files = 0;
};

// Exit status after a wrong option or a command line that cannot be followed.
inline constexpr int kUsageStatus = 2;

// What is asked besides running: --help and --version (and "/?") print to standard output
// and end without touching the terminal (with a failure status when that output cannot be
// written); a usage error gives its reason, the usage line and a pointer to --help on
// standard error, and kUsageStatus.
// Standard input and output must be a terminal: otherwise one line on standard error and a
// failure status. So do too few open files allowed for the program and its terminal, checked
// before the terminal is touched. Else `body` runs with a console on the terminal, which is
// restored however the body ends; a run-time error's report then goes to standard error.
// Gives the exit status.
int run_program(const CommandLine& line, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body);

// The same for a program with no options of its own.
int run_program(int argc, char** argv, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body);

// How a program that also works without a terminal is to run.
enum class Output {
    screen_if_terminal,  // the screen when standard output is a terminal that can show it
    text,                // text in any case, as when standard output is no terminal
};

// As above, for a program that also works without a terminal: with standard output not a
// terminal, with `output` text, or on a terminal that cannot place its cursor (then with one
// line on standard error saying why), `text_body` runs in place of `body`, with no console,
// the terminal untouched and standard input not needed. A ProgramEnd's report then goes to
// standard error; SIGINT ends the program with status 130.
int run_program(const CommandLine& line, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body, const std::function<void()>& text_body,
                Output output);

}  // namespace ferrule::terminal
