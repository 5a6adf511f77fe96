#pragma once
// The fixed screen of the help viewer: a shaded background, a shadowed box around the page
// area, the key bar on row 1 and the title bar on row 3. Background, box, shadow and key bar
// are stored straight into text screen memory, leaving the cursor, the text window and the
// console's colours alone; the title bar and the blank page area go through the console.

#include <string_view>

#include "helpview/help_state.h"

namespace ferrule::helpview {

// Draws the whole fixed screen once. Leaves the text window on the page area (columns 4 to
// 75, rows 5 to 22) and the colours at white on red.
void draw_help_screen(HelpState& state);

// Stores `character` in `foreground` on `background` into a height x width rectangle of the
// displayed screen memory. The rectangle must lie inside the screen.
void fill_cells(int row, int column, int height, int width, int character, int foreground,
                int background);

// Writes `text` over row 1 in black on bright white.
void draw_key_bar(HelpState& state, std::string_view text);

// Writes `text` on row 1 from `column` in light red on bright white.
void draw_key_label(HelpState& state, std::string_view text, int column);

// Stores `text` from (row, column) at state.video_segment, switching attribute bit 7 to bright
// backgrounds. The text must end inside its row.
void write_cells(const HelpState& state, int row, int column, int foreground, int background,
                 std::string_view text);

}  // namespace ferrule::helpview
