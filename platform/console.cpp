#include "platform/console.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace ferrule {

struct Console::State {
    State(Backend& display, BreakMode mode) : backend(display), break_mode(mode) {}
    void present();
    void present_if_taken();

    struct Window {
        int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;
    };

    Backend& backend;
    const BreakMode break_mode;
    ScreenBytes screen{};        // the displayed segment
    ScreenBytes other_screen{};  // the segment the display does not show
    int foreground = 7;
    int background = 0;
    bool blink = false;
    int border = 0;
    Window window;
    int row = 1, column = 1;      // cursor, screen coordinates
    bool scroll_pending = false;  // the last character filled the window's bottom-right cell
    bool cursor_visible = true;
    bool bright_backgrounds = false;
    bool break_requested = false;
    bool dirty = true;
    // The key poll's pace: whether the program did anything the console saw since the last
    // empty answer, and when the backend last answered a poll that did not wait with nothing.
    bool worked = true;
    std::int64_t quiet_since_us = kNever;
    static constexpr std::int64_t kNever = -1'000'000;
};

namespace {

using State = Console::State;

Console* installed = nullptr;
State* installed_state = nullptr;

State& state() {
    return *installed_state;
}

// The one pace of key polls. A poll that follows an empty answer with nothing done on the
// console since waits this long for a key before answering "", so that a program polling in
// a loop sleeps instead of spinning; a key ends the wait at once.
constexpr int kIdlePollMs = 50;

// A poll that may not wait, following an empty answer of the backend this closely, answers
// "" without asking it: a walk polls once per directory entry, and a system call each time
// would cost more than the walk itself. A key waits at most this long to be seen.
constexpr std::int64_t kQuietPollUs = 1000;

std::int64_t now_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int window_width(const State& c) {
    return c.window.right - c.window.left + 1;
}

// The row-25 rule: below a window that ends higher, the cursor can stand on screen row 25,
// which then acts as a one-row window of the full width.
bool on_status_row(const State& c) {
    return c.row > c.window.bottom;
}

int left_edge(const State& c) {
    return on_status_row(c) ? 1 : c.window.left;
}
int right_edge(const State& c) {
    return on_status_row(c) ? kScreenColumns : c.window.right;
}
int top_edge(const State& c) {
    return on_status_row(c) ? kScreenRows : c.window.top;
}
int bottom_edge(const State& c) {
    return on_status_row(c) ? kScreenRows : c.window.bottom;
}

std::uint8_t attribute(const State& c) {
    return static_cast<std::uint8_t>((c.blink ? 0x80 : 0) | (c.background & 7) << 4 |
                                     (c.foreground & 15));
}

void touched(State& c) {
    c.dirty = true;
    c.worked = true;
}

void fill_rows(State& c, int top, int bottom, int left, int right) {
    const std::uint8_t attr = attribute(c);
    for (int r = top; r <= bottom; ++r)
        for (int col = left; col <= right; ++col) {
            c.screen[cell_offset(r, col)] = kBlank;
            c.screen[cell_offset(r, col) + 1] = attr;
        }
}

void scroll_up(State& c) {
    const int top = top_edge(c), bottom = bottom_edge(c);
    const int left = left_edge(c), right = right_edge(c);
    const auto width = static_cast<std::size_t>(right - left + 1) * 2;
    for (int r = top; r < bottom; ++r)
        std::memmove(&c.screen[cell_offset(r, left)], &c.screen[cell_offset(r + 1, left)], width);
    fill_rows(c, bottom, bottom, left, right);
}

// One row down to the left edge, scrolling on the bottom row.
void new_line(State& c) {
    c.column = left_edge(c);
    if (c.row == bottom_edge(c))
        scroll_up(c);
    else
        ++c.row;
}

void put_character(State& c, std::uint8_t ch) {
    if (c.scroll_pending) {
        c.scroll_pending = false;
        new_line(c);
    }
    c.screen[cell_offset(c.row, c.column)] = ch;
    c.screen[cell_offset(c.row, c.column) + 1] = attribute(c);
    if (c.column < right_edge(c))
        ++c.column;
    else if (c.row < bottom_edge(c))
        new_line(c);
    else
        c.scroll_pending = true;  // the move waits for the next character or line end
}

void move_to_line_end(State& c) {
    if (c.scroll_pending) {
        c.scroll_pending = false;
        new_line(c);
    }
    new_line(c);
}

void check_range(int value, int low, int high, const Place& at) {
    if (value < low || value > high) runtime_error(kIllegalFunctionCall, at);
}

// A key was taken while a break was waiting: the program ends here.
void end_on_break(State& c) {
    c.present();
    end_program(kBreakStatus);
}

// Takes one key from the backend, handling Ctrl+Break. `wait_ms` is how long the backend
// may wait for it.
std::optional<BiosKey> take_key(State& c, int wait_ms) {
    auto key = c.backend.next_key(wait_ms);
    if (!key) return std::nullopt;
    if (*key == kBreakKey) {
        if (c.break_mode == BreakMode::immediate) end_on_break(c);
        c.break_requested = true;
        return std::nullopt;
    }
    if (c.break_requested) end_on_break(c);
    return key;
}

std::string key_string(const BiosKey& key) {
    if (key.character != 0) return std::string(1, static_cast<char>(key.character));
    return std::string{'\0', static_cast<char>(key.scan)};
}

// A run-time error's report, on a new line of the current window in 7 on 0.
void write_error_report(State& c, std::string_view report) {
    if (c.scroll_pending || c.column != left_edge(c)) move_to_line_end(c);
    c.foreground = 7;
    c.background = 0;
    c.blink = false;
    for (char ch : report) put_character(c, static_cast<std::uint8_t>(ch));
    touched(c);
}

}  // namespace

