// Every signal that would end the program, sent while it waits at a page prompt: the terminal
// comes back as the user had it, and the program ends by that very signal, as a shell
// expects to see it.

#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"

namespace ferrule::sizewalk::test {
namespace {

using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

// What is left changed of the terminal: modes, alternate screen, cursor, pen, keypad mode.
std::string terminal_left(const PtyHarness& h) {
    std::string problems = h.modes_changed();
    if (h.screen().alternate_screen()) problems += "still on the alternate screen\n";
    if (!h.screen().cursor_visible()) problems += "cursor hidden\n";
    if (!h.screen().pen_is_default()) problems += "colours or attributes not reset\n";
    if (h.screen().application_cursor_keys()) problems += "keypad transmit mode left on\n";
    return problems;
}

std::string name_of(int signal_number) {
    return std::to_string(signal_number) + " (" + strsignal(signal_number) + ")";
}

class EndingSignals : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 1; i <= 30; ++i) make_file(tree.root(), "D" + std::to_string(i) + "/f", 1);
    }

    // sizewalk on drive W, without core files; a sanitizer's own report of a fault is left
    // out, so the fault shows as the signal.
    HarnessOptions at_a_page_prompt() const {
        HarnessOptions options = sizewalk_options(
            {}, {{"FERRULE_DRIVE_W", tree.root()},
                 {"FERRULE_LABEL_W", ""},
                 {"ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0"}});
        options.arguments = {"-c", "ulimit -c 0; exec \"$0\" W:", options.program};
        options.program = "/bin/sh";
        return options;
    }

    void expect_restored_and_ended_by_each(const std::vector<int>& signals) const {
        for (const int signal_number : signals) {
            const std::string context = "signal " + name_of(signal_number);
            PtyHarness h(at_a_page_prompt());
            ASSERT_TRUE(wait_for_page_prompt(h)) << context << "\n" << h.screen().glyph_picture();
            ASSERT_TRUE(h.screen().alternate_screen()) << context;
            h.signal(signal_number);
            ASSERT_TRUE(h.wait_for_exit()) << context << "\n" << h.screen().glyph_picture();
            EXPECT_EQ(*h.exit_status(), (ExitStatus{0, signal_number}))
                << context << " gave " << describe(*h.exit_status());
            EXPECT_EQ(terminal_left(h), "") << context;
        }
    }

    ferrule::test::TempTree tree;
};

TEST_F(EndingSignals, EachStandardOneRestoresTheTerminalAndEndsByItself) {
    expect_restored_and_ended_by_each({SIGHUP,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,
                                       SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM,
                                       SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                       SIGIO,   SIGPWR,    SIGSYS});
}

TEST_F(EndingSignals, EachRealTimeOneRestoresTheTerminalAndEndsByItself) {
    std::vector<int> signals;
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) signals.push_back(number);
    expect_restored_and_ended_by_each(signals);
}

}  // namespace
}  // namespace ferrule::sizewalk::test
