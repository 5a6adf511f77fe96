/*
 * Paints the fixed frame of the help screen into text-mode memory, where each cell is a character
 * byte followed by a colour byte. Later steps draw over earlier ones: background, frame, shadow,
 * key bar, then the key labels in the gaps of the bar. Cell writes take their segment from the
 * shared state, so the bar and label functions set it first.
 */
#include "helpview/help_frame.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/screen_memory.h"

namespace ferrule::helpview {

namespace {

constexpr std::string_view kKeyBarText =
    "   Help    Run    Dos    View    Find    Profile    Dupes    Move    Del\xB3       ";
static_assert(kKeyBarText.size() == 80, "the key bar fills row 1");

// Columns count from 1 and must match the gaps in the bar text: Help starts at column 4, so its
// two-character label goes at 2.
constexpr std::string_view kKeyColumnList = "2,10,17,24,32,40,51,60,68,75";

constexpr int kBackground = 176;  // ░, also the shadow
constexpr int kTopEdge = 223;     // ▀
constexpr int kBottomEdge = 220;  // ▄
constexpr int kSide = 219;        // █

std::string title_text() {
    // 30 + 14 + 30 makes 74 characters, which from column 3 reach column 76, the frame's full
    // width.
    return std::string(30, ' ') + "Ferrule " + static_cast<char>(7) + " Help" +
           std::string(30, ' ');
}

// The decimal numbers of a comma-separated list, in order.
std::array<int, 10> read_key_columns(std::string_view list) {
    std::array<int, 10> columns{};
    const char* next = list.data();
    const char* const end = list.data() + list.size();
    for (int& column : columns) {
        // Parsing stops at the first non-digit; a list that runs out early leaves the remaining
        // columns at zero.
        next = std::from_chars(next, end, column).ptr;
        if (next != end) ++next;  // the comma
    }
    return columns;
}

// "F1" to "F9" (the last digit of the key's number), then " Esc ".
std::string key_label(int i) {
    if (i == 10) return " Esc ";
    const std::string digits = std::to_string(i);
    return std::string("F") + digits.back();
}

}  // namespace

void draw_help_screen(HelpState& state) {
    set_text_mode();
    fill_cells(1, 1, 25, 80, kBackground, 15, 1);
    fill_cells(4, 3, 1, 73, kTopEdge, 15, 1);
    fill_cells(23, 3, 1, 73, kBottomEdge, 15, 1);
    for (int row = 4; row <= 23; ++row) {
        fill_cells(row, 3, 1, 1, kSide, 15, 1);
        fill_cells(row, 76, 1, 1, kSide, 15, 1);
    }
    // The shadow: columns 77 and 78 beside the frame, then row 24 from column 5 to 78, closing the
    // corner.
    fill_cells(4, 77, 20, 2, kBackground, 7, 0);
    fill_cells(24, 5, 1, 74, kBackground, 7, 0);
    draw_key_bar(state, kKeyBarText);
    const std::array<int, 10> key_columns = read_key_columns(kKeyColumnList);
    for (int i = 1; i <= 10; ++i) draw_key_label(state, key_label(i), key_columns[i - 1]);

    // Columns come first here, unlike in fill_cells: 4 to 75 across and 5 to 22 down, just inside
    // the borders.
    set_view(4, 5, 75, 22);
    set_colors(15, 1);
    clear_screen();

    // The title is on row 3, above the inner view, so the whole screen is opened for it and the
    // inner view restored afterwards.
    set_view(1, 1, 80, 25);
    set_colors(15, 4);
    locate(3, 3);
    write_text(title_text());
    set_view(4, 5, 75, 22);
}

void fill_cells(int row, int column, int height, int width, int character, int foreground,
                int background) {
    // White 15 on blue 1 gives 1 * 16 + 15 = 31.
    const auto attribute = static_cast<std::uint8_t>(background * 16 + foreground);
    const auto glyph = static_cast<std::uint8_t>(character);
    // The console's display type decides, as video_mode reports it.
    const auto memory = text_screen_memory(displayed_segment());
    int offset = cell_offset(row, column);
    for (int r = 0; r < height; ++r) {
        for (int k = 0; k < width; ++k) {
            memory[offset + 2 * k] = glyph;
            memory[offset + 2 * k + 1] = attribute;
        }
        offset += 160;
    }
}

void draw_key_bar(HelpState& state, std::string_view text) {
    state.video_segment = displayed_segment();
    write_cells(state, 1, 1, 0, 15, text);
}

void draw_key_label(HelpState& state, std::string_view text, int column) {
    state.video_segment = displayed_segment();
    write_cells(state, 1, column, 12, 15, text);
}

void write_cells(const HelpState& state, int row, int column, int foreground, int background,
                 std::string_view text) {
    // Row 1, column 75 gives 74 * 2 = 148. Nothing clips the text, so it must fit the row.
    const int offset = (column - 1) * 2 + (row - 1) * 160;
    // Background 15 must show as bright white, not as a blinking light grey.
    enable_bright_backgrounds();
    const auto attribute = static_cast<std::uint8_t>(background * 16 + foreground);
    const auto memory = text_screen_memory(state.video_segment);
    for (std::size_t k = 0; k < text.size(); ++k) {
        memory[offset + 2 * k] = static_cast<std::uint8_t>(text[k]);
        memory[offset + 2 * k + 1] = attribute;
    }
}

}  // namespace ferrule::helpview