Console::Console(Backend& display, BreakMode mode)
    : state_(std::make_unique<State>(display, mode)) {
    for (int i = 0; i < kScreenBytes; i += 2) {
        state_->screen[i] = state_->other_screen[i] = kBlank;
        state_->screen[i + 1] = state_->other_screen[i + 1] = kDefaultAttribute;
    }
    installed = this;
    installed_state = state_.get();
}

Console::~Console() {
    if (installed != this) return;
    installed = nullptr;
    installed_state = nullptr;
}

void Console::present() {
    state_->present();
}

const ScreenBytes& Console::screen() const {
    return state_->screen;
}

bool Console::break_requested() const {
    return state_->break_requested;
}

void Console::State::present() {
    if (!dirty) return;
    dirty = false;
    backend.present(Frame{screen, row, column, cursor_visible, bright_backgrounds, border});
}

// Between keys a program may change the screen thousands of times a second (a walk writes a
// line per directory); a frame is made of it only when the backend would show it.
void Console::State::present_if_taken() {
    if (dirty && backend.takes_frame_now()) present();
}

Console& console() {
    return *installed;
}

int run_on_backend(Backend& backend, BreakMode break_mode, const std::function<void()>& body,
                   std::string* report, std::string* cause) {
    Console c(backend, break_mode);
    int status = 0;
    try {
        try {
            body();
        } catch (const std::bad_alloc&) {
            // Out of memory is the run-time error of a full string space. What the body held
            // has been given back by now, so the report can be written.
            runtime_error(kOutOfStringSpace, "out of memory");
        }
    } catch (const ProgramEnd& end) {
        if (!end.report.empty()) write_error_report(state(), end.report);
        status = end.status;
        if (report) *report = end.report;
        if (cause) *cause = end.cause;
    }
    c.present();
    return status;
}

void set_text_mode() {
    // The display is always in its text mode (3, or 7 on a monochrome display), so there is
    // nothing to switch.
}

void set_view(int left, int top, int right, int bottom, const Place& at) {
    check_range(left, 1, kScreenColumns, at);
    check_range(right, 1, kScreenColumns, at);
    check_range(top, 1, kScreenRows, at);
    check_range(bottom, 1, kScreenRows, at);
    State& c = state();
    c.window = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom)};
    c.row = c.window.top;
    c.column = c.window.left;
    c.scroll_pending = false;
    touched(c);
}

void clear_screen() {
    State& c = state();
    fill_rows(c, c.window.top, c.window.bottom, c.window.left, c.window.right);
    c.row = c.window.top;
    c.column = c.window.left;
    c.scroll_pending = false;
    touched(c);
}

void set_colors(std::optional<int> foreground, std::optional<int> background,
                std::optional<int> border, const Place& at) {
    if (foreground) check_range(*foreground, 0, 31, at);
    if (background) check_range(*background, 0, 15, at);
    if (border) check_range(*border, 0, 15, at);
    State& c = state();
    if (foreground) {
        c.foreground = *foreground & 15;
        c.blink = *foreground >= 16;
    }
    if (background) c.background = *background & 7;
    if (border) c.border = *border;
    touched(c);
}

