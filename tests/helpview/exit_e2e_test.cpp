// How the help viewer ends: Esc with its Applets page, an interpreter that cannot start, an
// interpreter that is signalled or stops, Ctrl+C, and the options that never touch the
// terminal.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helpview/expected_screen.h"
#include "tests/support/key_names.h"
#include "tests/support/plain_run.h"
#include "tests/support/pty_harness.h"
#include "tests/support/temp_tree.h"
#include "tests/support/terminfo_entries.h"

namespace ferrule::helpview::test {
namespace {

using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

// Ctrl+C must leave this line on the screen, while a normal end through the interpreter must clear
// it.
constexpr const char* kBefore = "written before the viewer started";

// The viewer started from a shell that has written a line first, so that whether the
// screen is cleared at the end shows.
HarnessOptions viewer_after_a_line() {
    HarnessOptions options;
    options.program = "/bin/sh";
    // exec replaces the shell with the viewer in the same process, so the signals the harness
    // sends and the exit status it reads are the viewer's own.
    options.arguments = {"-c",
                         std::string("printf '") + kBefore + "\\r\\n'; exec " + HELPVIEW_PATH};
    return options;
}

// A failed ASSERT here returns from this function only; the calling test carries on with its next
// step.
void wait_for_start(PtyHarness& h) {
    ASSERT_TRUE(h.wait_for_text(5, "General:")) << h.screen().glyph_picture();
}

// Changes to the environment that decide which interpreter the viewer finds.
struct Interpreter {
    const char* name;
    std::vector<std::string> remove;
    std::vector<std::pair<std::string, std::string>> set;
};

TEST(HelpviewExit, EscShowsAppletsThenTheNextKeyClearsTheScreenAndEnds) {
    const Interpreter cases[] = {
        {"COMSPEC", {}, {{"COMSPEC", "/bin/sh"}}},
        {"SHELL without COMSPEC", {"COMSPEC"}, {{"SHELL", "/bin/sh"}}},
        {"neither: /bin/sh", {"COMSPEC", "SHELL"}, {}},
    };
    for (const Interpreter& interpreter : cases) {
        HarnessOptions options = viewer_after_a_line();
        options.remove_environment = interpreter.remove;
        options.set_environment = interpreter.set;
        PtyHarness h(options);
        wait_for_start(h);
        // Leaves the start-up page first, so the Applets page has to replace another page than the
        // one it is compared over.
        h.press("F3");
        ASSERT_TRUE(h.wait_for_text(5, "Dos:")) << interpreter.name;

        h.press("Esc");
        const ExpectedScreen applets = with_page(start_up_screen(), applets_page());
        // Compares the whole screen until it matches, since the title alone could appear before
        // the rest of the page is painted.
        const bool shown = h.wait_until(
            [&] { return differences(h.screen(), applets, Rendering::colour).empty(); });
        ASSERT_TRUE(shown) << interpreter.name << "\n"
                           << differences(h.screen(), applets, Rendering::colour);
        // It waits: a page key now only ends the program.
        EXPECT_FALSE(h.wait_for_exit(std::chrono::milliseconds{300})) << interpreter.name;
        // Marks the output so far. The checks below search only what comes later, because
        // "General:" was already painted at the start.
        const std::size_t waiting = h.output().size();
        h.press("F1");
        ASSERT_TRUE(h.wait_for_exit()) << interpreter.name;

        EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << interpreter.name;
        EXPECT_EQ(h.output().find("General:", waiting), std::string::npos) << interpreter.name;
        EXPECT_EQ(h.modes_changed(), "") << interpreter.name;
        EXPECT_FALSE(h.screen().alternate_screen()) << interpreter.name;
        EXPECT_TRUE(h.screen().cursor_visible()) << interpreter.name;
        // The line written before the viewer started must be gone too, which shows that the
        // interpreter's clear worked on the normal screen.
        EXPECT_EQ(h.screen().glyph_picture().find_first_not_of(" \n"), std::string::npos)
            << interpreter.name << ": the screen is cleared\n"
            << h.screen().glyph_picture();
        // ESC [3J is the sequence that erases the scrollback.
        EXPECT_EQ(h.output().find("\x1b[3J", waiting), std::string::npos)
            << interpreter.name << ": the scrollback was cleared too";
    }
}

TEST(HelpviewExit, ACharacterCodePage437LacksEndsTheAppletsPage) {
    // These characters have no code of their own to give the program, yet typing one must still
    // count as the key the page waits for.
    for (const auto& [name, typed] : ferrule::test::kUntranslatableCharacters) {
        PtyHarness h(viewer_after_a_line());
        wait_for_start(h);
        h.press("Esc");
        ASSERT_TRUE(h.wait_for_text(5, "Applets:")) << name << "\n" << h.screen().glyph_picture();
        h.type(typed);
        ASSERT_TRUE(h.wait_for_exit()) << name << ": the Applets page still waits";
        EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << name;
        EXPECT_EQ(h.screen().first_painted_cell(), "") << name << "\n"
                                                       << h.screen().glyph_picture();
        EXPECT_EQ(h.modes_changed(), "") << name;
    }
}

// Where the terminal has no alternate screen (terminfo names none, or the terminal ignores
// the switch as GNU screen does with altscreen off), the Applets page must not be painted
// back after CLS: the screen is clear when the viewer has ended.
// Unlike sizewalk, the viewer has nothing to show as plain text: it refuses in one line.
TEST(HelpviewExit, ATerminalThatCannotPlaceTheCursorIsRefused) {
    // A null term stands for a TERM that is removed, not one that is empty.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "helpview: TERM is not set\n"},
        {"dumb", "helpview: terminal type \"dumb\" cannot place the cursor\n"},
    };
    for (const auto& [term, why] : cases) {
        const std::string name = term ? term : "TERM unset";
        HarnessOptions options;
        // Started directly and not through the shell, because the shell's line would spoil the
        // check that the terminal received nothing.
        options.program = HELPVIEW_PATH;
        if (term)
            options.term = term;
        else
            options.remove_environment.push_back("TERM");
        options.capture_stderr = true;
        PtyHarness h(options);
        ASSERT_TRUE(h.wait_for_exit()) << name;
        EXPECT_EQ(*h.exit_status(), (ExitStatus{1, 0})) << name;
        EXPECT_EQ(h.error_output(), why) << name;
        EXPECT_EQ(h.output(), "") << name << ": nothing on the terminal";
        EXPECT_EQ(h.modes_changed(), "") << name;
    }
}

TEST(HelpviewExit, WithoutAnAlternateScreenTheScreenIsClearAtTheEnd) {
    // Declared outside the loop, so the entries last as long as every viewer that looks them up
    // through its environment.
    const ferrule::test::TerminfoEntries entries(ferrule::test::kNoAlternateScreenEntry);
    for (const ferrule::test::NoAlternateScreen& c : ferrule::test::kNoAlternateScreenTerminals) {
        HarnessOptions options = viewer_after_a_line();
        options.term = c.term;
        options.set_environment = {entries.environment(), {"COMSPEC", "/bin/sh"}};
        // Covers both ways to lack the screen: either the harness terminal ignores the switch, or
        // it would obey but the terminfo entry does not offer it.
        options.alternate_screen = !c.terminal_ignores_the_switch;
        PtyHarness h(options);
        wait_for_start(h);
        h.press("Esc");
        ASSERT_TRUE(h.wait_for_text(5, "Applets:")) << c.name << "\n" << h.screen().glyph_picture();
        // Taken once the page is up, so a second "Applets:" after this point means that the page
        // was painted back.
        const std::size_t waiting = h.output().size();
        h.press("x");
        ASSERT_TRUE(h.wait_for_exit()) << c.name;

        EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << c.name;
        EXPECT_EQ(h.output().find("Applets:", waiting), std::string::npos)
            << c.name << ": the page was painted back";
        EXPECT_EQ(h.screen().first_painted_cell(), "") << c.name << "\n"
                                                       << h.screen().glyph_picture();
        EXPECT_TRUE(h.screen().pen_is_default()) << c.name;
        EXPECT_TRUE(h.screen().cursor_visible()) << c.name;
        EXPECT_EQ(h.modes_changed(), "") << c.name;
        // The cursor must be home, counted from 1, where the terminal would obey the switch; for
        // the terminals that ignore it the position is left open.
        if (!c.terminal_ignores_the_switch) {
            EXPECT_EQ(h.screen().cursor_row(), 1) << c.name;
            EXPECT_EQ(h.screen().cursor_column(), 1) << c.name;
        }
    }
}

struct NoInterpreterCase {
    const char* name;
    const char* variable;  // COMSPEC, or SHELL with COMSPEC unset
    std::string interpreter;
    std::string shown;  // as the line on standard error names it
};

// The interpreter is named in the cause with its control characters as "?", so that one that
// would set the terminal's title (OSC) or clear its screen (C1 CSI) cannot.
TEST(HelpviewExit, NoInterpreterIsRunTimeError5) {
    const NoInterpreterCase cases[] = {
        {"plain", "COMSPEC", "/nonexistent", "/nonexistent"},
        {"an OSC title", "COMSPEC", "/nonexistent\x1b]0;owned\x07", "/nonexistent?]0;owned?"},
        {"a C1 CSI", "COMSPEC",
         "/non\xc2\x9b"
         "2Jexistent",
         "/non?2Jexistent"},
        {"an OSC title in SHELL", "SHELL", "/nonexistent\x1b]2;x\x07", "/nonexistent?]2;x?"},
    };
    for (const NoInterpreterCase& c : cases) {
        HarnessOptions options = viewer_after_a_line();
        options.set_environment = {{c.variable, c.interpreter}};
        if (std::string(c.variable) != "COMSPEC") options.remove_environment = {"COMSPEC"};
        options.capture_stderr = true;
        PtyHarness h(options);
        wait_for_start(h);
        h.press("Esc");
        ASSERT_TRUE(h.wait_for_text(5, "Applets:")) << c.name << "\n" << h.screen().glyph_picture();
        h.press("x");
        ASSERT_TRUE(h.wait_for_exit()) << c.name << "\n" << h.screen().glyph_picture();

        EXPECT_NE(h.exit_status()->code, 0) << c.name;
        EXPECT_EQ(h.exit_status()->signal, 0) << c.name;
        EXPECT_NE(h.error_output().find("Error 5 at pgm-ctr:"), std::string::npos)
            << c.name << "\n"
            << h.error_output();
        EXPECT_NE(h.error_output().find("\nhelpview: cannot start the command interpreter " +
                                        c.shown + ": No such file or directory\n"),
                  std::string::npos)
            << c.name << "\n"
            << h.error_output();
        EXPECT_EQ(h.modes_changed(), "") << c.name;
        EXPECT_FALSE(h.screen().alternate_screen()) << c.name;
    }
}

struct RefusedTermCase {
    std::string term;
    std::string why;  // the line that says why the viewer does not start
};

// A terminal type that is not known is named in the one line that says so, on standard error
// or on the terminal, with its control characters as "?".
TEST(HelpviewExit, AnUnknownTerminalTypeIsNamedWithoutItsControls) {
    const RefusedTermCase cases[] = {
        {"no-such-terminal", "helpview: unknown terminal type \"no-such-terminal\"\n"},
        {"x\x1b]0;owned\x07y", "helpview: unknown terminal type \"x?]0;owned?y\"\n"},
        {"x\xc2\x9b"
         "2Jy",
         "helpview: unknown terminal type \"x?2Jy\"\n"},
    };
    for (const RefusedTermCase& c : cases)
        for (const bool on_the_terminal : {false, true}) {
            HarnessOptions options;
            options.program = HELPVIEW_PATH;
            options.term = c.term;
            options.capture_stderr = !on_the_terminal;
            PtyHarness h(options);
            ASSERT_TRUE(h.wait_for_exit()) << c.why;
            EXPECT_EQ(*h.exit_status(), (ExitStatus{1, 0})) << c.why;
            std::string shown = h.output();
            for (auto at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n"))
                shown.replace(at, 2, "\n");
            EXPECT_EQ(shown, on_the_terminal ? c.why : "") << c.why;
            EXPECT_EQ(h.error_output(), on_the_terminal ? "" : c.why) << c.why;
            EXPECT_EQ(h.modes_changed(), "") << c.why;
        }
}

// The state letter of process `pid` in /proc (R, S, T, ...), or 0.
char state_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The name in parentheses may itself hold blanks and parentheses, so the last ')' is the one
    // to count from. In "42 (sh) T 1" it is at index 6 and the state is at index 8. A process that
    // is gone gives an empty line and so 0.
    const auto name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? 0 : line[name_end + 2];
}

// The viewer whose interpreter (COMSPEC) is `script`, a shell script that finds its files
// beside it; it is run by the key after the Applets page. The interpreter's process is killed
// at the end if it is still there.
class ViewerInterpreter : public ::testing::Test {
  protected:
    // Returns once the interpreter has written its process number, so a test may signal it or look
    // at its state right away. A failed ASSERT leaves start() but not the test.
    void start(const std::string& script) {
        // Files from an earlier start in the same test must go: an old "pid" would end the wait
        // below too soon, and an old "ended" would pass for the new one. A further marker file
        // used across several starts belongs in this list.
        for (const char* name : {"interpreter", "pid", "ended", "done"})
            std::filesystem::remove(tree.path(name));
        // The common head sets $dir for the script that follows and records $$, the process number
        // of the shell running it.
        tree.add_file("interpreter",
                      "#!/bin/sh\ndir=$(dirname \"$0\")\necho $$ > \"$dir/pid\"\n" + script, 0755);
        HarnessOptions options = viewer_after_a_line();
        options.set_environment = {{"COMSPEC", tree.path("interpreter")}};
        h.emplace(options);
        wait_for_start(*h);
        h->press("Esc");
        ASSERT_TRUE(h->wait_for_text(5, "Applets:")) << h->screen().glyph_picture();
        h->press("x");
        ASSERT_TRUE(h->wait_until([&] { return interpreter_pid() > 0; }))
            << "the interpreter did not start";
    }
    void TearDown() override {
        // The test for a positive number matters, because kill with 0 would signal the test's own
        // process group. SIGKILL also ends an interpreter that is stopped.
        if (interpreter_pid() > 0) ::kill(interpreter_pid(), SIGKILL);
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(tree.path(name)); }
    // Gives 0 while the file is missing or still empty, so callers can poll it.
    pid_t interpreter_pid() const {
        std::ifstream in(tree.path("pid"));
        pid_t pid = 0;
        in >> pid;
        return pid;
    }

