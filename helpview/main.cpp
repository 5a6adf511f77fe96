/*
 * Starts the help viewer as a terminal program. main puts the name, the version and the usage text
 * into a ProgramInfo and passes it to run_program, together with the arguments and a callable that
 * holds the program's work; what run_program returns is the exit status. The callable makes a new
 * HelpState and gives it to run_help_viewer. The usage text is plain data, so a change of keys,
 * options or exit statuses elsewhere must be repeated in it by hand.
 */
#include <string_view>

#include "helpview/help_viewer.h"
#include "platform/terminal/program.h"
#include "platform/version.h"

namespace {

// Laid out as help2man reads it, as sizewalk's is: an option's text at column 20, "Exit
// status:" before "Environment:", which holds the rest of the page.
constexpr std::string_view kUsage =
    "Usage: helpview [OPTION]\n"
    "Show the help pages of the Ferrule shell's function keys on an 80 x 25 screen.\n"
    "\n"
    "F1 to F9 show the page of each key: General, Run, Dos, View, Find, Profile,\n"
    "Dupes, Move and Del. Esc shows the Applets page; the next key ends the program\n"
    "and clears the screen. Other keys are ignored; Ctrl+C ends at the next key.\n"
    "\n"
    "  -h, --help, /?    show this text and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    normal end\n"
    "  1    no terminal that can show the screen, or a run-time error\n"
    "  2    a wrong option\n"
    "  130  Ctrl+C\n"
    "\n"
    "Environment:\n"
    "  COMSPEC                 the interpreter that clears the screen at exit, run\n"
    "                          with -c \"clear -x\"\n"
    "  SHELL                   the interpreter when COMSPEC is unset (/bin/sh when\n"
    "                          neither is)\n"
    "  ESCDELAY                milliseconds that tell a lone Esc from a key sequence\n"
    "  TERM                    the terminal type; the screen needs one that can\n"
    "                          place the cursor\n"
    "  LC_ALL, LC_CTYPE, LANG  the locale: in UTF-8 the PC's characters as they are,\n"
    "                          otherwise line-drawing characters or ASCII\n"
    "  NO_COLOR                set and not empty: the monochrome screen\n"
    "  FERRULE_PALETTE         vga: the VGA's exact colours; terminal: the\n"
    "                          terminal's own sixteen (unless set: as COLORTERM and\n"
    "                          the terminal type tell)\n"
    "  COLORTERM               truecolor or 24bit: the terminal shows any colour\n";

}  // namespace

int main(int argc, char** argv) {
    const ferrule::terminal::ProgramInfo info{"helpview", FERRULE_VERSION, kUsage};
    // With deferred, the console only records a Ctrl+C and ends the program at its next text
    // output or the next key it takes. The usage text promises this, so it would have to change
    // along with the mode.
    return ferrule::terminal::run_program(argc, argv, info, ferrule::BreakMode::deferred, [] {
        ferrule::helpview::HelpState state;
        ferrule::helpview::run_help_viewer(state);
    });
}
