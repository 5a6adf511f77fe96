#pragma once
// A directory named the host's way (an absolute path, one relative to the working
// directory, or one below the home directory) and the drive that holds it.

#include <string>
#include <string_view>

namespace ferrule::dos {

// Whether `text` is a path in the host's form rather than a DOS one: it begins with "/",
// "./", "../" or "~/", or it is ".", ".." or "~".
bool is_host_path(std::string_view text);

// Whether `text` names a directory in the working directory as a bare name, as `du NAME`
// takes it: two or more characters, no ":" and no "\" (which keep their DOS meaning).
bool is_bare_directory_name(std::string_view text);

// Whether a directory named `name` is in the working directory.
bool directory_here(std::string_view name);

struct LocatedDirectory {
    enum class Found { directory, missing, on_no_drive };
    Found found = Found::missing;
    std::string host;      // symbolic links resolved, e.g. "/home/me/projects"
    char drive = 0;        // the drive whose directory holds it, the longest such winning
    std::string below;     // its part below the drive's directory, "" for the directory itself
    std::string dos_path;  // the drive, ":" and, when below it, "\" and the display names with
                           // "\" between them, e.g. "C:\home\me\projects"
};

// Finds the directory that the host path `path` names ("~" is the home directory). `missing`
// when there is no such directory, or it is something else; `on_no_drive` when no drive
// holds it.
LocatedDirectory locate_host_directory(std::string_view path);

}  // namespace ferrule::dos
