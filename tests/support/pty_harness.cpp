/*
 * Drives a program on a pseudo-terminal and mirrors its output onto an emulated screen that tests
 * can query. Output is read in take_in(), which feeds the screen, collects standard error, notices
 * the program's end and writes back the terminal's own replies. Waits, pauses and sends are loops
 * around it, so output keeps flowing while the test waits or types. Nothing runs in the
 * background, so the screen moves on only during such calls.
 */
#include "tests/support/pty_harness.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/support/terminal_modes.h"

namespace ferrule::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After the program has ended, its last output counts as complete after this much quiet.
constexpr milliseconds kDrainQuiet{100};
// How often a wait looks again at conditions that no output announces (CPU time, state).
constexpr milliseconds kLookAgain{20};

// Replaces the value in place when the name is already listed, so names stay unique and the last
// value set wins.
void set_variable(std::vector<std::pair<std::string, std::string>>& list, const std::string& name,
                  const std::string& value) {
    for (auto& [n, v] : list)
        if (n == name) {
            v = value;
            return;
        }
    list.emplace_back(name, value);
}

ProcessOptions process_options(const HarnessOptions& o) {
    ProcessOptions p;
    p.program = o.program;
    p.arguments = o.arguments;
    p.rows = o.rows;
    p.columns = o.columns;
    p.working_directory = o.working_directory;
    p.stdin_from_null = o.stdin_from_null;
    p.capture_stderr = o.capture_stderr;
    // The caller's own terminal must not show through: ncurses prefers LINES and COLUMNS to
    // the pty's size, and COLORTERM would switch colour depth.
    p.remove_environment = {"LINES", "COLUMNS", "COLORTERM"};
    p.remove_environment.insert(p.remove_environment.end(), o.remove_environment.begin(),
                                o.remove_environment.end());
    const std::vector<std::pair<std::string, std::string>> defaults{
        {"TERM", o.term}, {"ESCDELAY", std::to_string(o.esc_delay_ms)}, {"LC_ALL", "C.UTF-8"}};
    // A default is left out when the caller removes its name, so removing TERM starts the program
    // without it. The caller's settings follow and override: an ESCDELAY of 100 there replaces the
    // 25 put in here.
    for (const auto& [name, value] : defaults)
        if (std::find(o.remove_environment.begin(), o.remove_environment.end(), name) ==
            o.remove_environment.end())
            set_variable(p.set_environment, name, value);
    for (const auto& [name, value] : o.set_environment)
        set_variable(p.set_environment, name, value);
    return p;
}

// Reads all that `fd` has now into `out`; true when anything came.
bool read_available(int fd, std::string& out) {
    bool got = false;
    char buffer[4096];
    // Ends only when a read gives nothing, so the descriptor must be non-blocking or a quiet
    // program would hang the test.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return got;  // EAGAIN, or EIO/EOF once nobody holds the other end
    }
}

}  // namespace

// The screen's callback keeps `this`, so the harness must stay at one address for its whole life.
PtyHarness::PtyHarness(const HarnessOptions& options)
    : options_(options),
      process_(process_options(options)),
      screen_(
          options.rows, options.columns, [this](std::string_view bytes) { answer(bytes); },
          options.alternate_screen) {}

// Only queues the reply; take_in() writes the queue after it has fed the screen.
void PtyHarness::answer(std::string_view bytes) {
    pending_answers_.append(bytes);
}

void PtyHarness::take_in(milliseconds wait) {
    pollfd fds[3]{};
    fds[0].fd = process_.terminal_fd();
    fds[1].fd = process_.report_fd();
    fds[2].fd = process_.stderr_fd();
    for (pollfd& one : fds) one.events = POLLIN;
    const nfds_t count = process_.stderr_fd() >= 0 ? 3 : 2;
    if (::poll(fds, count, static_cast<int>(wait.count())) < 0 && errno != EINTR)
        throw std::runtime_error("poll failed");

    std::string chunk;
    if (read_available(process_.terminal_fd(), chunk)) {
        output_ += chunk;
        screen_.feed(chunk);
    }
    if (process_.stderr_fd() >= 0) read_available(process_.stderr_fd(), error_output_);
    // The end is looked for before replies are written, so none goes to a program known to have
    // ended.
    process_.check_exit();
    while (!pending_answers_.empty() && !exit_status()) {
        const std::size_t n = process_.write_some(pending_answers_);
        if (n == 0) break;  // the program is not reading; try again at the next pump
        pending_answers_.erase(0, n);
    }
}

