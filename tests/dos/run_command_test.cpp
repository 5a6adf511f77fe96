/*
 * Checks that run_command hands a command line to the interpreter named by COMSPEC and gives up
 * the terminal meanwhile. The fixture installs a script as that interpreter; it writes its
 * arguments to a file beside itself, which called() reads back. Each test sets COMSPEC first and
 * then calls run_command inside run_on_backend, whose return value and report show how the program
 * ended.
 */
#include "platform/dos/run_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/console.h"
#include "tests/support/memory_backend.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace ferrule::dos {
namespace {

using test::MemoryBackend;

// Runs run_command with COMSPEC naming a script that records how it was called.
class RunCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.add_file("interpreter", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/called\"\n",
                      0700);
    }
    // Gives an empty string if the script has not run. The script joins its arguments with blanks,
    // so the result does not show where one argument ends and the next begins.
    std::string called() {
        std::ifstream in(dir_.path("called"));
        std::string line;
        std::getline(in, line);
        return line;
    }
    test::TempTree dir_;
    // Must stay below dir_, because members are initialized in order of declaration and this one
    // calls dir_.path().
    const std::string script_ = dir_.path("interpreter");
};

TEST_F(RunCommand, RunsTheInterpreterWithTheTerminalHandedBack) {
    const test::ScopedEnv interpreter("COMSPEC", script_);
    MemoryBackend display;
    bool released_during = false;
    const int status = run_on_backend(display, BreakMode::deferred, [&] {
        run_command("echo hello");
        // Read inside the body, before run_on_backend finishes, so the one release counted comes
        // from run_command and not from the end of the program.
        released_during = display.releases() == 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(called(), "-c echo hello");
    EXPECT_TRUE(released_during);
    EXPECT_FALSE(display.released()) << "the terminal is taken back afterwards";
}

TEST_F(RunCommand, ClsIsTheHostsClearKeepingTheScrollback) {
    const test::ScopedEnv interpreter("COMSPEC", script_);
    MemoryBackend display;
    run_on_backend(display, BreakMode::deferred, [] { run_command("CLS"); });
    EXPECT_EQ(called(), "-c clear -x");
}

TEST_F(RunCommand, NoInterpreterIsError5) {
    const test::ScopedEnv interpreter("COMSPEC", dir_.path("missing"));
    MemoryBackend display;
    std::string report;
    const int status = run_on_backend(
        display, BreakMode::deferred, [] { run_command("CLS"); }, &report);
    EXPECT_EQ(status, kRuntimeErrorStatus);
    // rfind with position 0 matches only at the start, so nothing may be reported before the
    // error.
    EXPECT_EQ(report.rfind("Error 5 at pgm-ctr: ", 0), 0u) << report;
}

}  // namespace
}  // namespace ferrule::dos
