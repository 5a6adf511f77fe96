#pragma once
// Terminal types of a test's own: terminfo source compiled with tic into a temporary
// directory, which the program under test is given as TERMINFO.

#include <string>
#include <string_view>
#include <utility>

#include "tests/support/temp_tree.h"

namespace ferrule::test {

// xterm-256color without an alternate screen (no smcup, no rmcup), as "xterm-noalt".
inline constexpr std::string_view kNoAlternateScreenEntry =
    "xterm-noalt|xterm-256color without an alternate screen,\n"
    "\tsmcup@, rmcup@, use=xterm-256color,\n";

// Terminals that cannot give the user's screen back: terminfo names no alternate screen, or
// the terminal ignores the switch (GNU screen with altscreen off). The second needs
// kNoAlternateScreenEntry compiled.
struct NoAlternateScreen {
    const char* name;
    const char* term;
    bool terminal_ignores_the_switch;
};
inline constexpr NoAlternateScreen kNoAlternateScreenTerminals[] = {
    {"TERM=linux", "linux", false},
    {"an entry without smcup and rmcup", "xterm-noalt", false},
    {"a terminal that ignores smcup and rmcup", "xterm-256color", true},
};

class TerminfoEntries {
  public:
    // Compiles `source`; std::runtime_error when tic fails.
    explicit TerminfoEntries(std::string_view source);

    // The variable that points a program at the entries.
    std::pair<std::string, std::string> environment() const { return {"TERMINFO", directory_}; }

  private:
    TempTree tree_;
    std::string directory_;
};

}  // namespace ferrule::test
