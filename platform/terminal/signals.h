#pragma once
// Signals while a program has the terminal. Interrupt, resize, stop and continue are noted
// and wake a waiting key read through a pipe; the backend acts on them in its own time.
// Termination and crashes restore the terminal at once (async-signal-safe, from modes and
// bytes prepared beforehand) and then take their usual course, so the exit status is right.

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <csignal>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace ferrule::terminal {

enum class SignalEvent { interrupt, resize, stop, resume };

class SignalHandlers {
  public:
    // Installs the handlers, keeping a termination signal that is ignored (as under nohup)
    // ignored. Throws std::system_error when the wake-up pipe cannot be made.
    SignalHandlers();
    // Puts back the handlers that were there before.
    ~SignalHandlers();
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    // Readable once a signal has come in; drain() empties it.
    int wake_fd() const { return wake_read_.get(); }
    void drain() const;

    // True when some event is waiting to be taken.
    bool pending() const;
    // True when `event` came in since it was last taken; takes it.
    bool take(SignalEvent event);

    // Stops the process as SIGTSTP's default action does; returns once it is continued.
    void stop_process();
    // While another program has the terminal, a stop from the keyboard stops this process
    // with it, as the shell expects of a job.
    void stop_with_terminal(bool on);

  private:
    UniqueFd wake_read_, wake_write_;
    std::vector<int> fatal_installed_;
    std::unique_ptr<char[]> alternate_stack_;
    stack_t previous_stack_{};
};

// The emergency restore: armed while the program has the terminal. `modes` go back on
// `input_fd` and `reset` (at most 1 KB) goes to `output_fd`.
void arm_emergency_restore(int input_fd, int output_fd, const termios& modes,
                           std::string_view reset) noexcept;
void disarm_emergency_restore() noexcept;
// Standard error held in `held_fd` goes back to `original_fd` in an emergency; -1 for none.
void hold_stderr_for_emergency(int held_fd, int original_fd) noexcept;
// Writes to standard error what `held_fd` holds, from its start. Async-signal-safe.
void write_held_stderr(int held_fd) noexcept;

// While `child` has the terminal, a signal that would end this program (but a fault of its
// own) does not end it: it is passed on to the child when another process sent it, and the
// first one is kept for held_end_request(). 0: no child any more, such signals end the
// program again. Works once SignalHandlers are installed.
void hand_requests_to(pid_t child) noexcept;
// The first signal held since hand_requests_to(child), or 0.
int held_end_request() noexcept;
// Ends the process with signal `number` by its default action, the terminal restored first.
[[noreturn]] void end_by_signal(int number) noexcept;

// How often the process has been continued (SIGCONT) while SignalHandlers were installed.
unsigned continue_count() noexcept;
// Stops the process with stop signal `number` as its default action does; returns once the
// process is continued.
void stop_by_signal(int number) noexcept;

}  // namespace ferrule::terminal
