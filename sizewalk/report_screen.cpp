#include "sizewalk/report_screen.h"

#include <optional>
#include <string>

#include "platform/console.h"
#include "sizewalk/report_state.h"

namespace ferrule::sizewalk {

namespace {

constexpr char kUpperHalf = '\xDF';
constexpr char kLowerHalf = '\xDC';
constexpr std::string_view kKeyHint =
    "Esc\xF9"
    "Exit";

}  // namespace

void draw_report_screen() {
    set_cursor_visible(false);
    set_colors(kDesktopForeground, kDesktopBackground, kDesktopBorder);
    clear_screen();

    set_view(1, 1, 78, 23);
    set_colors(std::nullopt, 1);
    clear_screen();
    set_colors(15);
    // The bottom edge and the last side block end in the window's bottom-right cell; the
    // console leaves the scroll for a next character, which never comes.
    locate(1, 1);
    write_text(std::string(78, kUpperHalf));
    locate(23, 1);
    write_text(std::string(78, kLowerHalf));
    for (int row = 1; row <= 23; ++row) {
        locate(row, 1);
        write_text(kBlock);
        locate(row, 78);
        write_text(kBlock);
    }
    locate(1, 14);
    write_text(kTitleText);

    set_view(1, 1, 80, 25);
    set_colors(0, 3);
    for (int row = 2; row <= 24; ++row) {
        locate(row, 79);
        write_text(kBlock);
    }
    locate(24, 2);
    write_text(std::string(78, kUpperHalf));
    locate(25, 69);
    write_text(kKeyHint);

    set_view(kReportLeft, kReportTop, kReportRight, kReportBottom);
    set_colors(kReportForeground, kReportBackground);
}

}  // namespace ferrule::sizewalk
