#pragma once
// The display and keyboard the console runs on: the real terminal, or an in-memory one in
// tests. This narrow interface is the only thing the console knows of the terminal.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/screen_memory.h"

namespace ferrule {

// A key as the BIOS gives it: an ordinary key is its character with scan code (the scan is
// informational); an extended key has character 0 and its PC scan code.
struct BiosKey {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// Ctrl+Break, as the BIOS leaves it in the keyboard buffer. The terminal reports Ctrl+C (and
// SIGINT) as this key.
inline constexpr BiosKey kBreakKey{0, 0};

// Everything the display shows: screen memory and the console's cursor and video state.
struct Frame {
    ScreenBytes cells{};
    int cursor_row = 1;  // screen coordinates, 1-based
    int cursor_column = 1;
    bool cursor_visible = true;
    bool bright_backgrounds = false;  // attribute bit 7: bright background, not blink
    int border = 0;                   // overscan colour: kept, a terminal has nothing to show it on
    friend bool operator==(const Frame&, const Frame&) = default;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // True when the display has no colours (video mode 7, segment B000h).
    virtual bool monochrome() const = 0;

    // Brings the display up to date with `frame`. Only what changed needs to be sent; a
    // backend may hold back output briefly, but never past its next waiting next_key.
    virtual void present(const Frame& frame) = 0;

    // False while a frame presented now would only be held back: the console then keeps its
    // changes to itself until this turns true or it waits for a key, rather than hand each
    // one over.
    virtual bool takes_frame_now() const { return true; }

    // The next key, waiting at most `timeout_ms` for one (0: do not wait). nullopt when none
    // came in time.
    virtual std::optional<BiosKey> next_key(int timeout_ms) = 0;

    // Lends the terminal to another program: hands it back to the user, runs `start`, which
    // starts the program and gives its process id (0 when none could be started), waits for
    // that program as a shell waits for its job, and takes the terminal again (the next
    // present repaints everything).
    virtual void run_child(const std::function<pid_t()>& start) = 0;
};

}  // namespace ferrule
