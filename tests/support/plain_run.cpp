/*
 * Starts a program with posix_spawn, its standard input, output and error redirected, and later
 * collects its exit status, error text and peak memory. The constructor builds the pipes,
 * environment and argument arrays, and the parent keeps just the reading ends. Callers may then
 * read or close the output pipe and send signals, before wait() drains standard error and reaps
 * the child. The field pid_ ties these together: positive while there is a child to reap, -1 once
 * wait() has done so, which leaves the destructor nothing to kill.
 */
#include "tests/support/plain_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace ferrule::test {

namespace {

// The caller's environment with `set` put in, as "NAME=value" strings.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& set) {
    // Inherited entries whose name is in `set` are dropped first, so the program doesn't see two
    // values for one name: with {"TERM", "dumb"} set, an inherited "TERM=xterm" goes and
    // "TERM=dumb" is appended.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text = *variable;
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [set_name, value] : set) replaced = replaced || name == set_name;
        if (!replaced) variables.emplace_back(text);
    }
    for (const auto& [name, value] : set) variables.push_back(name + "=" + value);
    return variables;
}

// The null-terminated array that exec expects. It borrows the strings' storage, so `words` must
// outlive it and stay unchanged.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

PlainProcess::PlainProcess(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::string& output_path,
    const std::vector<std::pair<std::string, std::string>>& set_environment) {
    int error_ends[2];
    if (::pipe2(error_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    error_.reset(error_ends[0]);
    // Local on purpose: the parent's writing ends close when the constructor returns. If one
    // stayed open here, reads from the pipe would never reach their end.
    UniqueFd error_write(error_ends[1]);
    UniqueFd output_write;
    if (output_path.empty()) {
        int output_ends[2];
        if (::pipe2(output_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        output_.reset(output_ends[0]);
        output_write.reset(output_ends[1]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output_write)
        posix_spawn_file_actions_adddup2(&actions, output_write.get(), STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The copy made by dup2 lacks close-on-exec, so it survives into the program while the
    // original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, error_write.get(), STDERR_FILENO);

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables = environment_with(set_environment);
    const std::vector<char*> argv = pointers_to(words);
    const std::vector<char*> envp = pointers_to(variables);
    // The test runner's dispositions and mask must not leak into the program: an ignored
    // SIGPIPE would turn a reader that goes away into a write error.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
    }
}

PlainProcess::~PlainProcess() {
    // kill() takes -1 as every process the caller may signal, so a reaped child must not get that
    // far.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool PlainProcess::some_output() {
    char buffer[4096];
    return !read_output(buffer).empty();
}

// The view points into `buffer`. A read error gives an empty view too, just like the end of
// output.
std::string_view PlainProcess::read_output(std::span<char> buffer) {
    for (;;) {
        const ssize_t got = ::read(output_.get(), buffer.data(), buffer.size());
        if (got >= 0) return {buffer.data(), static_cast<std::size_t>(got)};
        if (errno != EINTR) return {};
    }
}

void PlainProcess::send_signal(int signal_number) const {
    ::kill(pid_, signal_number);
}

// Standard error is drained before the reaping, since a program blocked on a full pipe would never
// exit. Output sent to a pipe is not read here.
PlainRun PlainProcess::wait() {
    PlainRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(error_.get(), buffer, sizeof buffer);
        if (got > 0) {
            run.error_output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, not a figure over all children.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    run.peak_kilobytes = usage.ru_maxrss;
    // Exit code 3 gives {3, 0}; death by SIGTERM gives {0, 15}.
    if (WIFEXITED(status)) run.status.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.status.signal = WTERMSIG(status);
    return run;
}

PlainRun run_plainly(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& output_path) {
    return PlainProcess(program, arguments, output_path).wait();
}

}  // namespace ferrule::test
