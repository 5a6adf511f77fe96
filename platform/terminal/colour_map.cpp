#include "platform/terminal/colour_map.h"

#include <array>

namespace ferrule::terminal {

namespace {

// Red and blue change places: bit 0 and bit 2 of the colour are exchanged.
constexpr std::array<int, 16> kTerminalColour = {0, 4,  2,  6,  1, 5,  3,  7,
                                                 8, 12, 10, 14, 9, 13, 11, 15};

// How light each DOS colour looks (luma of its VGA red, green and blue, 0-255), to tell which
// of two colours is the lighter on a display that has none.
constexpr std::array<int, 16> kLightness = {0,  19,  100, 119, 51,  70,  101, 170,
                                            85, 104, 185, 204, 136, 155, 236, 255};

}  // namespace

int terminal_colour(int dos) {
    return kTerminalColour[static_cast<std::size_t>(dos & 15)];
}

CellStyle style_for(std::uint8_t attribute, ColourDepth depth, bool bright_backgrounds) {
    const int foreground = attribute & 15;
    const bool high_bit = (attribute & 0x80) != 0;
    const int background = bright_backgrounds ? attribute >> 4 & 15 : attribute >> 4 & 7;
    CellStyle style;
    style.blink = high_bit && !bright_backgrounds;
    switch (depth) {
        case ColourDepth::sixteen:
            style.foreground = terminal_colour(foreground);
            style.background = terminal_colour(background);
            break;
        case ColourDepth::eight:
            style.foreground = terminal_colour(foreground & 7);
            style.background = terminal_colour(background & 7);
            style.bold = foreground >= 8;
            break;
        case ColourDepth::none:
            style.bold = foreground >= 8;
            style.reverse = kLightness[static_cast<std::size_t>(background)] >
                            kLightness[static_cast<std::size_t>(foreground)];
            break;
    }
    return style;
}

}  // namespace ferrule::terminal
