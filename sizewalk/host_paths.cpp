/*
 * Finds the host's spelling of the directories being reported, by joining the names below the root
 * to the root's host path. Those names come from the export or the search, or else are derived
 * from the DOS path, so the root must be chosen before other paths are asked for.
 */
#include "sizewalk/host_paths.h"

#include <optional>

#include "platform/dos/dir_search.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"

namespace ferrule::sizewalk {

namespace {

// Stops at one character, so that "/" stays the root.
void without_trailing_slash(std::string& path) {
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
}

}  // namespace

void choose_host_root(ReportState& state) {
    if (!state.host_argument.empty()) {
        state.host_root = state.host_directory;
        return;
    }
    // A DOS root that names no host directory (1:\ from the argument 1) keeps its DOS name.
    state.host_root = dos::host_path(state.report_root)
                          .value_or(state.report_root.substr(0, state.report_root.size() - 1));
    without_trailing_slash(state.host_root);
}

std::optional<std::string> names_below_root(const ReportState& state, const std::string& path) {
    if (state.exported_below) return *state.exported_below;
    return dos::host_names_below(path, state.report_root);
}

std::string host_path_of(const ReportState& state, const std::string& path) {
    if (path == state.report_root) return state.host_root;
    std::string below;
    if (const std::optional<std::string> host = names_below_root(state, path)) {
        below = *host;
    } else {
        // Without known names the DOS path is respelled: below C:\, "C:\src\lib\" leaves
        // "src\lib\", which loses its last backslash and becomes "src/lib".
        below = dos::host_spelling(std::string_view(path).substr(state.report_root.size()));
        below.pop_back();
        for (char& c : below)
            if (c == '\\') c = '/';
    }
    return state.host_root + (state.host_root.ends_with('/') ? "" : "/") + below;
}

}  // namespace ferrule::sizewalk
