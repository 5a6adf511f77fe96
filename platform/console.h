#pragma once
// The PC text console: colours, text window, cursor, text output and the BIOS keyboard, on
// the 80 x 25 screen memory. One console serves a process; the operations below work on it
// while it is installed (between construction and destruction of a Console).
//
// Out-of-range arguments stop the program with run-time error 5, reported at the caller's
// place.

#include <cstdint>
#include <functional>
#include <memory>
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

    // The displayed segment of screen memory, and whether a Ctrl+Break waits to end the
    // program.
    const ScreenBytes& screen() const;
    bool break_requested() const;

    // What the operations below work on; only console.cpp knows it.
    struct State;

  private:
    std::unique_ptr<State> state_;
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
// code for an extended key. Polling in a loop costs no CPU: a poll that follows an empty
// answer, with nothing done on the console since, waits up to 50 ms for a key.
std::string read_key();

// As read_key, but never waits: for a poll between pieces of work that the console does not
// see, such as a walk's between directory entries.
std::string read_key_now();

// Polls until a key comes; gives it as read_key does.
std::string next_key();

// Waits for one key and gives its first character (0 for an extended key).
std::string wait_key();

// Runs another program with the terminal handed back to the user meanwhile: `start` starts it
// and gives its process id (0 when none could be started). The program is waited for as a
// shell waits for its job; the display is painted again afterwards.
void run_child(const std::function<pid_t()>& start);

// --- Video services ---

// 7 on a monochrome display, 3 otherwise.
int video_mode();

// The segment of the screen memory the display shows: B000h in video mode 7, else B800h.
std::uint16_t displayed_segment();

// From now on attribute bit 7 gives a bright background instead of blinking.
void enable_bright_backgrounds();

// The 4000 bytes of text screen memory at `segment`: B800h on a colour display, B000h on a
// monochrome one; the other segment exists but is not shown. Stores through the span show
// at the next update of the display.
std::span<std::uint8_t, kScreenBytes> text_screen_memory(std::uint16_t segment);

}  // namespace ferrule
