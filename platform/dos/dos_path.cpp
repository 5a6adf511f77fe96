/*
 * Cuts DOS paths into views of the caller's text without copying, so the results are good only
 * while that text lives.
 */
#include "platform/dos/dos_path.h"

namespace ferrule::dos {

namespace {

bool has_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':';
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<DosPath> parse_dos_path(std::string_view path) {
    DosPath parsed;
    if (has_drive(path)) {
        if (!is_letter(path[0])) return std::nullopt;
        // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43); this holds only for letters, hence
        // the check before it.
        parsed.drive = static_cast<char>(path[0] & ~0x20);
        path.remove_prefix(2);
    }
    // Tested after the drive is removed, so "C:\x" is absolute and "C:x" is not.
    parsed.absolute = !path.empty() && path.front() == '\\';
    while (!path.empty()) {
        const std::size_t end = path.find('\\');
        const std::string_view component = path.substr(0, end);
        if (!component.empty()) parsed.components.push_back(component);
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return parsed;
}

SearchPath split_search_path(std::string_view search_path) {
    std::size_t cut = search_path.rfind('\\');
    // Without a "\" the cut falls after the colon: "C:*.TXT" gives "C:" and "*.TXT".
    if (cut == std::string_view::npos && has_drive(search_path)) cut = 1;
    const std::size_t pattern_start = cut == std::string_view::npos ? 0 : cut + 1;
    SearchPath parts{search_path.substr(0, pattern_start), search_path.substr(pattern_start)};
    // An empty search path keeps its empty pattern.
    if (parts.pattern.empty() && !parts.directory.empty()) parts.pattern = "*.*";
    return parts;
}

}  // namespace ferrule::dos
