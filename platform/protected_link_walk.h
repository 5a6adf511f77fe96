#pragma once
// A path walked one component at a time, as the kernel would walk it, but with the rule of
// protected symbolic links kept whatever the system's setting says: in a sticky directory
// that anyone may write to (/tmp), a link is followed only when it is the user's own or the
// directory owner's. Otherwise another user could plant a link there, at the end of a path or
// anywhere on the way, that turns a file the user writes into one of the user's own files.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace ferrule {

// Why a walk refused to follow a link.
inline constexpr std::string_view kPlantedLink =
    "a symbolic link in a sticky directory that another user owns";
inline constexpr std::string_view kLinkAppeared =
    "a symbolic link that appeared while it was opened";

// Where a path ends: the directory that holds its last component and that component's name
// there, every link on the way followed. The name is not a symbolic link (or was not when it
// was looked at; open it with O_NOFOLLOW) or is not there at all.
struct PathEnd {
    UniqueFd directory;  // O_PATH; not valid when the walk failed
    std::string name;
    int error = 0;             // the errno of the step that failed
    std::string_view refusal;  // why a link was not followed; empty unless one stopped it

    explicit operator bool() const { return static_cast<bool>(directory); }
};

// Walks `path` (relative paths from the working directory). At most 40 links are followed,
// as the kernel follows at most 40 (ELOOP). A component that is missing is an error (ENOENT)
// unless it is the last.
PathEnd walk_to_path_end(std::string_view path);

// An output file opened under the same rule.
struct OpenedFile {
    UniqueFd fd;  // not valid when the file was not opened
    int error = 0;
    std::string_view refusal;  // why, when a link stopped it; else `error` says why
};

// Opens `path` as open(2) with `flags` and `mode` would (O_NOFOLLOW and O_CLOEXEC are added),
// with its links followed only under the rule.
OpenedFile open_without_planted_links(std::string_view path, int flags, mode_t mode);

}  // namespace ferrule
