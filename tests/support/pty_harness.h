#pragma once
// End-to-end harness: a built program runs on a pseudo-terminal, its output is shown on a
// libvterm terminal of the same size, and the test types keys by name and reads the screen
// back cell by cell.
//
//     PtyHarness h({.program = HELPVIEW_PATH, .term = "xterm-256color"});
//     ASSERT_TRUE(h.wait_for_text(1, "Help")) << h.screen().glyph_picture();
//     h.press("F2");                       // xterm's bytes; see `keys` for other families
//     ASSERT_TRUE(h.wait_until([&] { return h.screen().cell(3, 1).dos_foreground() == 14; }));
//     h.press("Esc");                      // the next key waits out ESCDELAY by itself
//     ASSERT_TRUE(h.wait_for_exit());
//     EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0}));
//     EXPECT_EQ(h.modes_changed(), "");    // termios as before the start
//     EXPECT_FALSE(h.screen().alternate_screen());
//
// Keys typed before the program has set up its terminal meet the cooked line discipline
// (echoed, or flushed by the switch to raw mode): wait for the program's first screen first.
// Waits return false at their deadline; print screen().glyph_picture() in the failure.
// The child starts with LINES, COLUMNS and COLORTERM removed, LC_ALL=C.UTF-8, and ESCDELAY
// set; ProcessOptions' lists apply after that.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/key_names.h"
#include "tests/support/pty_process.h"
#include "tests/support/terminal_screen.h"

namespace ferrule::test {

// How long a wait goes on before it gives up: generous, since it only matters on failure.
inline constexpr std::chrono::milliseconds kPatience{5000};

struct HarnessOptions {
    std::string program{};
    std::vector<std::string> arguments{};
    int rows = 25;
    int columns = 80;
    std::string term = "xterm-256color";
    KeyFamily keys = KeyFamily::xterm;
    int esc_delay_ms = 25;  // the child's ESCDELAY
    std::vector<std::string> remove_environment{};
    std::vector<std::pair<std::string, std::string>> set_environment{};
    std::string working_directory{};
    bool stdin_from_null = false;
    bool capture_stderr = false;
    bool alternate_screen = true;  // false: the terminal ignores smcup/rmcup (GNU screen's
                                   // altscreen off)
};

class PtyHarness {
  public:
    // Starts the program; throws std::runtime_error when it cannot.
    explicit PtyHarness(const HarnessOptions& options);

    const TerminalScreen& screen() const { return screen_; }
    PtyProcess& process() { return process_; }

    // --- Output ---
    // Takes in what the program has written, waiting up to `wait` for the first of it.
    void pump(std::chrono::milliseconds wait = std::chrono::milliseconds{0});
    // Pumps until `condition` holds (true) or the deadline passes (false).
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = kPatience);
    // Row `row` of the screen contains `text` (UTF-8).
    bool wait_for_text(int row, std::string_view text,
                       std::chrono::milliseconds deadline = kPatience);
    // Some row contains `text`.
    bool wait_for_text_anywhere(std::string_view text,
                                std::chrono::milliseconds deadline = kPatience);
    // Waits for the program to end, then takes in the last of its output.
    bool wait_for_exit(std::chrono::milliseconds deadline = kPatience);
    const std::optional<ExitStatus>& exit_status() const { return process_.exit_status(); }
    // Every byte the program wrote to the terminal, and to standard error when captured.
    const std::string& output() const { return output_; }
    const std::string& error_output() const { return error_output_; }

    // --- Input ---
    // Sends one key by name (key_names.h) in the family's encoding, cursor keys following
    // the program's keypad mode. A lone Esc is followed by a pause beyond ESCDELAY before
    // anything more is sent, so it is not read as the start of a sequence.
    void press(std::string_view key);
    // Sends text as typed (UTF-8).
    void type(std::string_view text);
    // Sends exact bytes, pumping output meanwhile.
    void send(std::string_view bytes);
    // Pumps output for `duration` (for pacing input; never to wait for a result).
    void pause(std::chrono::milliseconds duration);

    // --- Process ---
    void signal(int signal_number) { process_.send_signal(signal_number); }
    // The terminal's new size, as on a window resize: the program gets SIGWINCH.
    void resize(int rows, int columns);
    bool stopped() const { return process_.stopped(); }
    double cpu_seconds() const { return process_.cpu_seconds(); }
    // "" when the terminal's modes equal those from before the start, else what differs.
    std::string modes_changed() const;

  private:
    // Waits up to `wait` for any of the program's descriptors; takes in what came.
    void take_in(std::chrono::milliseconds wait);
    void answer(std::string_view bytes);

    HarnessOptions options_;
    PtyProcess process_;
    TerminalScreen screen_;
    std::string output_;
    std::string error_output_;
    std::string pending_answers_;  // the terminal's replies, sent at the next pump
    std::optional<std::chrono::steady_clock::time_point> lone_esc_at_;
    bool drained_ = false;
};

}  // namespace ferrule::test
