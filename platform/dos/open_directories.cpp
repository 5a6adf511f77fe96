#include "platform/dos/open_directories.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime_error.h"

namespace ferrule::dos {

namespace {

struct Held {
    DirectoryIdentity identity;
    DirectoryIdentity parent;
    UniqueFd fd;
    std::uint64_t used = 0;
};

std::vector<Held>& held() {
    static std::vector<Held> directories;
    return directories;
}

std::uint64_t next_use() {
    static std::uint64_t clock = 0;
    return ++clock;
}

// Closes the directory held longest unused, other than `keep`; false when there is none.
bool close_one(int keep) {
    auto& all = held();
    auto oldest = all.end();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->fd.get() != keep && (oldest == all.end() || it->used < oldest->used)) oldest = it;
    if (oldest == all.end()) return false;
    all.erase(oldest);
    return true;
}

template <typename Open>
UniqueFd with_room(int keep, Open open) {
    for (;;) {
        UniqueFd fd(open());
        if (fd) return fd;
        if (errno == ENOMEM) runtime_error(kOutOfStringSpace);
        if (errno != EMFILE && errno != ENFILE) return fd;
        const int saved = errno;
        if (!close_one(keep)) {
            errno = saved;
            runtime_error(kOutOfStringSpace);
        }
    }
}

bool is_directory(int fd, const DirectoryIdentity& identity) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == identity.device && st.st_ino == identity.inode;
}

Held* find(const DirectoryIdentity& identity) {
    for (Held& h : held())
        if (h.identity == identity) return &h;
    return nullptr;
}

int held_fd(const DirectoryListing& listing) {
    if (!listing.parent) return listing.top->fd.get();
    Held* h = find(listing.identity);
    if (!h) return -1;
    h->used = next_use();
    return h->fd.get();
}

int hold(const DirectoryListing& listing, UniqueFd fd) {
    const int kept = fd.get();
    hold_directory(listing, std::move(fd));
    return kept;
}

}  // namespace

int held_directory_fd(const DirectoryListing& listing) {
    return held_fd(listing);
}

UniqueFd open_directory_at(int at, const char* name) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    return with_room(at, [&] { return ::openat(at, name, kFlags); });
}

UniqueFd duplicate_directory(int fd) {
    return with_room(fd, [&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
}

void hold_directory(const DirectoryListing& listing, UniqueFd fd) {
    if (Held* h = find(listing.identity)) {
        h->fd = std::move(fd);
        h->used = next_use();
        return;
    }
    if (held().size() >= kHeldDirectories) close_one(-1);
    held().push_back({listing.identity, listing.parent->identity, std::move(fd), next_use()});
}

int directory_fd(const DirectoryListing& listing) {
    if (const int fd = held_fd(listing); fd >= 0 || !listing.parent) return fd;

    // Coming back up from a child that is still held.
    int child = -1;
    for (const Held& h : held())
        if (h.parent == listing.identity) child = h.fd.get();
    if (child >= 0) {
        UniqueFd fd = open_directory_at(child, "..");
        if (fd && is_directory(fd.get(), listing.identity)) return hold(listing, std::move(fd));
    }

    // Down by name from the nearest ancestor that is held (one read from a path always is).
    std::vector<const DirectoryListing*> below;
    const DirectoryListing* at = &listing;
    int base = held_fd(*at);
    while (base < 0 && at->parent) {
        below.push_back(at);
        at = at->parent.get();
        base = held_fd(*at);
    }
    for (auto it = below.rbegin(); it != below.rend() && base >= 0; ++it) {
        UniqueFd fd = open_directory_at(base, std::string((*it)->own_name()).c_str());
        if (!fd || !is_directory(fd.get(), (*it)->identity)) return -1;
        base = hold(**it, std::move(fd));
    }
    return base;
}

}  // namespace ferrule::dos
