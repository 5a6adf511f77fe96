#pragma once
// The status line on row 25 and the paging of the report window. Each operation leaves the
// report window as the text window with the cursor in its top-left cell, so the walk's next
// line goes straight into it.

#include <string>

namespace ferrule::sizewalk {

// " Press any key to continue..." after its mark, from column 4; colours left at 15 on 1.
void show_page_prompt();

// Blanks columns 4 to 63 of row 25 on cyan and hides the cursor; colours left at 15 on 1.
void clear_status_line();

// Empties the report window in the current colours.
void clear_report_window();

}  // namespace ferrule::sizewalk
