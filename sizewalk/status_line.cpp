/*
 * Draws and blanks the page prompt on row 25 and empties the report window. The two status-line
 * calls widen the window to the full screen, write, then select the report window and its colours
 * again.
 */
#include "sizewalk/status_line.h"

#include <optional>

#include "platform/console.h"
#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

namespace {

constexpr int kStatusRow = 25;
constexpr int kStatusColumn = 4;

void select_report_window() {
    set_view(kReportLeft, kReportTop, kReportRight, kReportBottom);
}

}  // namespace

void show_page_prompt() {
    set_view(1, 1, 80, 25);
    locate(kStatusRow, kStatusColumn);
    set_colors(0, kDesktopBackground);
    set_colors(15);
    write_text(kPromptMark);
    // One argument changes the foreground alone, so mark and prompt both stand on the desktop
    // background.
    set_colors(0);
    write_text(" Press any key to continue...");
    select_report_window();
    set_colors(kReportForeground, kReportBackground);
}

void clear_status_line() {
    set_view(1, 1, 80, 25);
    locate(kStatusRow, kStatusColumn);
    set_cursor_visible(false);
    set_colors(std::nullopt, kDesktopBackground);
    write_text(kStatusBlank);
    select_report_window();
    set_colors(kReportForeground, kReportBackground);
}

void clear_report_window() {
    select_report_window();
    clear_screen();
}

}  // namespace ferrule::sizewalk
