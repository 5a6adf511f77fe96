/*
 * Translates DOS colours and attribute bytes into what a terminal can be told to show. An
 * attribute is split into foreground, background and blink, then fitted to the colour depth
 * through constant tables. Separately, an RGB value is matched against the fixed part of the
 * 256-colour palette by trying each entry. Nothing here keeps state between calls.
 */
#include "platform/terminal/colour_map.h"

#include <array>

namespace ferrule::terminal {

namespace {

// Red and blue change places: bit 0 and bit 2 of the colour are exchanged.
constexpr std::array<int, 16> kTerminalColour = {0, 4,  2,  6,  1, 5,  3,  7,
                                                 8, 12, 10, 14, 9, 13, 11, 15};

// The VGA's default palette, in DOS order. Brown is the odd one: its green is halved.
constexpr std::array<std::uint32_t, 16> kVgaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr std::array<int, 6> kCubeLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
constexpr int kFirstCubeColour = 16;
constexpr int kFirstGreyColour = 232;
constexpr int kGreyColours = 24;

std::uint32_t fixed_colour_rgb(int index) {
    if (index >= kFirstGreyColour) {
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - kFirstGreyColour));
        return grey << 16 | grey << 8 | grey;
    }
    // The index must be 16 to 255, as a lower one would give a negative digit. What remains is a
    // three-digit number in base 6, red first: 130 leaves 114, digits 3, 1, 0, so AF5F00.
    const int cube = index - kFirstCubeColour;
    const auto level = [&](int digit) {
        return static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(digit)]);
    };
    return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

int distance(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        sum += d * d;
    }
    return sum;
}

// How light each DOS colour looks (luma of its VGA red, green and blue, 0-255), to tell which
// of two colours is the lighter on a display that has none.
constexpr std::array<int, 16> kLightness = {0,  19,  100, 119, 51,  70,  101, 170,
                                            85, 104, 185, 204, 136, 155, 236, 255};

}  // namespace

int terminal_colour(int dos) {
    // The mask keeps the index inside the table, so 16 counts as 0.
    return kTerminalColour[static_cast<std::size_t>(dos & 15)];
}

std::uint32_t vga_colour(int dos) {
    return kVgaColours[static_cast<std::size_t>(dos & 15)];
}

int nearest_fixed_colour(std::uint32_t rgb) {
    int best = kFirstCubeColour;
    // Only a strictly smaller distance replaces the best, so a tie keeps the lower number. Brown,
    // AA5500, ends at 130 with distance 25 + 100 + 0 = 125.
    for (int index = kFirstCubeColour; index < kFirstGreyColour + kGreyColours; ++index)
        if (distance(fixed_colour_rgb(index), rgb) < distance(fixed_colour_rgb(best), rgb))
            best = index;
    return best;
}

CellStyle style_for(std::uint8_t attribute, ColourDepth depth, bool bright_backgrounds) {
    const int foreground = attribute & 15;
    const bool high_bit = (attribute & 0x80) != 0;
    // Bit 7 is either blink or background brightness, never both: 0x9E is a blinking 14 on 1, or
    // with bright backgrounds a steady 14 on 9.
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
            // Equal lightness does not reverse. 0x70 compares 170 with 0 and reverses; 0x07 does
            // not. The colours stay -1.
            style.reverse = kLightness[static_cast<std::size_t>(background)] >
                            kLightness[static_cast<std::size_t>(foreground)];
            break;
    }
    return style;
}

}  // namespace ferrule::terminal