void PtyHarness::pump(milliseconds wait) {
    take_in(wait);
}

bool PtyHarness::wait_until(const std::function<bool()>& condition, milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        take_in(milliseconds{0});
        if (condition()) return true;
        const auto now = Clock::now();
        if (now >= end) return false;
        // The nap is capped by the time left: with 7 ms to go it lasts at most 7 ms, not 20. The
        // condition is tested before the deadline, so even a zero deadline tests it once.
        take_in(std::min(kLookAgain, std::chrono::duration_cast<milliseconds>(end - now)));
    }
}

bool PtyHarness::wait_for_text(int row, std::string_view text, milliseconds deadline) {
    return wait_until(
        [&] {
            return row <= screen_.rows() && screen_.row_text(row).find(text) != std::string::npos;
        },
        deadline);
}

bool PtyHarness::wait_for_text_anywhere(std::string_view text, milliseconds deadline) {
    return wait_until(
        [&] {
            for (int row = 1; row <= screen_.rows(); ++row)
                if (screen_.row_text(row).find(text) != std::string::npos) return true;
            return false;
        },
        deadline);
}

bool PtyHarness::wait_for_exit(milliseconds deadline) {
    if (!wait_until([&] { return exit_status().has_value(); }, deadline)) return false;
    // The kernel hands the last output on to the master side a moment after the write.
    if (!drained_) {
        // Goes on until a round adds nothing: totals of 900, 940 and 940 bytes end it after the
        // second round. drained_ spares later calls the repeat.
        std::size_t seen;
        do {
            seen = output_.size() + error_output_.size();
            take_in(kDrainQuiet);
        } while (output_.size() + error_output_.size() != seen);
        drained_ = true;
    }
    return true;
}

void PtyHarness::send(std::string_view bytes) {
    if (lone_esc_at_) {
        // With esc_delay_ms at 25, the next bytes wait until 4 * 25 + 20 = 120 ms after the Esc;
        // if 50 ms have already gone by, the pause is 70.
        const auto ready = *lone_esc_at_ + milliseconds{4 * options_.esc_delay_ms + 20};
        const auto now = Clock::now();
        if (now < ready) pause(std::chrono::duration_cast<milliseconds>(ready - now));
        lone_esc_at_.reset();
    }
    const auto give_up = Clock::now() + kPatience;
    while (!bytes.empty()) {
        const std::size_t n = process_.write_some(bytes);
        bytes.remove_prefix(n);
        if (n > 0) continue;
        // The limit is checked only when a write took nothing, so bytes that keep going in never
        // trip it.
        if (Clock::now() >= give_up)
            throw std::runtime_error("the program does not take its input");
        take_in(milliseconds{10});  // it may be blocked writing output we have not read
    }
    take_in(milliseconds{0});
}

void PtyHarness::press(std::string_view key) {
    const std::string bytes = key_bytes(key, options_.keys, screen_.application_cursor_keys());
    send(bytes);
    // Noted after sending, since send() waits out an earlier Esc and clears the mark.
    if (bytes == "\x1b") lone_esc_at_ = Clock::now();
}

void PtyHarness::type(std::string_view text) {
    send(text);
}

void PtyHarness::pause(milliseconds duration) {
    const auto end = Clock::now() + duration;
    // take_in() can return as soon as output arrives, so it is called again until the time is used
    // up.
    for (auto now = Clock::now(); now < end; now = Clock::now())
        take_in(std::chrono::duration_cast<milliseconds>(end - now));
}

void PtyHarness::resize(int rows, int columns) {
    take_in(milliseconds{0});  // output painted for the old size lands on the old size
    // The screen changes size first, so what the program repaints on SIGWINCH meets the new size.
    screen_.resize(rows, columns);
    process_.resize(rows, columns);
}

std::string PtyHarness::modes_changed() const {
    return modes_difference(process_.original_modes(), process_.current_modes());
}

}  // namespace ferrule::test
