#pragma once
// A program started on a pseudo-terminal of its own, the way a shell starts a job: a small
// keeper process leads a new session whose controlling terminal is the pty, and the program
// runs in its own process group, the terminal's foreground group. So the kernel sends it
// SIGWINCH on a resize and SIGINT/SIGTSTP from the line discipline, and SIGTSTP stops it
// as it would under a shell (a session leader's group would be orphaned, where SIGTSTP
// does nothing).

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace ferrule::test {

struct ProcessOptions {
    std::string program;                   // a path; no search of PATH
    std::vector<std::string> arguments{};  // after argv[0], which is `program`
    int rows = 25;
    int columns = 80;
    // The caller's environment without `remove_environment`, then `set_environment`.
    std::vector<std::string> remove_environment{};
    std::vector<std::pair<std::string, std::string>> set_environment{};
    std::string working_directory{};  // "" keeps the caller's
    bool stdin_from_null = false;     // standard input is /dev/null instead of the terminal
    bool capture_stderr = false;      // standard error goes to a pipe instead of the terminal
};

// How the program ended: its exit code, or the signal that killed it.
struct ExitStatus {
    int code = 0;
    int signal = 0;
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// "exit 3" or "signal 15 (Terminated)".
std::string describe(const ExitStatus& status);

class PtyProcess {
  public:
    // Throws std::runtime_error when the pty cannot be made or the program cannot be started.
    explicit PtyProcess(const ProcessOptions& options);
    // Kills the program's process group if it still runs, and reaps the keeper.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Non-blocking: the program's output, its standard error when captured (else -1), and
    // the keeper's reports (readable when the program has ended).
    int terminal_fd() const { return master_.get(); }
    int stderr_fd() const { return stderr_.get(); }
    int report_fd() const { return reports_.get(); }

    // Takes in the keeper's reports; true once the program has ended.
    bool check_exit();
    const std::optional<ExitStatus>& exit_status() const { return exit_; }

    // Writes what it can of `bytes` to the terminal's input without waiting; gives the count.
    std::size_t write_some(std::string_view bytes);

    void send_signal(int signal_number) const;
    // Sets the terminal's size; the kernel sends SIGWINCH to the foreground group.
    void resize(int rows, int columns) const;

    // Stopped by a job-control signal (state T in /proc).
    bool stopped() const;
    // User plus system CPU time used so far, in seconds; 0 once the program has ended.
    double cpu_seconds() const;

    // The terminal's modes before the program started, and now.
    const termios& original_modes() const { return original_modes_; }
    termios current_modes() const;

  private:
    UniqueFd master_;
    UniqueFd slave_;  // held open so output stays readable and modes stay readable after exit
    UniqueFd reports_;
    UniqueFd stderr_;
    pid_t keeper_ = -1;
    pid_t pid_ = -1;
    termios original_modes_{};
    std::optional<ExitStatus> exit_;
};

}  // namespace ferrule::test
