#include "platform/dos/run_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "tests/support/memory_backend.h"
#include "tests/support/scoped_env.h"

namespace ferrule {
namespace {

using test::MemoryBackend;

// Runs run_command with COMSPEC naming a script that records how it was called.
class RunCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("console_run_command_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        script_ = dir_ / "interpreter";
        std::ofstream(script_) << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/called\"\n";
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string called() {
        std::ifstream in(dir_ / "called");
        std::string line;
        std::getline(in, line);
        return line;
    }
    std::filesystem::path dir_, script_;
    test::ScopedEnv interpreter_{"COMSPEC", std::nullopt};
};

TEST_F(RunCommand, RunsTheInterpreterWithTheTerminalHandedBack) {
    setenv("COMSPEC", script_.c_str(), 1);
    MemoryBackend display;
    bool released_during = false;
    const int status = run_on_backend(display, BreakMode::deferred, [&] {
        run_command("echo hello");
        released_during = display.releases() == 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(called(), "-c echo hello");
    EXPECT_TRUE(released_during);
    EXPECT_FALSE(display.released()) << "the terminal is taken back afterwards";
}

TEST_F(RunCommand, ClsIsTheHostsClearKeepingTheScrollback) {
    setenv("COMSPEC", script_.c_str(), 1);
    MemoryBackend display;
    run_on_backend(display, BreakMode::deferred, [] { run_command("CLS"); });
    EXPECT_EQ(called(), "-c clear -x");
}

TEST_F(RunCommand, NoInterpreterIsError5) {
    setenv("COMSPEC", (dir_ / "missing").c_str(), 1);
    MemoryBackend display;
    std::string report;
    const int status = run_on_backend(
        display, BreakMode::deferred, [] { run_command("CLS"); }, &report);
    EXPECT_EQ(status, kRuntimeErrorStatus);
    EXPECT_EQ(report.rfind("Error 5 at pgm-ctr: ", 0), 0u) << report;
}

}  // namespace
}  // namespace ferrule
