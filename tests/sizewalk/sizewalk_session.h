#pragma once
// sizewalk on a pseudo-terminal: its environment (drive letters, labels, the printer) and
// what a test reads back from the report screen.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_harness.h"

namespace ferrule::sizewalk::test {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Options for the program with `arguments` and `environment`. Drive, label, printer and
// reader settings of the caller's own environment are removed first, so only `environment`
// counts.
ferrule::test::HarnessOptions sizewalk_options(const std::vector<std::string>& arguments,
                                               const Environment& environment,
                                               const std::string& working_directory = "");

// A copy of the program that any user may run, for the cases run as another user: the
// build may lie below a home directory that only its owner can enter. Made on first use,
// removed when the test program ends.
const std::string& sizewalk_for_any_user();

// The same as sizewalk_options, but run through confined_start as a user that permissions
// hold for, standard output to the file `standard_output`; `program` (that copy of sizewalk
// unless given) ends with status 77 when that user cannot be had here.
ferrule::test::HarnessOptions unprivileged_options(const std::vector<std::string>& arguments,
                                                   const Environment& environment,
                                                   const std::string& working_directory,
                                                   const std::string& standard_output,
                                                   const std::string& program = "");

// The 20 rows of the report window (screen columns 4 to 76, rows 3 to 22) as code page 437
// text, blanks at their right end cut off.
std::vector<std::string> window_rows(const ferrule::test::TerminalScreen& screen);

// Waits until the status line shows the exit prompt, or the page prompt.
bool wait_for_exit_prompt(ferrule::test::PtyHarness& h);
bool wait_for_page_prompt(ferrule::test::PtyHarness& h);

// The whole of `file`, as bytes; "" when it cannot be read.
std::string read_all(const std::string& file);

// Text a program wrote on the terminal, with the terminal's "\r\n" line ends as "\n".
std::string with_newlines(std::string text);

// Presses a key at the exit prompt and expects an end with `status` and the terminal as it
// was.
void expect_clean_exit(ferrule::test::PtyHarness& h, const std::string& context, int status = 0);

}  // namespace ferrule::sizewalk::test
