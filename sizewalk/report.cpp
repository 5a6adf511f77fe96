#include "sizewalk/report.h"

#include <string>

#include "platform/console.h"
#include "platform/dos/dir_search.h"
#include "sizewalk/arguments.h"
#include "sizewalk/printer_output.h"
#include "sizewalk/queries.h"
#include "sizewalk/report_screen.h"
#include "sizewalk/screen_save.h"
#include "sizewalk/status_line.h"
#include "sizewalk/tree_walk.h"

namespace ferrule::sizewalk {

namespace {

constexpr int kFirstFloppyLimit = 3;  // drive numbers below it: A, B and the current drive
constexpr int kPageLength = 18;

void start_up(ReportState& state, std::string_view tail) {
    save_screen(state.saved_screen);
    state.lines_on_page = 0;
    state.header_shown = 0;
    read_command_line(state, tail);
    query_drive(state, state.drive_text);
    draw_report_screen();
}

// False, with the reason in the report window, when the drive cannot be read.
bool drive_accepted(const ReportState& state) {
    if (state.bytes_per_sector > 0) return true;
    locate(1, 4);
    if (state.drive_number < kFirstFloppyLimit) {
        write_text("Not ready reading drive ");
        write_text(state.drive_text);
    } else {
        write_text("Invalid drive specification");
    }
    return false;
}

// False, with the reason in the report window, when the printer is asked for and not ready.
bool printer_accepted(const ReportState& state) {
    if (state.printer_flag != 1 || printer_ready()) return true;
    locate(1, 4);
    write_text("Printer not ready...");
    end_line();
    return false;
}

void write_volume_line(ReportState& state) {
    const bool labelled = !state.volume_label.empty();
    // A label longer than eight characters comes in the 8.3 form, with a dot.
    std::erase(state.volume_label, '.');
    const std::string line = "Volumn in drive " + state.report_root.substr(0, 1) +
                             (labelled ? " is " + state.volume_label : " has no label");
    locate(std::nullopt, 2);
    write_text(line);
    if (!labelled) write_text(".");  // on the screen only
    end_line();
    if (state.printer_flag == 1) print_line(state, line);
}

void report_drive(ReportState& state) {
    state.report_root = report_root_for(state.drive_text);
    clear_screen();
    state.page_length = kPageLength;
    if (!printer_accepted(state)) return;
    state.volume_label = find_first(state.report_root, kVolumeLabel);
    write_volume_line(state);
    state.lines_on_page = 2;
    try {
        std::string path = state.report_root;
        walk_directory(state, path);
    } catch (const WalkAbandoned&) {
        // Esc: the walk's levels are gone; the close follows as after a whole walk.
    }
}

void close_report(ReportState& state) {
    clear_status_line();
    set_view(1, 1, 80, 25);
    set_colors(std::nullopt, std::nullopt, 0);
    locate(25, 4);
    set_cursor_visible(false);
    set_colors(14, 3);
    write_text("  Press any key to exit.");
    next_key();
    restore_screen(state.saved_screen);
    set_cursor_visible(true);
}

}  // namespace

void run_report(ReportState& state, std::string_view tail) {
    start_up(state, tail);
    if (drive_accepted(state)) report_drive(state);
    close_report(state);
}

}  // namespace ferrule::sizewalk
