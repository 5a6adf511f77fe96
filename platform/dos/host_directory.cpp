/*
 * Takes a path written the host's way to the drive that holds it and to its DOS spelling. A
 * leading "~" is expanded, symbolic links are resolved, and the outcome must be a directory before
 * the drives are searched for it. The result starts out as missing and is filled in stage by
 * stage, so each early return hands back what is known by then.
 */
#include "platform/dos/host_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/dos/drives.h"
#include "platform/dos/host_names.h"

namespace ferrule::dos {

namespace {

// A HOME that is set but empty counts as unset; the password entry of the real user ID is asked
// next.
std::optional<std::string> home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir)
        return std::string(user->pw_dir);
    return std::nullopt;
}

// `path` with a leading "~" replaced by the home directory.
std::optional<std::string> expanded(std::string_view path) {
    // Only "~" alone or before a slash is expanded; "~ann" stays an ordinary relative name.
    if (path != "~" && !path.starts_with("~/")) return std::string(path);
    auto home = home_directory();
    if (!home) return std::nullopt;
    // Dropping just the "~" keeps the slash: "~/x" becomes "/home/ann/x" for the home "/home/ann".
    return *home + std::string(path.substr(1));
}

std::optional<std::string> resolved_directory(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    struct stat st {};
    if (!real || ::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return std::string(real.get());
}

}  // namespace

bool is_host_path(std::string_view text) {
    return text.starts_with('/') || text.starts_with("./") || text.starts_with("../") ||
           text.starts_with("~/") || text == "." || text == ".." || text == "~";
}

bool directory_here(std::string_view name) {
    struct stat st {};
    return !name.empty() && ::stat(std::string(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_bare_directory_name(std::string_view text) {
    return text.size() >= 2 && text.find_first_of(":\\") == std::string_view::npos &&
           directory_here(text);
}

LocatedDirectory locate_host_directory(std::string_view path) {
    LocatedDirectory located;
    const auto full = expanded(path);
    const auto host = full ? resolved_directory(*full) : std::nullopt;
    if (!host) return located;
    located.host = *host;
    const auto held = drive_holding(located.host);
    // `host` is already filled in here, so the caller can still name the directory that no drive
    // holds.
    if (!held) {
        located.found = LocatedDirectory::Found::on_no_drive;
        return located;
    }
    located.found = LocatedDirectory::Found::directory;
    located.drive = held->drive;
    located.below = held->below;
    // The drive's own directory is written "C:" with no "\", unlike current_directory, which gives
    // "C:\".
    located.dos_path = {held->drive, ':'};
    if (!held->below.empty()) {
        located.dos_path += '\\';
        for (char& c : located.dos_path.append(display_name(held->below)))
            if (c == '/') c = '\\';
    }
    return located;
}

}  // namespace ferrule::dos
