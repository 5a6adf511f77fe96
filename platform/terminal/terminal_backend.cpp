#include "platform/terminal/terminal_backend.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>

#include "platform/runtime_error.h"
#include "platform/terminal/child_wait.h"
#include "platform/terminal/terminfo_keys.h"
#include "platform/text_output.h"

namespace ferrule::terminal {

namespace {

// Between waits for a key the terminal is brought up to date at most this often: a program
// that changes the screen in a tight loop (a walk writes a line per directory) then neither
// floods the terminal nor spends its time painting, and a long walk still shows its progress.
// A wait for a key always paints first.
constexpr std::int64_t kRefreshMs = 50;

// How long a lone Esc waits for the rest of a sequence unless ESCDELAY says otherwise, and the
// longest wait ESCDELAY may ask for: a larger value (even one past the range of an int) would
// only make Esc seem dead.
constexpr int kDefaultEscDelayMs = 25;
constexpr int kLongestEscDelayMs = 5000;

// Raw input gives Ctrl+C and Ctrl+Z as characters; they act as the PC's Ctrl+Break and as
// the shell's suspend.
constexpr std::uint8_t kInterruptCharacter = 3;
constexpr std::uint8_t kSuspendCharacter = 26;

// Exit status when the terminal goes away under the program, as if by SIGHUP.
constexpr int kHangupStatus = 128 + SIGHUP;

// The backend's one clock: output timing, the Esc delay and key waits.
std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int esc_delay_ms() {
    const char* text = std::getenv("ESCDELAY");
    if (!text) return kDefaultEscDelayMs;
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error == std::errc::result_out_of_range && stop == end && *text != '-')
        return kLongestEscDelayMs;
    if (error != std::errc() || stop != end || value < 0) return kDefaultEscDelayMs;
    return std::min(value, kLongestEscDelayMs);
}

}  // namespace

TerminalBackend::TerminalBackend()
    : session_(STDIN_FILENO, STDOUT_FILENO),
      decoder_(esc_delay_ms(), terminfo_keys(session_.term())),
      writer_(session_.caps(), utf8_locale()) {
    decoder_.set_erase_byte(session_.erase_byte());
    session_.enter();
    take_size();
}

TerminalBackend::~TerminalBackend() {
    session_.end();
}

bool TerminalBackend::shows(const Frame& frame) const {
    return have_frame_ && frame == frame_;
}

void TerminalBackend::present(const Frame& frame) {
    if (repaint_owed_) {
        if (shows(frame)) return;
        repaint_owed_ = false;
    }
    frame_ = frame;
    have_frame_ = true;
    pending_ = true;
    handle_signals();
    flush_if_due();
}

std::optional<BiosKey> TerminalBackend::next_key(int timeout_ms) {
    const std::int64_t deadline = now_ms() + std::max(timeout_ms, 0);
    bring_output_up_to_date(timeout_ms > 0);
    for (bool expired = false;;) {
        if (auto key = take_key()) return key;
        if (expired) return std::nullopt;
        expired = !wait_for_input(wait_ms(deadline)) && now_ms() >= deadline;
    }
}

// Before keys are read: a frame owed since reclaim is painted now, and what is held back is
// sent at once before a wait, or when due before a poll.
void TerminalBackend::bring_output_up_to_date(bool waiting) {
    if (repaint_owed_) {
        repaint_owed_ = false;
        pending_ = have_frame_;
    }
    if (waiting)
        flush();
    else
        flush_if_due();
}

// The next key that signals or the bytes read so far give, handling the signals and the
// suspend key on the way.
std::optional<BiosKey> TerminalBackend::take_key() {
    handle_signals();
    if (signals_.take(SignalEvent::interrupt)) return kBreakKey;
    while (auto key = decoder_.next(now_ms())) {
        if (key->character == kSuspendCharacter) {
            suspend();
            continue;
        }
        return key->character == kInterruptCharacter ? kBreakKey : *key;
    }
    return std::nullopt;
}

