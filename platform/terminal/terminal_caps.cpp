/*
 * Turns a terminfo entry and the user's colour settings into ready-made byte strings, so that
 * painting needs no further terminfo lookups. Settings are read from the environment first and
 * passed to load_terminal_caps, which refuses a type without cursor addressing before it reads
 * anything else. Colours are settled in order: depth, then palette, then one foreground and one
 * background string per colour, since each choice depends on the one before.
 */
#include "platform/terminal/terminal_caps.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/terminfo_entry.h"

namespace ferrule::terminal {

namespace {

ColourDepth colour_depth(const TerminfoEntry& entry) {
    const int colours = entry.number("colors");
    // A colour count is of no use without strings to set both foreground and background, so an
    // entry with 256 colours but no setab is treated as monochrome.
    if (entry.text("setaf").empty() || entry.text("setab").empty()) return ColourDepth::none;
    if (colours >= 16) return ColourDepth::sixteen;
    if (colours >= 8) return ColourDepth::eight;
    return ColourDepth::none;
}

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Colours as red, green and blue, which no terminfo string gives for the usual entries.
std::string direct_colour(int sgr, std::uint32_t rgb) {
    // The shifts bind tighter than the masks, so each byte is isolated in turn: sgr 38 with rgb
    // 0xAA5500 gives ESC[38;2;170;85;0m.
    return "\x1b[" + std::to_string(sgr) + ";2;" + std::to_string(rgb >> 16 & 0xFF) + ";" +
           std::to_string(rgb >> 8 & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
}

bool shows_any_colour(const TerminfoEntry& entry) {
    // RGB may be declared as a boolean, a number or a string. A lookup of the wrong kind gives
    // false, -1 or "", so trying all three is harmless.
    return entry.flag("RGB") || entry.flag("Tc") || entry.number("RGB") > 0 ||
           !entry.text("RGB").empty();
}

Palette choose_palette(const TerminfoEntry& entry, const ColourSettings& settings) {
    // An explicit palette wins over everything detected: with "terminal" chosen, even a
    // direct-colour terminal keeps its own sixteen.
    if (settings.palette) return *settings.palette;
    if (settings.direct_colour || shows_any_colour(entry)) return Palette::exact;
    if (entry.number("colors") >= 256) return Palette::fixed;
    return Palette::terminal;
}

void read_colours(const TerminfoEntry& entry, const ColourSettings& settings, TerminalCaps& caps) {
    caps.depth = settings.no_colour ? ColourDepth::none : colour_depth(entry);
    // Leaves every colour string empty and the palette at its default.
    if (caps.depth == ColourDepth::none) return;
    caps.palette = choose_palette(entry, settings);
    // Exact colours don't depend on the entry's own count, so an 8-colour entry with
    // COLORTERM=truecolor still gets sixteen. This must precede the count below, or colours 8 to
    // 15 would stay empty.
    if (caps.palette != Palette::terminal) caps.depth = ColourDepth::sixteen;
    const int colours = caps.depth == ColourDepth::sixteen ? 16 : 8;
    for (int n = 0; n < colours; ++n) {
        auto& foreground = caps.foreground[static_cast<std::size_t>(n)];
        auto& background = caps.background[static_cast<std::size_t>(n)];
        // n counts in the terminal's numbering while vga_colour takes the DOS one, hence the
        // conversion.
        const std::uint32_t rgb = vga_colour(terminal_colour(n));
        switch (caps.palette) {
            case Palette::terminal:
                foreground = entry.format("setaf", n);
                background = entry.format("setab", n);
                break;
            case Palette::fixed:
                foreground = entry.format("setaf", nearest_fixed_colour(rgb));
                background = entry.format("setab", nearest_fixed_colour(rgb));
                break;
            case Palette::exact:
                foreground = direct_colour(38, rgb);
                background = direct_colour(48, rgb);
                break;
        }
    }
}

// acsc pairs a line-drawing letter with the byte that draws it. A byte outside printable
// ASCII would reach the terminal as raw text, so such a letter counts as missing.
void read_line_drawing(const TerminfoEntry& entry, TerminalCaps& caps) {
    caps.enter_line_drawing = entry.text("smacs");
    caps.leave_line_drawing = entry.text("rmacs");
    // Without a way both in and out of the mode, the table stays all zero and no letter counts as
    // drawable.
    if (caps.enter_line_drawing.empty() || caps.leave_line_drawing.empty()) return;
    const std::string pairs = entry.text("acsc");
    // Stops before an unpaired last byte: a string of five bytes yields two pairs.
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const auto letter = static_cast<unsigned char>(pairs[i]);
        const auto drawn = static_cast<unsigned char>(pairs[i + 1]);
        if (letter < 128 && drawn >= 0x20 && drawn < 0x7F)
            caps.line_drawing[letter] = static_cast<char>(drawn);
    }
}

}  // namespace

ColourSettings colour_settings_from_environment() {
    ColourSettings settings;
    settings.no_colour = !environment("NO_COLOR").empty();
    const std::string_view colorterm = environment("COLORTERM");
    settings.direct_colour = colorterm == "truecolor" || colorterm == "24bit";
    const std::string_view palette = environment("FERRULE_PALETTE");
    // Any other value, or none, leaves the palette unset, so that choose_palette decides from the
    // terminal.
    if (palette == "terminal") settings.palette = Palette::terminal;
    if (palette == "vga") settings.palette = Palette::exact;
    return settings;
}

std::optional<TerminalCaps> load_terminal_caps(const std::string& name,
                                               const ColourSettings& settings) {
    const auto entry = TerminfoEntry::open(name);
    if (!entry || entry->text("cup").empty()) return std::nullopt;
    TerminalCaps caps;
    read_colours(*entry, settings, caps);
    caps.margin_scrolls = entry->flag("am") && !entry->flag("xenl");
    caps.reset_attributes = entry->text("sgr0");
    caps.bold = entry->text("bold");
    caps.blink = entry->text("blink");
    caps.reverse = entry->text("rev");
    caps.clear_all = entry->text("clear");
    caps.hide_cursor = entry->text("civis");
    caps.show_cursor = entry->text("cnorm");
    read_line_drawing(*entry, caps);
    caps.enter_alternate_screen = entry->text("smcup");
    caps.leave_alternate_screen = entry->text("rmcup");
    caps.keypad_on = entry->text("smkx");
    caps.keypad_off = entry->text("rmkx");
    // The order must match the index in move(): at 80 columns, row 2, column 5 is entry 165.
    caps.moves.reserve(kScreenRows * kScreenColumns);
    for (int row = 0; row < kScreenRows; ++row)
        for (int column = 0; column < kScreenColumns; ++column)
            caps.moves.push_back(entry->format("cup", row, column));
    return caps;
}

}  // namespace ferrule::terminal
