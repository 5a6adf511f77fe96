#pragma once
// Stand-ins for code page 437 glyphs on a terminal whose locale is not UTF-8, where only
// ASCII and the terminal's line-drawing set can be shown.

#include <cstdint>

namespace ferrule::terminal {

// A printable ASCII character (32-126) that looks like, or reads as, the glyph of `byte`.
// Printable ASCII stands for itself.
char ascii_stand_in(std::uint8_t byte);

// The VT100 line-drawing character, by the letter terminfo's acsc gives it ('q' is a
// horizontal line, 'l' an upper left corner), that draws the glyph of `byte` or its single
// line likeness; 0 when the set has nothing like it.
char line_drawing_stand_in(std::uint8_t byte);

}  // namespace ferrule::terminal
