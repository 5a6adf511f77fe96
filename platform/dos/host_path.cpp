// DOS paths to host paths, one component at a time.

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dir_handle.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"

namespace ferrule::dos {

namespace {

// `root` must not be empty, as its last character is read. A slash goes in only where none is, so
// "/" and "home" make "/home".
std::string joined(const std::string& root, const std::vector<std::string>& parts) {
    std::string path = root;
    for (const std::string& part : parts) {
        if (path.back() != '/') path += '/';
        path += part;
    }
    return path;
}

// A slash at position 0 marks an empty piece, which is left out, so doubled slashes add nothing.
std::vector<std::string> split_host(std::string_view relative) {
    std::vector<std::string> parts;
    while (!relative.empty()) {
        const std::size_t end = relative.find('/');
        if (end != 0) parts.emplace_back(relative.substr(0, end));
        if (end == std::string_view::npos) break;
        relative.remove_prefix(end + 1);
    }
    return parts;
}

// lstat looks at the link itself, so a symbolic link whose target is gone still exists here.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A symbolic link to a directory is not one here, which is what keeps host_path from following
// links on its way.
bool is_real_directory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host name in `directory` that `component` names: the one spelt like it, else the first
// that shows exactly as it does, else the first that shows as it does ignoring case.
std::optional<std::string> matching_name(const std::string& directory, std::string_view component) {
    // No host name holds these; passed on, they would reach another file than the one named.
    if (component.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return std::nullopt;
    const std::string spelt = host_spelling(component);
    const std::string prefix = directory.back() == '/' ? directory : directory + '/';
    // An exact spelling is found without reading the directory.
    if (exists(prefix + spelt)) return spelt;

    DirHandle handle(::opendir(directory.c_str()));
    if (!handle) return std::nullopt;
    std::optional<std::string> ignoring_case;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string shown = display_name(name);
        // An exact match ends the search, but one that ignores case is only remembered, because a
        // later entry may still match exactly. Among several of those the first in the host's
        // reading order wins.
        if (shown == component) return std::string(name);
        if (!ignoring_case && same_name_ignoring_case(shown, component))
            ignoring_case = std::string(name);
    }
    return ignoring_case;
}

}  // namespace

// Builds a list of host names below the drive's directory, starting from the working directory for
// a relative path, and looks each component up in the directory reached so far. With C: at "/" and
// the working directory "/home/ann", "..\bob" cuts the list to "home", then adds "bob" for
// "/home/bob" if that exists.
std::optional<std::string> host_path(std::string_view dos_path) {
    const auto parsed = parse_dos_path(dos_path);
    if (!parsed) return std::nullopt;
    const auto root = drive_directory(parsed->drive ? parsed->drive : current_drive());
    if (!root) return std::nullopt;

    std::vector<std::string> parts;
    if (!parsed->absolute) parts = split_host(working_directory_below(*root).value_or(""));
    for (std::size_t i = 0; i < parsed->components.size(); ++i) {
        const std::string_view component = parsed->components[i];
        if (component == ".") continue;
        if (component == "..") {
            // Dropping the last name really is going up, because every name passed so far was
            // checked to be a real directory and not a link. With the list empty, ".." does
            // nothing.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        auto name = matching_name(joined(*root, parts), component);
        if (!name) return std::nullopt;
        parts.push_back(std::move(*name));
        const bool last = i + 1 == parsed->components.size();
        // The last component may be a file or a link; only those with something after them must be
        // directories.
        if (!last && !is_real_directory(joined(*root, parts))) return std::nullopt;
    }
    return joined(*root, parts);
}

}  // namespace ferrule::dos