    // Declared before h, so the viewer's harness is destroyed first and the directory with its
    // script afterwards.
    ferrule::test::TempTree tree;
    std::optional<PtyHarness> h;
};

// A request to end the viewer is the interpreter's too: it gets it, and the viewer ends by it
// only once the interpreter is gone, so that none is left behind to fight the shell for the
// terminal.
TEST_F(ViewerInterpreter, ASignalToEndIsPassedOnAndTheViewerEndsAfterTheInterpreter) {
    for (const int signal_number : {SIGTERM, SIGHUP}) {
        const std::string name = strsignal(signal_number);
        // The 0.3 s before "ended" is written exposes a viewer that does not wait. The shell runs
        // a trap only after its current command ends, so the loop sleeps in short steps. Exit code
        // 3 must not become the viewer's status.
        start(
            "trap 'sleep 0.3; echo > \"$dir/ended\"; exit 3' TERM HUP\n"
            "while :; do sleep 0.05; done\n");
        h->signal(signal_number);
        ASSERT_TRUE(h->wait_for_exit()) << name << ": the viewer did not end";
        EXPECT_TRUE(exists("ended")) << name << ": the viewer ended before its interpreter";
        // The viewer must end by the signal itself, so that its parent sees a death by signal and
        // not an ordinary exit code.
        EXPECT_EQ(*h->exit_status(), (ExitStatus{0, signal_number})) << name;
        EXPECT_EQ(h->modes_changed(), "") << name;
        EXPECT_FALSE(h->screen().alternate_screen()) << name;
        // Called by hand between the rounds, because the next start() removes the "pid" file by
        // which a leftover interpreter is found.
        TearDown();
    }
}

// An interpreter that stops itself stops the viewer, as a shell's job stops whole; continued,
// the viewer continues it and ends when it does.
TEST_F(ViewerInterpreter, AnInterpreterThatStopsStopsTheViewerAndResumesWithIt) {
    // SIGSTOP cannot be caught or ignored, so the line after it runs only when something continues
    // the script.
    start("kill -STOP $$\necho > \"$dir/resumed\"\n");
    ASSERT_TRUE(h->wait_until([&] { return h->stopped(); })) << "the viewer waits on, running";
    EXPECT_FALSE(exists("resumed"));
    // Sent through the harness to the viewer, which has to pass it on for "resumed" to appear.
    h->signal(SIGCONT);
    ASSERT_TRUE(h->wait_for_exit()) << "the viewer did not end after it was continued";
    EXPECT_TRUE(exists("resumed")) << "the interpreter was not continued";
    EXPECT_EQ(*h->exit_status(), (ExitStatus{0, 0}));
    EXPECT_EQ(h->modes_changed(), "");
    EXPECT_FALSE(h->screen().alternate_screen());
}

// Ctrl+Z while the interpreter runs stops the whole job; the shell's continue (to the job's
// process group) resumes both, and the viewer does not stop again on the stop it saw.
TEST_F(ViewerInterpreter, CtrlZStopsTheWholeJobAndContinuingTheJobResumesIt) {
    // The script runs until the test makes "done", so it cannot finish by itself while the stop
    // and the continue are being checked.
    start("while [ ! -e \"$dir/done\" ]; do sleep 0.05; done\n");
    h->press("Ctrl+z");
    // Waits for both processes, since one may stop a little before the other.
    ASSERT_TRUE(h->wait_until([&] { return h->stopped() && state_of(interpreter_pid()) == 'T'; }))
        << "the job did not stop";
    ::kill(-h->process().pid(), SIGCONT);
    // Leaves time for a mistaken second stop to happen, which an immediate check could miss.
    h->pause(std::chrono::milliseconds{300});
    EXPECT_FALSE(h->stopped()) << "the viewer stopped again";
    EXPECT_NE(state_of(interpreter_pid()), 'T');
    tree.add_file("done");
    ASSERT_TRUE(h->wait_for_exit()) << "the viewer did not end with its interpreter";
    EXPECT_EQ(*h->exit_status(), (ExitStatus{0, 0}));
    EXPECT_EQ(h->modes_changed(), "");
}

struct BreakCase {
    const char* name;
    std::vector<std::string> before;  // keys before Ctrl+C
    std::vector<std::string> after;   // keys after it; the first one ends the program
};

TEST(HelpviewExit, CtrlCEndsAtTheNextKeyWithoutItsPageOrTheAppletsPage) {
    // The last case sends nothing after Ctrl+C: while the Applets page waits for a key, the break
    // itself counts as that key and ends the program.
    const BreakCase cases[] = {
        {"Ctrl+C then F2", {}, {"F2"}},
        {"F3, Ctrl+C, then Esc", {"F3"}, {"Esc"}},
        {"Ctrl+C then a letter", {}, {"x"}},
        {"Esc, then Ctrl+C while the Applets page waits", {"Esc"}, {}},
    };
    for (const BreakCase& c : cases) {
        PtyHarness h(viewer_after_a_line());
        wait_for_start(h);
        for (const std::string& key : c.before) h.press(key);
        if (!c.before.empty()) {
            // The cases press either Esc or F3 last, so two titles are enough. A case with another
            // page key needs its title added here.
            const std::string title = c.before.back() == "Esc" ? "Applets:" : "Dos:";
            ASSERT_TRUE(h.wait_for_text(5, title)) << c.name << "\n" << h.screen().glyph_picture();
        }
        // Taken after the awaited page has appeared, so the Applets page that Esc brought up in
        // the last case is not mistaken for one painted after the break.
        const std::size_t before_break = h.output().size();
        h.press("Ctrl+c");
        if (!c.after.empty()) {
            // The break waits for the next key.
            EXPECT_FALSE(h.wait_for_exit(std::chrono::milliseconds{300})) << c.name;
            for (const std::string& key : c.after) h.press(key);
        }
        ASSERT_TRUE(h.wait_for_exit()) << c.name << "\n" << h.screen().glyph_picture();

        // 130 is 128 plus 2, the number of SIGINT, as shells report it. It is given here as an
        // exit code, so the signal field stays 0.
        EXPECT_EQ(*h.exit_status(), (ExitStatus{130, 0})) << c.name;
        const std::string after = h.output().substr(before_break);
        EXPECT_EQ(after.find("Run:"), std::string::npos) << c.name << ": no F2 page";
        EXPECT_EQ(after.find("Applets:"), std::string::npos) << c.name << ": no Applets page";
        EXPECT_EQ(h.modes_changed(), "") << c.name;
        EXPECT_FALSE(h.screen().alternate_screen()) << c.name;
        EXPECT_TRUE(h.screen().cursor_visible()) << c.name;
        // The interpreter's CLS must not run after a break, so the line from before the viewer is
        // still in the first row.
        EXPECT_NE(h.screen().row_text(1).find(kBefore), std::string::npos)
            << c.name << ": the screen is not cleared\n"
            << h.screen().glyph_picture();
    }
}

struct OptionCase {
    std::string argument;
    std::string expected;  // a part of standard output
};

// As GNU programs give them: the version with copyright, licence and warranty; the help with
// every option and every exit status.
const std::string kVersionText = std::string("helpview (Ferrule for Linux) ") + HELPVIEW_VERSION +
                                 "\r\nCopyright (C) 2026 Ferrule for Linux developers\r\n"
                                 "License MIT: <https://opensource.org/license/mit>.\r\n"
                                 "This is free software: you are free to change and redistribute "
                                 "it.\r\nThere is NO WARRANTY, to the extent permitted by law.\r\n";

TEST(HelpviewOptions, PrintAndEndWithoutTouchingTheTerminal) {
    // Each row looks for one part of the text, so --help appears once for every part that must be
    // present.
    const OptionCase cases[] = {
        {"--help", "Esc"},
        {"-h", "\r\n  -h, --help, /? "},
        {"--help", "\r\n  -V, --version "},
        {"--help", "Exit status:\r\n  0 "},
        {"--help", "\r\n  1 "},
        {"--help", "\r\n  2 "},
        {"--help", "\r\n  130 "},
        {"/?", "F1 to F9"},
        {"--version", kVersionText},
        {"-V", kVersionText},
    };
    for (const OptionCase& c : cases) {
        HarnessOptions options;
        options.program = HELPVIEW_PATH;
        options.arguments = {c.argument};
        PtyHarness h(options);
        ASSERT_TRUE(h.wait_for_exit()) << c.argument;
        EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << c.argument;
        EXPECT_NE(h.output().find(c.expected), std::string::npos) << c.argument << "\n"
                                                                  << h.output();
        // A single ESC byte would mean that the terminal was being set up or painted.
        EXPECT_EQ(h.output().find('\x1b'), std::string::npos) << c.argument << ": no escapes";
        EXPECT_EQ(h.modes_changed(), "") << c.argument;
    }
}

TEST(HelpviewOptions, FailWhenTheirOutputCannotBeWritten) {
    const ferrule::test::TempTree tree;
    const std::string file = tree.path("out");
    for (const char* argument : {"--help", "-h", "/?", "--version", "-V"}) {
        // /dev/full opens normally and refuses the data, so the failure may surface only when
        // buffered output is flushed. The viewer must notice it even then.
        const auto full = ferrule::test::run_plainly(HELPVIEW_PATH, {argument}, "/dev/full");
        EXPECT_EQ(full.status, (ExitStatus{1, 0})) << argument;
        EXPECT_NE(full.error_output.find("helpview: write error: "), std::string::npos)
            << argument << ": " << full.error_output;

        // The same call into an ordinary file must succeed, which shows that the error above comes
        // from the failed write and not from the absence of a terminal.
        const auto written = ferrule::test::run_plainly(HELPVIEW_PATH, {argument}, file);
        EXPECT_EQ(written.status, (ExitStatus{0, 0})) << argument << ": " << written.error_output;
        EXPECT_EQ(written.error_output, "") << argument;
    }
}

TEST(HelpviewOptions, AnUnknownOptionIsAUsageErrorThatTouchesNoTerminal) {
    const std::pair<const char*, std::string> cases[] = {
        {"--bogus", "unrecognized option '--bogus'"},
        {"--helpme", "unrecognized option '--helpme'"},
        {"--version=2", "unrecognized option '--version=2'"},
        {"-x", "invalid option -- 'x'"},
        {"-", "invalid option -- '-'"},
        // A name from a pattern the shell matched against a directory cannot steer the terminal.
        {"--\x1b]0;owned\x07", "unrecognized option '--?]0;owned?'"},
        {"-\x1b", "invalid option -- '?'"},
    };
    for (const auto& [argument, reason] : cases) {
        HarnessOptions options;
        options.program = HELPVIEW_PATH;
        options.arguments = {argument};
        options.capture_stderr = true;
        PtyHarness h(options);
        ASSERT_TRUE(h.wait_for_exit()) << argument;
        EXPECT_EQ(*h.exit_status(), (ExitStatus{2, 0})) << argument;
        EXPECT_EQ(h.error_output(), "helpview: " + reason +
                                        "\nUsage: helpview [OPTION]\n"
                                        "Try 'helpview --help' for more information.\n");
        EXPECT_EQ(h.output(), "") << argument;
        EXPECT_EQ(h.modes_changed(), "") << argument;
    }
}

}  // namespace
}  // namespace ferrule::helpview::test