void locate(std::optional<int> row, std::optional<int> column, const Place& at) {
    State& c = state();
    const int height = c.window.bottom - c.window.top + 1;
    const bool status_row_allowed = c.window.bottom < kScreenRows;
    int screen_row = c.row;
    if (row) {
        if (status_row_allowed && *row == kScreenRows)
            screen_row = kScreenRows;
        else {
            check_range(*row, 1, height, at);
            screen_row = c.window.top + *row - 1;
        }
    }
    const bool status = screen_row > c.window.bottom;
    int screen_column = c.column;
    if (column) {
        check_range(*column, 1, status ? kScreenColumns : window_width(c), at);
        screen_column = (status ? 1 : c.window.left) + *column - 1;
    } else if (!status) {
        screen_column = std::clamp(screen_column, c.window.left, c.window.right);
    }
    c.row = screen_row;
    c.column = screen_column;
    c.scroll_pending = false;
    touched(c);
}

int cursor_row() {
    const State& c = state();
    return on_status_row(c) ? kScreenRows : c.row - c.window.top + 1;
}

int cursor_column() {
    const State& c = state();
    return c.column - left_edge(c) + 1;
}

void set_cursor_visible(bool on) {
    State& c = state();
    c.cursor_visible = on;
    touched(c);
}

void write_text(std::string_view text) {
    State& c = state();
    if (c.break_requested) end_on_break(c);
    if (text.empty()) return;
    const int width = right_edge(c) - left_edge(c) + 1;
    const int rest = c.scroll_pending ? width : right_edge(c) - c.column + 1;
    const auto length = static_cast<int>(std::min<std::size_t>(text.size(), 0x7FFF));
    if (length > rest && length <= width) move_to_line_end(c);
    for (char ch : text) put_character(c, static_cast<std::uint8_t>(ch));
    touched(c);
}

void end_line() {
    State& c = state();
    move_to_line_end(c);
    touched(c);
}

namespace {

// One poll of the keyboard at the console's pace: waits for a key only when `may_wait` and
// nothing was done since the last empty answer.
std::string poll_key(State& c, bool may_wait) {
    const bool idle = may_wait && !c.worked;
    if (idle)
        c.present();
    else
        c.present_if_taken();
    const std::int64_t now = now_us();
    if (!idle && now - c.quiet_since_us < kQuietPollUs) {
        c.worked = false;
        return "";
    }
    auto key = take_key(c, idle ? kIdlePollMs : 0);
    c.worked = key.has_value();
    c.quiet_since_us = key || idle ? State::kNever : now;
    return key ? key_string(*key) : "";
}

}  // namespace

std::string read_key() {
    return poll_key(state(), true);
}

std::string read_key_now() {
    return poll_key(state(), false);
}

std::string next_key() {
    std::string key;
    while (key.empty()) key = read_key();
    return key;
}

std::string wait_key() {
    State& c = state();
    for (;;) {
        if (c.break_requested) end_on_break(c);
        c.present();
        if (auto key = take_key(c, kIdlePollMs)) {
            c.worked = true;
            c.quiet_since_us = State::kNever;
            return std::string(1, static_cast<char>(key->character));
        }
    }
}

int video_mode() {
    return state().backend.monochrome() ? kMonochromeTextMode : kColourTextMode;
}

std::uint16_t displayed_segment() {
    return video_mode() == kMonochromeTextMode ? kMonochromeSegment : kColourSegment;
}

void enable_bright_backgrounds() {
    State& c = state();
    if (!c.bright_backgrounds) {
        c.bright_backgrounds = true;
        touched(c);
    }
}

std::span<std::uint8_t, kScreenBytes> text_screen_memory(std::uint16_t segment) {
    State& c = state();
    touched(c);
    return segment == displayed_segment() ? std::span<std::uint8_t, kScreenBytes>(c.screen)
                                          : std::span<std::uint8_t, kScreenBytes>(c.other_screen);
}

void run_child(const std::function<pid_t()>& start) {
    State& c = state();
    c.present();
    c.backend.run_child(start);
    c.dirty = true;
}

}  // namespace ferrule
