#pragma once
// The host directories the search holds open: a few at most, whatever the depth of a walk,
// so that a deep tree never runs the process out of descriptors. A reading whose directory
// is no longer held has it opened again, from a held child by ".." (the way a walk comes
// back up) or from its parent by its name (never by a path, which a symbolic link could
// redirect), and checked to be the same directory by device and inode.

#include "platform/dos/directory_listing.h"
#include "platform/unique_fd.h"

namespace ferrule::dos {

// How many directories are held open at most, besides those read from a host path.
inline constexpr std::size_t kHeldDirectories = 16;

// The descriptor of the listing's directory, or -1 when it is no longer there. Valid until
// the next call of any function here.
int directory_fd(const DirectoryListing& listing);

// The descriptor held open for the listing's directory, or -1 when none is held: never opens
// one. Valid until the next call of any function here.
int held_directory_fd(const DirectoryListing& listing);

// Holds `fd`, open on the directory of `listing` (a reading with a parent), for
// directory_fd; the directory held longest unused is closed to make room.
void hold_directory(const DirectoryListing& listing, UniqueFd fd);

// `name` in the directory `at` (or AT_FDCWD) opened as a directory, not following a
// symbolic link; an invalid descriptor with errno set when it cannot be. When the process
// has no descriptor left, held directories are closed to make room (never `at`); when none
// is left to close, or the host is out of memory, the program stops with run-time error 14:
// a limit of the program's own is never taken for a directory that cannot be read.
UniqueFd open_directory_at(int at, const char* name);

// A second descriptor of the open directory `fd`, made room for in the same way.
UniqueFd duplicate_directory(int fd);

}  // namespace ferrule::dos
