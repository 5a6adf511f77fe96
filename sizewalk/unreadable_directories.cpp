/*
 * Two entry points share one helper that counts the directory and, while there is room, builds its
 * message; they differ in where the cause comes from.
 */
#include "sizewalk/unreadable_directories.h"

#include <cstring>
#include <string_view>

#include "platform/dos/dir_search.h"
#include "platform/dos/directory_listing.h"
#include "platform/dos/host_names.h"
#include "sizewalk/host_paths.h"

namespace ferrule::sizewalk {

namespace {

void note(ReportState& state, const std::string& path, std::string_view cause) {
    // Counted before the limit is tested: from an empty state with a limit of 2, three failures
    // give a count of 3 and two lines.
    ++state.unreadable_directories;
    if (state.unreadable_lines.size() >= state.named_unreadable) return;
    std::string line = "sizewalk: cannot read directory '";
    dos::append_whole_name(line, host_path_of(state, path));
    line += "': ";
    line += cause;
    state.unreadable_lines.push_back(std::move(line));
}

}  // namespace

// Call it before another search replaces the current record, which holds the cause.
void note_unreadable(ReportState& state, const std::string& path) {
    // Why: the directory's reading failed, or some entry of it could not be examined.
    const int cause = dos::current_search_record().read_error;
    note(state, path, cause != 0 ? std::strerror(cause) : "cause unknown");
}

void note_unreadable_exported(ReportState& state, const std::string& path) {
    note(state, path, "not read when exported");
}

}  // namespace ferrule::sizewalk
