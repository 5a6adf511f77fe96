#pragma once
// What the writer needs to know of a terminal type, read once from its terminfo entry: the
// strings that move the cursor, set colours and attributes, and switch its modes.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_memory.h"
#include "platform/terminal/colour_map.h"

namespace ferrule::terminal {

// What the user asked of the colours, besides what terminfo says.
struct ColourSettings {
    bool no_colour = false;      // NO_COLOR set and not empty: the monochrome display
    bool direct_colour = false;  // COLORTERM is truecolor or 24bit
    // FERRULE_PALETTE: terminal keeps the theme's sixteen colours, exact paints the VGA's.
    std::optional<Palette> palette;
};

// The settings in the environment: NO_COLOR, COLORTERM and FERRULE_PALETTE.
ColourSettings colour_settings_from_environment();

struct TerminalCaps {
    ColourDepth depth = ColourDepth::none;
    Palette palette = Palette::terminal;
    // Auto margins without the newline glitch: writing the bottom right cell scrolls.
    bool margin_scrolls = false;
    std::string reset_attributes;  // sgr0
    std::string bold, blink, reverse;
    // Colour n of the terminal (in its own numbering), for n below its number of colours
    // (16 at most); in the palette chosen, so that colour n shows as DOS colour
    // terminal_colour(n) of the VGA, or of the fixed 256, or as the theme has it.
    std::array<std::string, 16> foreground, background;
    std::string clear_all;
    std::string hide_cursor, show_cursor;
    std::string enter_line_drawing, leave_line_drawing;
    // The byte to send in line-drawing mode for each VT100 line-drawing letter, 0 where the
    // terminal has none or it is not printable ASCII.
    std::array<char, 128> line_drawing{};
    std::string enter_alternate_screen, leave_alternate_screen;
    std::string keypad_on, keypad_off;
    // Cursor addressing for each cell of the 80 x 25 screen, row after row.
    std::vector<std::string> moves;

    // The string that puts the cursor at 0-based `row`, `column` of the 80 x 25 screen.
    const std::string& move(int row, int column) const {
        return moves[static_cast<std::size_t>(row * kScreenColumns + column)];
    }
};

// The capabilities of terminal type `name` with the colours `settings` choose; nullopt when
// terminfo has no such type or it cannot address the cursor (a hardcopy or "dumb" terminal).
// A colour terminal shows the VGA's exact colours where it can show any colour (COLORTERM,
// or terminfo's RGB or Tc), the nearest fixed ones where it has 256, else its own sixteen.
std::optional<TerminalCaps> load_terminal_caps(const std::string& name,
                                               const ColourSettings& settings = {});

}  // namespace ferrule::terminal
