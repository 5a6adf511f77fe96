#include "sizewalk/report.h"

#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos/dir_search.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"
#include "platform/dos/read_ahead.h"
#include "platform/version.h"
#include "sizewalk/arguments.h"
#include "sizewalk/directory_line.h"
#include "sizewalk/export_input.h"
#include "sizewalk/export_report.h"
#include "sizewalk/host_paths.h"
#include "sizewalk/ncdu_export.h"
#include "sizewalk/printer_output.h"
#include "sizewalk/progress_line.h"
#include "sizewalk/queries.h"
#include "sizewalk/refusals.h"
#include "sizewalk/report_screen.h"
#include "sizewalk/screen_save.h"
#include "sizewalk/status_line.h"
#include "sizewalk/text_report.h"
#include "sizewalk/tree_walk.h"

namespace ferrule::sizewalk {

namespace {

constexpr int kFirstFloppyLimit = 3;  // drive numbers below it: A, B and the current drive
constexpr int kPageLength = 18;
constexpr int kUnreadableColour = 12;

// The command line, the directory a host path names, and the drive query; state.refusal
// says whether the drive or path can be reported.
void take_argument(ReportState& state, std::string_view tail, std::string_view host_tail) {
    read_command_line(state, tail, host_tail);
    if (state.imported) {
        take_export_root(state);
        return;
    }
    if (!state.host_argument.empty()) locate_host_argument(state);
    if (state.refusal != Refusal::none) return;
    query_drive(state, state.drive_text);
    if (state.bytes_per_sector > 0) return;
    state.refusal =
        state.drive_number < kFirstFloppyLimit ? Refusal::drive_not_ready : Refusal::invalid_drive;
}

// A host path has its root already; a DOS form gets it from the drive text.
void choose_report_root(ReportState& state) {
    if (state.host_argument.empty()) state.report_root = report_root_for(state.drive_text);
    choose_host_root(state);
}

struct VolumeLine {
    std::string shown;    // on the screen
    std::string printed;  // on the printer: no full stop after "has no label"
};

VolumeLine volume_line(ReportState& state) {
    // The label is the drive's, also when the report starts below its root.
    const std::string labelled_directory =
        state.host_argument.empty() ? state.report_root : state.report_root.substr(0, 3);
    state.volume_label = dos::find_first(labelled_directory, dos::kVolumeLabel);
    const bool labelled = !state.volume_label.empty();
    // A label longer than eight characters comes in the 8.3 form, with a dot.
    std::erase(state.volume_label, '.');
    VolumeLine line;
    line.printed = "Volumn in drive " + state.report_root.substr(0, 1) +
                   (labelled ? " is " + state.volume_label : " has no label");
    line.shown = line.printed + (labelled ? "" : ".");
    return line;
}

// The walk of the whole tree, with readers fetching ahead of it; or the export's lines.
void walk_from_root(ReportState& state) {
    if (state.imported) {
        state.import_fault = report_exported_tree(state);
        return;
    }
    const dos::ReadAhead readers(state.host_root);
    std::string path = state.report_root;
    walk_directory(state, path);
}

void start_up(ReportState& state, std::string_view tail, std::string_view host_tail) {
    save_screen(state.saved_screen);
    state.lines_on_page = 0;
    state.header_shown = 0;
    take_argument(state, tail, host_tail);
    draw_report_screen();
}

// False, with the reason in the report window, when the drive or path cannot be read.
bool drive_accepted(const ReportState& state) {
    if (state.refusal == Refusal::none) return true;
    locate(1, 4);
    write_text(refusal_message(state));
    return false;
}

// False, with the reason in the report window, when the printer is asked for and not ready.
bool printer_accepted(ReportState& state) {
    if (state.printer_flag != 1 || printer_ready()) return true;
    state.refusal = Refusal::printer_not_ready;
    locate(1, 4);
    write_text(refusal_message(state));
    end_line();
    return false;
}

void report_drive(ReportState& state) {
    choose_report_root(state);
    clear_screen();
    state.page_length = kPageLength;
    if (!printer_accepted(state)) return;
    const VolumeLine volume = volume_line(state);
    locate(std::nullopt, 2);
    write_text(volume.shown);
    end_line();
    if (state.printer_flag == 1) print_line(state, volume.printed);
    state.lines_on_page = 2;
    try {
        walk_from_root(state);
    } catch (const WalkAbandoned&) {
        // Esc: the walk's levels are gone; the close follows as after a whole walk.
    }
    // An export that ends early, as one written over meanwhile: its lines stand, and the
    // reason follows them, where the next line would have been.
    if (!state.import_fault.empty()) {
        set_colors(kUnreadableColour);
        write_text("Export file: " + state.import_fault);
        end_line();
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

[[noreturn]] void end_refused(const std::string& report) {
    throw ProgramEnd{kRefusedStatus, report, {}};
}

void end_if_export_faulty(const ReportState& state) {
    if (!state.import_fault.empty())
        end_refused(export_fault_line(*state.imported, state.import_fault));
}

// How the text report names its root: as the host spells a host path, else as typed.
std::string root_text(const ReportState& state, bool utf8) {
    std::string text;
    if (const auto held = dos::drive_holding(state.host_directory);
        !state.host_argument.empty() && held) {
        text = {held->drive, ':'};
        if (held->below.empty()) return text;
        text += '\\';
        const std::size_t start = text.size();
        dos::append_whole_name(text, held->below);
        for (std::size_t i = start; i < text.size(); ++i)
            if (text[i] == '/') text[i] = '\\';
        return text;
    }
    append_printable_text(
        text, std::string_view(state.report_root).substr(0, state.report_root.size() - 1), utf8);
    return text;
}

// The walk in the export, and nothing else but the volume line on the printer.
void export_report(ReportState& state) {
    const std::unique_ptr<NcduExport> ncdu = start_export(state.export_path, FERRULE_VERSION);
    const VolumeLine volume = volume_line(state);
    if (state.printer_flag == 1) print_line(state, volume.printed);
    state.ncdu = ncdu.get();
    walk_from_root(state);
    state.ncdu = nullptr;
    finish_export(*ncdu);
}

}  // namespace

void run_report(ReportState& state, std::string_view tail, std::string_view host_tail) {
    start_up(state, tail, host_tail);
    if (drive_accepted(state)) report_drive(state);
    close_report(state);
    if (state.refusal != Refusal::none) end_refused(refusal_hint(state));
    end_if_export_faulty(state);
}

void run_text_report(ReportState& state, std::string_view tail, std::string_view host_tail) {
    take_argument(state, tail, host_tail);
    if (state.refusal == Refusal::none) {
        choose_report_root(state);
        if (state.printer_flag == 1 && !printer_ready()) state.refusal = Refusal::printer_not_ready;
    }
    if (state.refusal != Refusal::none) {
        std::string message = "sizewalk: ";
        append_printable_text(message, refusal_message(state), utf8_locale());
        end_refused(message + "\n" + refusal_hint(state));
    }
    // Owned here, so that the line is gone before any message that ends the walk.
    ProgressLine progress(state.quiet, state.export_path.empty() || state.export_path == "-");
    state.progress = &progress;
    if (!state.export_path.empty()) {
        export_report(state);
        state.progress = nullptr;
        return;
    }
    TextReport text;
    text.root = state.report_root;
    text.root_text = root_text(state, text.utf8);
    text.tsv = state.tsv;
    text.line_end = state.null_ends ? '\0' : '\n';
    const VolumeLine volume = volume_line(state);
    if (!text.tsv) {
        write_text_report_line(text, volume.shown);
        write_text_report_line(text, kColumnHeader);
    }
    if (state.printer_flag == 1) print_line(state, volume.printed);
    state.text = &text;
    walk_from_root(state);
    state.text = nullptr;
    if (state.total) write_total_line(text);
    state.progress = nullptr;
    finish_text_report(text);
    end_if_export_faulty(state);
}

}  // namespace ferrule::sizewalk
