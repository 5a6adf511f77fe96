/*
 * Takes the terminal over for full-screen use and gives it back. The constructor reads the
 * terminal type and its current modes and builds the switching strings, changing nothing yet.
 * Entering runs a fixed series of steps, each pushing its undo on a stack; leaving pops that
 * stack, so the last change is undone first. The stack also serves as the state: the session
 * counts as entered while it holds anything.
 */
#include "platform/terminal/terminal_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/control_free_text.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminfo_entry.h"
#include "platform/write_fully.h"

namespace ferrule::terminal {

namespace {

// xterm's metaSendsEscape, saved and switched on, so that Alt+key comes as ESC and the key
// rather than as an 8-bit character; put back as it was at the end.
constexpr std::string_view kAltSendsEscape = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kAltModeBack = "\x1b[?1036r";

// Raw input, as the BIOS keyboard gives it: Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+Q are keys, and
// nothing is echoed or translated.
termios raw_modes(const termios& original) {
    termios raw = original;
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
    // With ICRNL off, Enter arrives as byte 13 and stays distinct from Ctrl+J, byte 10.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
    raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    // A read returns as soon as one byte is there and otherwise blocks, so a result of 0 is not
    // just a lack of keys; the backend's read_input() takes it as the terminal having gone.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

std::string term_from_environment() {
    const char* term = std::getenv("TERM");
    return term ? term : "";
}

}  // namespace

std::string cursor_refusal() {
    const std::string term = term_from_environment();
    if (term.empty()) return "TERM is not set";
    if (!TerminfoEntry::open(term))
        return "unknown terminal type \"" + without_controls(term) + "\"";
    if (!load_terminal_caps(term))
        return "terminal type \"" + without_controls(term) + "\" cannot place the cursor";
    return "";
}

TerminalSession::TerminalSession(int input_fd, int output_fd)
    : input_fd_(input_fd), output_fd_(output_fd), term_(term_from_environment()) {
    if (const std::string refusal = cursor_refusal(); !refusal.empty())
        throw TerminalRefused{refusal};
    // Loaded again because cursor_refusal() checks with default colour settings, not the user's.
    auto caps = load_terminal_caps(term_, colour_settings_from_environment());
    if (!caps)
        throw TerminalRefused{"terminal type \"" + without_controls(term_) +
                              "\" cannot place the cursor"};
    caps_ = std::move(*caps);
    if (::tcgetattr(input_fd_, &original_) != 0)
        throw TerminalRefused{"cannot read the terminal's modes"};
    raw_ = raw_modes(original_);
    modes_on_ = std::string(kAltSendsEscape) + caps_.keypad_on;
    modes_off_ = caps_.leave_line_drawing + caps_.reset_attributes + caps_.show_cursor +
                 caps_.keypad_off + std::string(kAltModeBack);
    // Built now because a signal handler cannot safely allocate. It leaves the alternate screen
    // itself, as curses cannot be called from a handler.
    emergency_reset_ = modes_off_ + caps_.clear_all + caps_.leave_alternate_screen;
}

void TerminalSession::step(const std::function<void()>& change, std::function<void()> undo) {
    // The undo is recorded only after the change succeeds; a change that throws must clean up
    // after itself.
    change();
    undo_.push_back(std::move(undo));
}

void TerminalSession::enter() {
    if (entered()) return;
    ending_ = false;
    try {
        // Armed first and disarmed last, so that a signal at any point restores the modes.
        step([this] { arm_emergency_restore(input_fd_, output_fd_, original_, emergency_reset_); },
             [] { disarm_emergency_restore(); });
        step([this] { stderr_.hold(); }, [this] { stderr_.show(); });
        step(
            [this] {
                if (!screen_.enter(term_, stdout, stdin))
                    throw TerminalRefused{"cannot start terminal type \"" +
                                          without_controls(term_) + "\""};
            },
            [this] {
                if (ending_)
                    screen_.leave_at_top();
                else
                    screen_.leave();
            });
        // TCSADRAIN lets output already written go out under the old modes and keeps unread typed
        // keys.
        step([this] { ::tcsetattr(input_fd_, TCSADRAIN, &raw_); },
             [this] { ::tcsetattr(input_fd_, TCSADRAIN, &original_); });
        step([this] { write(modes_on_); },
             [this] { write(ending_ ? modes_off_ + caps_.clear_all : modes_off_); });
    } catch (...) {
        // If curses refuses, for example, only the two earlier steps are undone: standard error is
        // shown, then the emergency restore is disarmed.
        leave();
        throw;
    }
}

void TerminalSession::leave() noexcept {
    while (!undo_.empty()) {
        // Taken off the stack before it runs, so no undo can run twice.
        const auto undo = std::move(undo_.back());
        undo_.pop_back();
        undo();
    }
}

void TerminalSession::end() noexcept {
    ending_ = true;
    leave();
}

void TerminalSession::restate() {
    if (!entered()) return;
    ::tcsetattr(input_fd_, TCSADRAIN, &raw_);
    // The undo stack stays as it is, since these settings are already covered by the undos from
    // enter().
    write(caps_.enter_alternate_screen + modes_on_);
}

TerminalSize TerminalSession::size() const {
    winsize size{};
    // Some terminals report 0 rows or columns when they do not know their size; the default screen
    // size then stands in.
    if (::ioctl(output_fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return {};
    return {size.ws_row, size.ws_col};
}

void TerminalSession::write(std::string_view bytes) const {
    write_fully(output_fd_, bytes);
}

}  // namespace ferrule::terminal
