/*
 * Writes terminfo source into a temporary tree, runs tic on it as a child process and waits for it
 * to finish. The path of the compiled entries stays in directory_, which environment() hands out
 * as TERMINFO.
 */
#include "tests/support/terminfo_entries.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace ferrule::test {

TerminfoEntries::TerminfoEntries(std::string_view source) {
    tree_.add_file("entries.src", source);
    tree_.add_directory("terminfo");
    directory_ = tree_.path("terminfo");
    const std::string file = tree_.path("entries.src");
    char tic[] = "tic";
    char extended[] = "-x";
    char output[] = "-o";
    // posix_spawnp wants pointers to non-const char and a null pointer at the end.
    char* argv[] = {tic,
                    extended,
                    output,
                    const_cast<char*>(directory_.c_str()),
                    const_cast<char*>(file.c_str()),
                    nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "tic", nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot run tic");
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("tic cannot compile the test's terminfo entries");
}

}  // namespace ferrule::test
