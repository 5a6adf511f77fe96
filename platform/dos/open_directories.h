#pragma once
// The host directories the search holds open: a few at most, whatever the depth of a walk,
// so that a deep tree never runs the process out of descriptors. A reading whose directory
// is no longer held has it opened again, from a held child by ".." (the way a walk comes
// back up) or from its parent by its name (never by a path, which a symbolic link could
// redirect), and checked to be the same directory by device and inode.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/dos/directory_listing.h"
#include "platform/unique_fd.h"

namespace ferrule::dos {

// Open directories, known by their identity, at most `capacity` of them: the one held
// longest unused is closed to make room. The walk has one; the readers ahead of it share
// another under their lock. A directory in use (a reader opening something in it outside
// that lock) is never closed.
class HeldDirectories {
  public:
    explicit HeldDirectories(std::size_t capacity);

    // The descriptor held for `identity`, or -1; finding it counts as a use.
    int find(const DirectoryIdentity& identity);
    // A held directory whose parent is `parent`, or -1: a way back up by "..".
    int child_of(const DirectoryIdentity& parent) const;
    // Keeps `fd`, open on `identity` (whose parent is `parent`), in place of any held for it,
    // making room if need be. Gives back what it let go (the one held before, the one that
    // made room, or `fd` itself without room), for the caller to close where it likes: the
    // readers close it outside their lock.
    [[nodiscard]] UniqueFd hold(const DirectoryIdentity& identity, const DirectoryIdentity& parent,
                                UniqueFd fd);
    // Closes the directory held longest unused that is not `keep` and not in use; false when
    // there is none.
    bool close_oldest(int keep);
    // Makes room for one more descriptor: closes one of its own as close_oldest does, or,
    // when it has none to close, asks `elsewhere` (the walk's readers, to give up theirs);
    // false when neither could.
    bool make_room(int keep);
    void make_room_elsewhere(std::function<bool()> elsewhere) { elsewhere_ = std::move(elsewhere); }
    // Gives up the directory held longest unused, for the caller to close; an invalid
    // descriptor when none is left that is not in use.
    [[nodiscard]] UniqueFd let_go_oldest();
    // Marks the held `identity` in use, or no longer.
    void use(const DirectoryIdentity& identity, int change);
    void clear() { held_.clear(); }

  private:
    struct Held {
        DirectoryIdentity identity;
        DirectoryIdentity parent;
        UniqueFd fd;
        std::uint64_t used = 0;
        int users = 0;
    };
    Held* find_held(const DirectoryIdentity& identity);
    // The one held longest unused that is not `keep` and not in use; held_.end() when none.
    std::vector<Held>::iterator oldest(int keep);

    std::size_t capacity_;
    std::vector<Held> held_;
    std::function<bool()> elsewhere_;
    std::uint64_t clock_ = 0;
};

// How many directories the walk holds open at most, besides those read from a host path.
inline constexpr std::size_t kHeldDirectories = 16;

// The walk's own, below: `held` is the walk's open directories.

// The descriptor of the listing's directory, or -1 when it is no longer there. Valid until
// the next call of any function here.
int directory_fd(HeldDirectories& held, const DirectoryListing& listing);

// Holds `fd`, open on the directory of `listing` (a reading with a parent), for
// directory_fd; the directory held longest unused is closed to make room.
void hold_directory(HeldDirectories& held, const DirectoryListing& listing, UniqueFd fd);

// `name` in the directory `at` (or AT_FDCWD) opened as a directory, not following a
// symbolic link; an invalid descriptor with errno set when it cannot be. When the process
// has no descriptor left, held directories are closed to make room (never `at`); when none
// is left to close, the program stops with run-time error 14 and the cause "too many open
// files", and when the host is out of memory with run-time error 14 too: a limit of the
// program's own is never taken for a directory that cannot be read.
UniqueFd open_directory_at(HeldDirectories& held, int at, const char* name);

// A second descriptor of the open directory `fd`, made room for in the same way.
UniqueFd duplicate_directory(HeldDirectories& held, int fd);

// `name` in the open directory `at`, opened as a directory if it is still the directory
// `identity`; otherwise (or when it cannot be opened) an invalid descriptor. Never stops the
// program: for readers on threads of their own.
UniqueFd open_same_directory(int at, const char* name, const DirectoryIdentity& identity);

}  // namespace ferrule::dos