// How long to wait for input: until `deadline`, or less when the decoder must decide about a
// lone Esc sooner.
int TerminalBackend::wait_ms(std::int64_t deadline) const {
    const std::int64_t now = now_ms();
    int wait = static_cast<int>(std::max<std::int64_t>(deadline - now, 0));
    const int deciding = decoder_.wait_ms(now);
    return deciding >= 0 ? std::min(wait, deciding) : wait;
}

void TerminalBackend::run_child(const std::function<pid_t()>& start) {
    release();
    if (const pid_t child = start(); child > 0) wait_for_child(child);
    reclaim();
}

void TerminalBackend::release() {
    flush();
    session_.leave();
    signals_.stop_with_terminal(true);
}

void TerminalBackend::reclaim() {
    signals_.stop_with_terminal(false);
    // What came by signal while another program had the terminal was that program's: its
    // Ctrl+C, its stops. A resize is caught up with below.
    for (auto event :
         {SignalEvent::interrupt, SignalEvent::resize, SignalEvent::stop, SignalEvent::resume})
        signals_.take(event);
    session_.enter();
    take_size();
    repaint_owed_ = have_frame_;
}

void TerminalBackend::flush() {
    if (!pending_ || !session_.entered()) return;
    pending_ = false;
    out_.clear();
    if (size_.rows < kScreenRows || size_.columns < kScreenColumns) {
        if (!notice_shown_) writer_.paint_notice(out_);
        notice_shown_ = true;
    } else if (have_frame_) {
        notice_shown_ = false;
        writer_.paint(frame_, out_);
    }
    last_flush_ms_ = now_ms();
    session_.write(out_);
}

bool TerminalBackend::takes_frame_now() const {
    return repaint_owed_ || now_ms() - last_flush_ms_ >= kRefreshMs;
}

void TerminalBackend::flush_if_due() {
    if (pending_ && now_ms() - last_flush_ms_ >= kRefreshMs) flush();
}

void TerminalBackend::take_size() {
    size_ = session_.size();
    session_.resized(size_);
    writer_.resize(size_.rows, size_.columns);
    notice_shown_ = false;
}

void TerminalBackend::repaint_all() {
    writer_.invalidate();
    notice_shown_ = false;
    if (repaint_owed_) return;
    pending_ = true;
    flush();
}

void TerminalBackend::handle_signals() {
    if (!signals_.pending()) return;
    if (signals_.take(SignalEvent::stop)) suspend();
    if (signals_.take(SignalEvent::resume)) {
        session_.restate();
        repaint_all();
    }
    if (signals_.take(SignalEvent::resize)) {
        take_size();
        repaint_all();
    }
}

void TerminalBackend::suspend() {
    flush();
    session_.leave();
    signals_.stop_process();
    session_.enter();
    // The continue signal that woke the process is this stop's own.
    signals_.take(SignalEvent::resume);
    take_size();
    repaint_all();
}

// Waits up to `wait_ms` for bytes from the terminal or a signal. False when neither came.
bool TerminalBackend::wait_for_input(int wait_ms) {
    pollfd ready[2]{};
    ready[0].fd = session_.input_fd();
    ready[1].fd = signals_.wake_fd();
    for (pollfd& one : ready) one.events = POLLIN;
    const int count = ::poll(ready, 2, wait_ms);
    if (count < 0) return errno == EINTR;
    if (count == 0) return false;
    if (ready[1].revents != 0) signals_.drain();
    if (ready[0].revents != 0) read_input();
    return true;
}

void TerminalBackend::read_input() {
    char buffer[4096];
    const ssize_t got = ::read(session_.input_fd(), buffer, sizeof buffer);
    if (got > 0) {
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), now_ms());
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // End of input or an error: the terminal has gone.
    end_program(kHangupStatus);
}

}  // namespace ferrule::terminal
