#include "platform/terminal/terminal_caps.h"

#include "platform/terminal/terminfo_entry.h"

namespace ferrule::terminal {

namespace {

ColourDepth colour_depth(const TerminfoEntry& entry) {
    const int colours = entry.number("colors");
    if (entry.text("setaf").empty() || entry.text("setab").empty()) return ColourDepth::none;
    if (colours >= 16) return ColourDepth::sixteen;
    if (colours >= 8) return ColourDepth::eight;
    return ColourDepth::none;
}

// acsc pairs a line-drawing letter with the byte that draws it. A byte outside printable
// ASCII would reach the terminal as raw text, so such a letter counts as missing.
void read_line_drawing(const TerminfoEntry& entry, TerminalCaps& caps) {
    caps.enter_line_drawing = entry.text("smacs");
    caps.leave_line_drawing = entry.text("rmacs");
    if (caps.enter_line_drawing.empty() || caps.leave_line_drawing.empty()) return;
    const std::string pairs = entry.text("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        const auto letter = static_cast<unsigned char>(pairs[i]);
        const auto drawn = static_cast<unsigned char>(pairs[i + 1]);
        if (letter < 128 && drawn >= 0x20 && drawn < 0x7F)
            caps.line_drawing[letter] = static_cast<char>(drawn);
    }
}

}  // namespace

std::optional<TerminalCaps> load_terminal_caps(const std::string& name) {
    const auto entry = TerminfoEntry::open(name);
    if (!entry || entry->text("cup").empty()) return std::nullopt;
    TerminalCaps caps;
    caps.depth = colour_depth(*entry);
    caps.margin_scrolls = entry->flag("am") && !entry->flag("xenl");
    caps.reset_attributes = entry->text("sgr0");
    caps.bold = entry->text("bold");
    caps.blink = entry->text("blink");
    caps.reverse = entry->text("rev");
    const int colours = caps.depth == ColourDepth::sixteen ? 16
                        : caps.depth == ColourDepth::eight ? 8
                                                           : 0;
    for (int n = 0; n < colours; ++n) {
        caps.foreground[static_cast<std::size_t>(n)] = entry->format("setaf", n);
        caps.background[static_cast<std::size_t>(n)] = entry->format("setab", n);
    }
    caps.clear_all = entry->text("clear");
    caps.hide_cursor = entry->text("civis");
    caps.show_cursor = entry->text("cnorm");
    read_line_drawing(*entry, caps);
    caps.enter_alternate_screen = entry->text("smcup");
    caps.leave_alternate_screen = entry->text("rmcup");
    caps.keypad_on = entry->text("smkx");
    caps.keypad_off = entry->text("rmkx");
    caps.moves.reserve(kScreenRows * kScreenColumns);
    for (int row = 0; row < kScreenRows; ++row)
        for (int column = 0; column < kScreenColumns; ++column)
            caps.moves.push_back(entry->format("cup", row, column));
    return caps;
}

}  // namespace ferrule::terminal
