#include "tests/support/temp_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ferrule::test {

namespace {

[[noreturn]] void fail(std::string_view what, const std::string& path) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// The names in the open directory `fd`, each with whether it is a directory (not following
// links).
std::vector<std::pair<std::string, bool>> entries_of(int fd) {
    std::vector<std::pair<std::string, bool>> entries;
    // fdopendir takes over the descriptor and closedir closes it, so the listing works on one of
    // its own and `fd` stays open for the caller.
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* handle = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!handle) {
        if (own >= 0) ::close(own);
        return entries;
    }
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // A link to a directory counts as no directory, so the caller unlinks the link itself and
        // leaves its target alone.
        const bool directory =
            ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        entries.emplace_back(std::string(name), directory);
    }
    ::closedir(handle);
    return entries;
}

// Removes everything below `path` and then `path`, relative to open directories with one
// held at a time, so that trees deeper than a path can name, or than the limit of open
// files, go too.
void remove_tree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::chmod(path.c_str(), 0700);  // a test may have taken the permissions away
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> below;  // the names from `path` down to `fd`
    while (fd >= 0) {
        std::string next;
        for (const auto& [name, directory] : entries_of(fd)) {
            if (!directory) {
                ::unlinkat(fd, name.c_str(), 0);
            } else if (next.empty()) {
                next = name;
            }
        }
        if (!next.empty()) {
            // A test may have taken its permissions away; when they cannot be given back, the
            // open below fails and says so.
            [[maybe_unused]] const int given_back = ::fchmodat(fd, next.c_str(), 0700, 0);
            const int child =
                ::openat(fd, next.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                ::close(fd);
                fd = child;
                below.push_back(next);
                continue;
            }
        }
        const int parent =
            below.empty() ? -1 : ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        if (fd < 0) break;
        const bool removed = ::unlinkat(fd, below.back().c_str(), AT_REMOVEDIR) == 0;
        below.pop_back();
        if (!removed) {  // what cannot go stays; the rest still goes
            ::close(fd);
            break;
        }
    }
    ::rmdir(path.c_str());
}

}  // namespace

TempTree::TempTree() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ferrule-tree-XXXXXX";
    // mkdtemp replaces the X's in place, which is why it gets the string's own buffer.
    if (!::mkdtemp(pattern.data())) fail("cannot create", pattern);
    // Resolved, so that paths compare equal to what the host gives back.
    char* resolved = ::realpath(pattern.c_str(), nullptr);
    root_ = resolved ? resolved : pattern;
    std::free(resolved);
}

TempTree::~TempTree() {
    remove_tree(root_);
}

std::string TempTree::path(std::string_view relative) const {
    return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

void TempTree::add_file(std::string_view relative, std::string_view content, mode_t mode) {
    const std::string full = path(relative);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create", full);
    const bool written =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!written) fail("cannot write", full);
    // chmod ignores the umask, unlike open: a mode of 0666 under umask 022 stays 0666 instead of
    // becoming 0644.
    set_mode(relative, mode);
}

// A mode without write or search permission keeps an ordinary user from adding entries below, so
// such a mode has to wait until the children are there.
void TempTree::add_directory(std::string_view relative, mode_t mode) {
    const std::string full = path(relative);
    if (::mkdir(full.c_str(), 0700) != 0) fail("cannot create", full);
    set_mode(relative, mode);
}

// The target is stored as given and not looked up, so a link may dangle or be relative to its own
// directory.
void TempTree::add_symlink(std::string_view relative, std::string_view target) {
    const std::string full = path(relative);
    if (::symlink(std::string(target).c_str(), full.c_str()) != 0) fail("cannot link", full);
}

void TempTree::add_fifo(std::string_view relative) {
    const std::string full = path(relative);
    if (::mkfifo(full.c_str(), 0644) != 0) fail("cannot make", full);
}

void TempTree::add_sparse_file(std::string_view relative, off_t size) {
    add_file(relative);
    const std::string full = path(relative);
    if (::truncate(full.c_str(), size) != 0) fail("cannot extend", full);
}

void TempTree::set_mode(std::string_view relative, mode_t mode) {
    const std::string full = path(relative);
    if (::chmod(full.c_str(), mode) != 0) fail("cannot change mode of", full);
}

// A directory that cannot be opened gives an empty list, the same as one with no entries.
std::vector<std::string> host_listing(const std::string& directory) {
    std::vector<std::string> names;
    DIR* handle = ::opendir(directory.c_str());
    if (!handle) return names;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(handle);
    return names;
}

}  // namespace ferrule::test
