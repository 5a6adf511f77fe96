#pragma once
// How a DOS attribute byte looks on a terminal: colours in the terminal's own numbering
// and the video attributes that stand in for what the terminal cannot show.

#include <cstdint>

namespace ferrule::terminal {

// What the terminal's terminfo entry offers.
enum class ColourDepth { none, eight, sixteen };

// Which colours the sixteen are painted in: the terminal's own sixteen (its theme's), the
// nearest of the fixed colours of a 256-colour terminal, or the VGA's exact ones.
enum class Palette { terminal, fixed, exact };

// One cell's look on the terminal. Colours are terminal (ANSI) colour numbers, -1 when the
// terminal gets none.
struct CellStyle {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The terminal's number for DOS colour `dos` (0-15): DOS counts blue as 1, the terminal as 4.
// The exchange works both ways: terminal colour n is DOS colour terminal_colour(n).
int terminal_colour(int dos);

// The VGA's colour `dos` (0-15) as 0xRRGGBB: 0000AA blue, AA5500 brown, 555555 dark grey...
std::uint32_t vga_colour(int dos);

// The colour of a 256-colour terminal nearest to `rgb` (0xRRGGBB) among those that themes
// leave alone: the 6 x 6 x 6 cube (16-231) and the grey ramp (232-255), in xterm's values.
int nearest_fixed_colour(std::uint32_t rgb);

// The look of `attribute`. Bit 7 blinks unless `bright_backgrounds`, when it selects the
// bright half of the background instead. Eight colours: a bright foreground is bold, a bright
// background its dark half. No colours: a bright foreground is bold, and a background lighter
// than the foreground is reverse video.
CellStyle style_for(std::uint8_t attribute, ColourDepth depth, bool bright_backgrounds);

}  // namespace ferrule::terminal
