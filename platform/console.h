#pragma once
// The PC text console: colours, text window, cursor, text output and the BIOS keyboard, on
// the 80 x 25 screen memory. One console serves a process; the operations below work on it
// while it is installed (between construction and destruction of a Console).
//
// Out-of-range arguments stop the program with run-time error 5, reported at the caller's
// place.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/runtime_error.h"
#include "platform/screen_memory.h"

namespace ferrule {

// What Ctrl+Break does. `deferred`: it is recorded, and the program ends at its next text
// output or the next key it takes. `immediate`: the program ends at once.
enum class BreakMode { deferred, immediate };

class Console {
  public:
    // Installs this console for the process; `backend` must outlive it.
    Console(Backend& backend, BreakMode break_mode);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Brings the display up to date (also done whenever a key is waited for).
    void present();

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
    std::uint64_t idle_mark = ~std::uint64_t{0};  // activity count at the last empty key poll
};

// The installed console. Only for the platform and tests; programs use the operations.
Console& console();

// Runs `body` with a console on `backend` and returns the exit status: 0 when the body
// returns, or the status of the ProgramEnd that stopped it, whose report and cause are stored
// in `report` and `cause` when given. Running out of memory is run-time error 14.
int run_on_backend(Backend& backend, BreakMode break_mode, const std::function<void()>& body,
                   std::string* report = nullptr, std::string* cause = nullptr);

// --- Text console operations ---

void set_text_mode();
void set_view(int left, int top, int right, int bottom, const Place& at = Place::current());
void clear_screen();
void set_colors(std::optional<int> foreground = std::nullopt,
                std::optional<int> background = std::nullopt,
                std::optional<int> border = std::nullopt, const Place& at = Place::current());
void locate(std::optional<int> row = std::nullopt, std::optional<int> column = std::nullopt,
            const Place& at = Place::current());
int cursor_row();
int cursor_column();
void set_cursor_visible(bool on);
void write_text(std::string_view text);
void end_line();

// "" when no key is waiting, one character for an ordinary key, or character 0 then the scan
// code for an extended key.
std::string read_key();

// Waits for one key and gives its first character (0 for an extended key).
std::string wait_key();

// Runs `command` through the command interpreter and waits for it; the terminal is handed
// back to the user meanwhile. Run-time error 5 when no interpreter can be started.
void run_command(std::string_view command, const Place& at = Place::current());

// --- Video services ---

// 7 on a monochrome display, 3 otherwise.
int video_mode();

// From now on attribute bit 7 gives a bright background instead of blinking.
void enable_bright_backgrounds();

// The 4000 bytes of text screen memory at `segment`: B800h on a colour display, B000h on a
// monochrome one; the other segment exists but is not shown. Stores through the span show
// at the next update of the display.
std::span<std::uint8_t, kScreenBytes> text_screen_memory(std::uint16_t segment);

// Writes a run-time error report on a new line of the current window in 7 on 0 and brings
// the display up to date. Used by runtime_error; does nothing when no console is installed.
void write_error_report(std::string_view report);

}  // namespace ferrule
