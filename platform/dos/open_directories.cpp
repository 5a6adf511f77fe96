/*
 * Keeps a bounded set of open directory descriptors and reopens those that were let go. A lookup
 * tries the held set first, then ".." from a held child, then the names down from the nearest held
 * ancestor, and checks the device and inode of what it reopens. A use counter orders the entries,
 * so the one with the lowest stamp that nobody is using goes first.
 */
#include "platform/dos/open_directories.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/runtime_error.h"

namespace ferrule::dos {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Calls `open` again after each descriptor freed, so the loop ends with a descriptor, another kind
// of error, or nothing left to close. Other errors go back to the caller with errno telling why.
template <typename Open>
UniqueFd with_room(HeldDirectories& held, int keep, Open open) {
    for (;;) {
        UniqueFd fd(open());
        if (fd) return fd;
        if (errno == ENOMEM) runtime_error(kOutOfStringSpace);
        if (errno != EMFILE && errno != ENFILE) return fd;
        // Closing descriptors in make_room may change errno, and the message depends on which
        // limit was hit.
        const int saved = errno;
        if (!held.make_room(keep)) {
            errno = saved;
            // Not memory: the limit on open files, which the user can raise.
            runtime_error(kOutOfStringSpace, saved == EMFILE ? "too many open files"
                                                             : "too many open files in the system");
        }
    }
}

// Inode numbers are unique only within one device, so both must match.
bool is_directory(int fd, const DirectoryIdentity& identity) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == identity.device && st.st_ino == identity.inode;
}

// A listing without a parent has its descriptor in `top`, outside the held set, so making room
// never closes it.
int held_fd(HeldDirectories& held, const DirectoryListing& listing) {
    if (!listing.parent) return listing.top->fd.get();
    return held.find(listing.identity);
}

int hold(HeldDirectories& held, const DirectoryListing& listing, UniqueFd fd) {
    const int kept = fd.get();
    hold_directory(held, listing, std::move(fd));
    return kept;
}

}  // namespace

HeldDirectories::HeldDirectories(std::size_t capacity) : capacity_(capacity) {
    held_.reserve(capacity);  // so that holding one more never fails
}

HeldDirectories::Held* HeldDirectories::find_held(const DirectoryIdentity& identity) {
    for (Held& h : held_)
        if (h.identity == identity) return &h;
    return nullptr;
}

// The new stamp is higher than every earlier one, which moves this entry to the back of the queue
// for closing.
int HeldDirectories::find(const DirectoryIdentity& identity) {
    Held* h = find_held(identity);
    if (!h) return -1;
    h->used = ++clock_;
    return h->fd.get();
}

int HeldDirectories::child_of(const DirectoryIdentity& parent) const {
    int child = -1;
    for (const Held& h : held_)
        if (h.parent == parent) child = h.fd.get();
    return child;
}

UniqueFd HeldDirectories::hold(const DirectoryIdentity& identity, const DirectoryIdentity& parent,
                               UniqueFd fd) {
    if (Held* h = find_held(identity)) {
        h->used = ++clock_;
        // An entry in use keeps its descriptor, since a reader may be working with that number;
        // the new one is then handed back instead.
        if (h->users == 0) std::swap(h->fd, fd);
        return fd;
    }
    UniqueFd let_go;
    if (held_.size() >= capacity_) {
        const auto it = oldest(-1);
        if (it == held_.end()) return fd;
        // Moved out before the erase, which would otherwise close it here rather than where the
        // caller chooses.
        let_go = std::move(it->fd);
        held_.erase(it);
    }
    held_.push_back({identity, parent, std::move(fd), ++clock_, 0});
    return let_go;
}

// With stamps 7, 3 and 5, and the entry stamped 3 in use, the one stamped 5 is chosen.
std::vector<HeldDirectories::Held>::iterator HeldDirectories::oldest(int keep) {
    auto found = held_.end();
    for (auto it = held_.begin(); it != held_.end(); ++it)
        if (it->fd.get() != keep && it->users == 0 &&
            (found == held_.end() || it->used < found->used))
            found = it;
    return found;
}

bool HeldDirectories::close_oldest(int keep) {
    const auto it = oldest(keep);
    if (it == held_.end()) return false;
    held_.erase(it);
    return true;
}

bool HeldDirectories::make_room(int keep) {
    return close_oldest(keep) || (elsewhere_ && elsewhere_());
}

UniqueFd HeldDirectories::let_go_oldest() {
    const auto it = oldest(-1);
    if (it == held_.end()) return UniqueFd();
    UniqueFd fd = std::move(it->fd);
    held_.erase(it);
    return fd;
}

// `users` is a count, so several readers can share an entry; it can be closed again once the count
// is back at 0.
void HeldDirectories::use(const DirectoryIdentity& identity, int change) {
    if (Held* h = find_held(identity)) h->users += change;
}

UniqueFd open_directory_at(HeldDirectories& held, int at, const char* name) {
    // `at` is passed as the one to keep, because a retry still opens relative to it.
    return with_room(held, at, [&] { return ::openat(at, name, kDirectoryFlags); });
}

UniqueFd duplicate_directory(HeldDirectories& held, int fd) {
    return with_room(held, fd, [&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
}

UniqueFd open_same_directory(int at, const char* name, const DirectoryIdentity& identity) {
    // Opened without with_room, so a lack of descriptors is just a failure here and closes nothing
    // held.
    UniqueFd fd(::openat(at, name, kDirectoryFlags));
    if (!fd || !is_directory(fd.get(), identity)) return UniqueFd();
    return fd;
}

void hold_directory(HeldDirectories& held, const DirectoryListing& listing, UniqueFd fd) {
    // Whatever the set let go is closed when this goes out of scope.
    const UniqueFd let_go = held.hold(listing.identity, listing.parent->identity, std::move(fd));
}

int directory_fd(HeldDirectories& held, const DirectoryListing& listing) {
    if (const int fd = held_fd(held, listing); fd >= 0 || !listing.parent) return fd;

    // Coming back up from a child that is still held.
    if (const int child = held.child_of(listing.identity); child >= 0) {
        // The child may have been moved to another parent since it was read, so ".." counts only
        // if the identity matches; otherwise the way down by name is tried.
        UniqueFd fd = open_directory_at(held, child, "..");
        if (fd && is_directory(fd.get(), listing.identity))
            return hold(held, listing, std::move(fd));
    }

    // Down by name from the nearest ancestor that is held (one read from a path always is).
    std::vector<const DirectoryListing*> below;
    // For A/B/C with only A held, `below` collects C, then B; going through it backwards opens B
    // in A, then C in B.
    const DirectoryListing* at = &listing;
    int base = held_fd(held, *at);
    while (base < 0 && at->parent) {
        below.push_back(at);
        at = at->parent.get();
        base = held_fd(held, *at);
    }
    for (auto it = below.rbegin(); it != below.rend() && base >= 0; ++it) {
        UniqueFd fd = open_directory_at(held, base, std::string((*it)->own_name()).c_str());
        if (!fd || !is_directory(fd.get(), (*it)->identity)) return -1;
        // Each level is held as it is reached, so a later lookup of it or of something beneath it
        // starts from there.
        base = hold(held, **it, std::move(fd));
    }
    return base;
}

}  // namespace ferrule::dos
