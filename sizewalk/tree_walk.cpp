#include "sizewalk/tree_walk.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dos/dir_search.h"
#include "platform/runtime_error.h"
#include "sizewalk/directory_line.h"
#include "sizewalk/disk/disk_services.h"
#include "sizewalk/host_paths.h"
#include "sizewalk/ncdu_export.h"
#include "sizewalk/progress_line.h"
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
    const std::string key = next_key();
    dos::note_walk_waited();
    if (key == kEscapeKey) throw WalkAbandoned{};
    clear_status_line();
    clear_report_window();
    state.lines_on_page = 1;
    state.header_shown = 0;
}

// The first name of the search of `path` followed by "*.*" under the directory mask. The
// search text is the path itself, grown for the call and given back as it was: a deep path
// is long, and copying it at every level would cost the square of the depth.
std::string first_name(std::string& path) {
    path += kAllEntries;
    std::string name = dos::find_first(path, dos::kDirectory);
    path.resize(path.size() - kAllEntries.size());
    return name;
}

// One directory the walk is in: the search its parent has in progress, saved on entry and
// written back on leaving, and where the parent's path ends in the walk's path.
struct Level {
    dos::SearchRecord saved;
    std::size_t parent_path_length = 0;
};

// Enters the directory `path`: saves the search in progress, counts the directory and
// reports its line; gives the first name of its subdirectory search, "" when it has no
// entries to search (or none could be listed).
std::string enter_directory(ReportState& state, std::string& path, std::vector<Level>& levels,
                            std::size_t parent_path_length) {
    levels.push_back({disk::transfer_area_address(), parent_path_length});
    const DirectoryCount count =
        state.ncdu ? export_counted_directory(*state.ncdu, state, path) : count_directory(path);
    report_directory(state, count, path);
    if (!count.bytes_known) note_unreadable(state, path);
    return count.entries_known ? first_name(path) : std::string();
}

// Leaves the deepest directory: puts back the search its parent has in progress.
void leave_directory(ReportState& state, std::string& path, std::vector<Level>& levels) {
    if (state.ncdu) export_left_directory(*state.ncdu);
    disk::transfer_area_address() = std::move(levels.back().saved);
    path.resize(levels.back().parent_path_length);
    levels.pop_back();
}

}  // namespace

void report_directory(ReportState& state, const DirectoryCount& count, const std::string& path) {
    if (state.progress && state.progress->counted(count))
        state.progress->show(host_path_of(state, path));
    if (state.ncdu) return;  // written as it was counted
    if (state.text) {
        write_text_line(*state.text, state, count, path);
        return;
    }
    write_directory_line(state, count, path);
    turn_page_when_full(state);
}

bool escape_typed(const ReportState& state) {
    return !state.text && !state.ncdu && read_key_now() == kEscapeKey;
}

DirectoryCount count_directory(std::string& path) {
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
    // Each directory entered is a level of this stack, not a call: a tree goes as deep as
    // memory allows, on any thread's stack. `name` is the deepest level's subdirectory
    // search, whose place the current search record holds.
    std::vector<Level> levels;
    std::string name = enter_directory(state, path, levels, path.size());
    for (;;) {
        if (name.empty()) {
            leave_directory(state, path, levels);
            if (levels.empty()) return;
        } else if (disk::entry_attribute() == dos::kDirectory) {
            // Only a plain directory is entered: one with any other bit (archive, or a mount
            // point's) has been counted but gets no line.
            const std::size_t length = path.size();
            path += name;
            path += '\\';
            name = enter_directory(state, path, levels, length);
            continue;
        }
        if (escape_typed(state)) throw WalkAbandoned{};
        name = dos::find_next();
    }
}

}  // namespace ferrule::sizewalk
