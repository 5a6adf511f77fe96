#pragma once
// The terminal taken over for the full screen and handed back as it was found. Each change
// made on entering is recorded with its undo; leaving undoes them last first, so whatever
// was done is undone, however far entering got.

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/curses_screen.h"
#include "platform/terminal/stderr_hold.h"
#include "platform/terminal/terminal_caps.h"

namespace ferrule::terminal {

// Why the terminal cannot be used, for one line on standard error.
struct TerminalRefused {
    std::string reason;
};

// Why the terminal named by TERM cannot place its cursor: TERM unset, a type terminfo does
// not know, or one without cursor addressing (such as "dumb"); "" when it can.
std::string cursor_refusal();

struct TerminalSize {
    int rows = kScreenRows;
    int columns = kScreenColumns;
};

class TerminalSession {
  public:
    // Reads the description of the terminal type named by TERM and the terminal's modes on
    // `input_fd`; touches nothing. Throws TerminalRefused when TERM is unset or unknown, or
    // the terminal cannot place its cursor.
    TerminalSession(int input_fd, int output_fd);
    ~TerminalSession() { end(); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Takes the terminal: standard error held back, alternate screen, raw input, Alt keys
    // sent as ESC prefixes, keypad keys in transmit mode; and arms the emergency restore.
    // Throws TerminalRefused when curses cannot start (nothing is left changed then).
    void enter();
    // Gives it back as it was found, for a while (another program runs, or a stop).
    void leave() noexcept;
    // Gives it back for good. The screen is cleared in the terminal's own colours first, so
    // that where the alternate screen is missing or ignored the user finds it as `clear -x`
    // leaves it, cursor at the top left, instead of the program's last screen.
    void end() noexcept;
    bool entered() const { return !undo_.empty(); }
    // After the process was stopped and continued behind the session's back, the shell may
    // have changed the modes and the screen: sets them again.
    void restate();

    const std::string& term() const { return term_; }
    const TerminalCaps& caps() const { return caps_; }
    // The byte the user's modes erase with (VERASE).
    std::uint8_t erase_byte() const { return static_cast<std::uint8_t>(original_.c_cc[VERASE]); }
    TerminalSize size() const;
    void resized(const TerminalSize& size) { screen_.resize(size.rows, size.columns); }

    int input_fd() const { return input_fd_; }
    // Writes all of `bytes` to the terminal; gives up quietly when the terminal is gone.
    void write(std::string_view bytes) const;

  private:
    void step(const std::function<void()>& change, std::function<void()> undo);

    int input_fd_, output_fd_;
    std::string term_;
    TerminalCaps caps_;
    termios original_{};
    termios raw_{};
    std::string modes_on_, modes_off_, emergency_reset_;
    StderrHold stderr_;
    CursesScreen screen_;
    std::vector<std::function<void()>> undo_;
    bool ending_ = false;
};

}  // namespace ferrule::terminal
