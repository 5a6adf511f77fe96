#pragma once
// The fixed screen of the report: a cyan desktop, a blue box with white edges and a title, a
// black shadow, and the key hint on row 25.

#include <string_view>

#include "platform/version.h"

namespace ferrule::sizewalk {

// Over the top edge of the box from column 14; the notice takes columns 32 to 63.
inline constexpr std::string_view kTitleText =
    " Folder Tallies \xF9 Ferrule Utilities for Linux, " FERRULE_RELEASE " ";
static_assert(kTitleText.size() == 51, "the title ends at column 64: shorten the notice");

// Paints the whole screen once; the text window must be the whole screen. Leaves the report
// window (columns 4 to 76, rows 3 to 22) as the text window, colours 15 on 1, the cursor
// hidden in the window's top-left cell.
void draw_report_screen();

}  // namespace ferrule::sizewalk
