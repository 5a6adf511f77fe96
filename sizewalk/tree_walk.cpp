#include "sizewalk/tree_walk.h"

#include <string_view>

#include "platform/console.h"
#include "platform/dos/deep_stack.h"
#include "platform/dos/dir_search.h"
#include "platform/runtime_error.h"
#include "sizewalk/directory_line.h"
#include "sizewalk/disk/disk_services.h"
#include "sizewalk/ncdu_export.h"
#include "sizewalk/status_line.h"
#include "sizewalk/text_report.h"
#include "sizewalk/unreadable_directories.h"

namespace ferrule::sizewalk {

namespace {

constexpr std::string_view kAllEntries = "*.*";
constexpr std::size_t kPathWidth = 45;

constexpr int kHeaderColour = 12;
constexpr int kEmptyColour = 14;
constexpr int kLineColour = 15;
constexpr int kUnknownColour = 12;

// The path without its trailing "\", keeping its rightmost characters when too long.
std::string_view display_path(const std::string& path) {
    std::string_view shown(path);
    shown.remove_suffix(1);
    if (shown.size() > kPathWidth) shown.remove_prefix(shown.size() - kPathWidth);
    return shown;
}

void write_directory_line(ReportState& state, const DirectoryCount& count,
                          const std::string& path) {
    if (state.header_shown == 0) {
        set_colors(kHeaderColour);
        write_text(kColumnHeader);
        end_line();
    }
    state.header_shown = 1;
    set_colors(!count.entries_known || !count.bytes_known ? kUnknownColour
               : count.bytes == 0                         ? kEmptyColour
                                                          : kLineColour);
    write_text(directory_figures(count));
    write_text(display_path(path));
    end_line();
}

void turn_page_when_full(ReportState& state) {
    ++state.lines_on_page;
    if (state.lines_on_page <= state.page_length) return;
    show_page_prompt();
    if (next_key() == kEscapeKey) throw WalkAbandoned{};
    clear_status_line();
    clear_report_window();
    state.lines_on_page = 1;
    state.header_shown = 0;
}

// The directory's line on the screen, paged; or in the text report, which has no pages; or
// its entries in the export. Kept out of the walk's own frame, of which a deep walk keeps
// one per level.
[[gnu::noinline]] void report_directory(ReportState& state, const DirectoryCount& count,
                                        const std::string& path) {
    if (state.ncdu) {
        export_entered_directory(*state.ncdu, state, count, path);
        return;
    }
    if (state.text) {
        write_text_line(*state.text, state, count, path);
        return;
    }
    write_directory_line(state, count, path);
    turn_page_when_full(state);
}

// Esc typed meanwhile; the text report and the export read no keys.
[[gnu::noinline]] bool escape_typed(const ReportState& state) {
    return !state.text && !state.ncdu && read_key_now() == kEscapeKey;
}

[[gnu::noinline]] void leave_directory(ReportState& state) {
    if (state.ncdu) export_left_directory(*state.ncdu);
}

// The first name of the search of `path` followed by "*.*" under the directory mask. The
// search text is the path itself, grown for the call and given back as it was: a deep path
// is long, and copying it at every level would cost the square of the depth.
[[gnu::noinline]] std::string first_name(std::string& path) {
    path += kAllEntries;
    std::string name = dos::find_first(path, dos::kDirectory);
    path.resize(path.size() - kAllEntries.size());
    return name;
}

// The directory counted, its line reported and, when unreadable, noted; whether its entries
// could be listed. The count stays in this frame, not in the walk's.
[[gnu::noinline]] bool count_and_report(ReportState& state, std::string& path) {
    const DirectoryCount count = count_directory(path);
    report_directory(state, count, path);
    if (!count.bytes_known) note_unreadable(state, count, path);
    return count.entries_known;
}

// The search's next name, or its first under `path`, into `name`: the names the search
// gives are made here, not among the walk's own values.
[[gnu::noinline]] void first_subdirectory(std::string& name, std::string& path) {
    name = first_name(path);
}

[[gnu::noinline]] void next_subdirectory(std::string& name) {
    name = dos::find_next();
}

}  // namespace

// Out of line, like the line's writing: not part of the walk's frame.
[[gnu::noinline]] DirectoryCount count_directory(std::string& path) {
    DirectoryCount count;
    std::string name = first_name(path);
    const dos::DirectoryRead read = disk::directory_read();
    count.entries_known = read != dos::DirectoryRead::unreadable;
    count.bytes_known = read == dos::DirectoryRead::whole;
    while (!name.empty()) {
        ++count.entries;
        count.bytes += disk::entry_size();
        name = dos::find_next();
    }
    return count;
}

void walk_directory(ReportState& state, std::string& path) {
    // As deep as memory allows; past that, as when memory runs out.
    if (dos::deep_stack_nearly_full()) runtime_error(kOutOfStringSpace);
    // The level above is in the middle of its own search, kept in the one current record.
    const dos::SearchRecord saved = disk::transfer_area_address();
    const bool listed = count_and_report(state, path);

    // A deep walk keeps this frame once per level: what it holds is kept to the search
    // record it gives back, the subdirectory's name and the length of the path.
    std::string name;
    if (listed) first_subdirectory(name, path);
    while (!name.empty()) {
        // Only a plain directory is entered: one with any other bit (archive, or a mount
        // point's) has been counted but gets no line.
        if (disk::entry_attribute() == dos::kDirectory) {
            const std::size_t length = path.size();
            path += name;
            path += '\\';
            walk_directory(state, path);
            path.resize(length);
        }
        if (escape_typed(state)) throw WalkAbandoned{};
        next_subdirectory(name);
    }
    leave_directory(state);
    disk::transfer_area_address() = saved;
}

}  // namespace ferrule::sizewalk
