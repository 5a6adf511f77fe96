/*
 * Maps drive letters to host directories and back, reading the environment and the file system
 * afresh on each call, with nothing cached. Drive directories are resolved before use, so finding
 * the drive that holds a path is a plain prefix comparison, made letter by letter. The current
 * drive and its current directory are worked out from the host's working directory in the same
 * way.
 */
#include "platform/dos/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/dos/host_names.h"

namespace ferrule::dos {

namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper_letter(char c) {
    return static_cast<char>(c & ~0x20);
}

// `letter` must be upper case already, as environment names are case-sensitive. The test for an
// empty value comes before the default for C, so that an empty variable can take C away too.
std::optional<std::string> configured_directory(char letter) {
    const std::string variable = std::string("FERRULE_DRIVE_") + letter;
    if (const char* value = std::getenv(variable.c_str())) {
        if (*value == '\0') return std::nullopt;
        return std::string(value);
    }
    if (letter == 'C') return std::string("/");
    return std::nullopt;
}

std::optional<std::string> resolved(const std::string& path) {
    // With a null buffer realpath allocates the result with malloc, so it has to go back through
    // free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

std::optional<std::string> working_directory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return std::nullopt;
    return std::string(cwd.get());
}

// The part of `path` below `root`: "" when it is `root` itself, "home/ann" for /home/ann
// below "/"; nullopt when `root` does not hold it.
std::optional<std::string> path_below(const std::string& path, const std::string& root) {
    if (path == root) return std::string();
    // `prefix` counts the root and the slash after it; "/" is its own slash. For the root
    // "/home/ann" it is 10, and "/home/anna/x" is turned down because its character at index 9 is
    // "a", not "/".
    const std::size_t prefix = root == "/" ? 1 : root.size() + 1;
    if (path.size() <= prefix || !path.starts_with(root) || path[prefix - 1] != '/')
        return std::nullopt;
    return path.substr(prefix);
}

}  // namespace

std::optional<std::string> drive_setting(char letter) {
    if (!is_letter(letter)) return std::nullopt;
    return configured_directory(upper_letter(letter));
}

std::optional<std::string> drive_directory(char letter) {
    if (!is_letter(letter)) return std::nullopt;
    const auto configured = configured_directory(upper_letter(letter));
    if (!configured) return std::nullopt;
    auto directory = resolved(*configured);
    struct stat st {};
    // Listing a directory takes read permission and reaching what is in it takes search
    // permission, so both are asked for.
    if (!directory || ::stat(directory->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(directory->c_str(), R_OK | X_OK) != 0)
        return std::nullopt;
    return directory;
}

std::optional<std::string> working_directory_below(const std::string& root) {
    const auto cwd = working_directory();
    if (!cwd) return std::nullopt;
    return path_below(*cwd, root);
}

std::optional<HeldDirectory> drive_holding(const std::string& host_directory) {
    std::optional<HeldDirectory> best;
    std::size_t best_length = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const auto directory = drive_directory(letter);
        if (!directory) continue;
        auto below = path_below(host_directory, *directory);
        if (!below) continue;
        // The strict comparison lets the earlier letter win when two drives have the same
        // directory. `best_length` is 0 only while nothing has been found.
        if (directory->size() + 1 > best_length) {
            best = HeldDirectory{letter, std::move(*below)};
            best_length = directory->size() + 1;
        }
    }
    return best;
}

char current_drive() {
    const auto cwd = working_directory();
    if (!cwd) return 'C';
    const auto held = drive_holding(*cwd);
    return held ? held->drive : 'C';
}

std::string current_directory(std::string_view drive, const Place& at) {
    const char letter = drive.empty() ? current_drive() : drive.front();
    const auto root = drive_directory(letter);
    if (!root) runtime_error(kIllegalFunctionCall, at);
    std::string text{upper_letter(letter), ':', '\\'};
    // When the working directory lies outside this drive, the text stays at the root, such as
    // "D:\".
    const std::string below = working_directory_below(*root).value_or("");
    for (char& c : text.append(display_name(below)))
        if (c == '/') c = '\\';
    return text;
}

}  // namespace ferrule::dos
