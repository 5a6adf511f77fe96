#include "sizewalk/unreadable_directories.h"

#include <cstring>

#include "platform/dos/dir_search.h"
#include "platform/dos/directory_listing.h"
#include "platform/dos/host_names.h"
#include "sizewalk/host_paths.h"

namespace ferrule::sizewalk {

void note_unreadable(ReportState& state, const std::string& path) {
    ++state.unreadable_directories;
    if (state.unreadable_lines.size() >= state.named_unreadable) return;
    // Why: the directory's reading failed, or some entry of it could not be examined.
    const int cause = dos::current_search_record().read_error;
    std::string line = "sizewalk: cannot read directory '";
    dos::append_whole_name(line, host_path_of(state, path));
    line += "': ";
    line += cause != 0 ? std::strerror(cause) : "cause unknown";
    state.unreadable_lines.push_back(std::move(line));
}

}  // namespace ferrule::sizewalk
