#include "platform/protected_link_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace ferrule {

namespace {

constexpr int kMostLinks = 40;

// Adds the components of `path` to those still to walk, which are taken from the back. A
// path that ends in "/" names a directory, so it ends in "." there.
void push_components(std::vector<std::string>& left, std::string_view path) {
    if (path.ends_with('/')) left.emplace_back(".");
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > start) left.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        end = slash;
    }
}

UniqueFd directory_to_start(std::string_view path) {
    return UniqueFd(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The kernel's rule: a link in a sticky directory that anyone may write to is followed only
// when the user or the directory's owner made it.
bool may_follow(const struct stat& directory, const struct stat& link) {
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

PathEnd failed(int error) {
    PathEnd end;
    end.error = error;
    return end;
}

}  // namespace

PathEnd walk_to_path_end(std::string_view path) {
    if (path.empty()) return failed(ENOENT);
    std::vector<std::string> left;
    push_components(left, path);
    UniqueFd directory = directory_to_start(path);
    if (!directory) return failed(errno);
    int links = 0;
    while (!left.empty()) {
        std::string name = std::move(left.back());
        left.pop_back();
        // The component itself, not what it points to: what is decided about a link is decided
        // about the very link that is then read.
        UniqueFd entry(::openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!entry && (errno != ENOENT || !left.empty())) return failed(errno);
        if (entry && ::fstat(entry.get(), &st) != 0) return failed(errno);
        if (entry && S_ISLNK(st.st_mode)) {
            struct stat holder {};
            if (::fstat(directory.get(), &holder) != 0) return failed(errno);
            if (!may_follow(holder, st)) {
                PathEnd refused;
                refused.refusal = kPlantedLink;
                return refused;
            }
            if (++links > kMostLinks) return failed(ELOOP);
            std::string target(PATH_MAX + 1, '\0');
            const ssize_t length = ::readlinkat(entry.get(), "", target.data(), target.size());
            if (length < 0) return failed(errno);
            if (length == 0) return failed(ENOENT);
            target.resize(static_cast<std::size_t>(length));
            push_components(left, target);
            if (target.starts_with('/')) directory = directory_to_start(target);
            if (!directory) return failed(errno);
            continue;
        }
        if (left.empty()) {
            PathEnd end;
            end.directory = std::move(directory);
            end.name = std::move(name);
            return end;
        }
        if (!S_ISDIR(st.st_mode)) return failed(ENOTDIR);
        directory = std::move(entry);
    }
    return failed(ENOENT);
}

OpenedFile open_without_planted_links(std::string_view path, int flags, mode_t mode) {
    OpenedFile file;
    const PathEnd end = walk_to_path_end(path);
    if (!end) {
        file.error = end.error;
        file.refusal = end.refusal;
        return file;
    }
    file.fd = UniqueFd(
        ::openat(end.directory.get(), end.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.fd) {
        file.error = errno;
        // A link put in the file's place since the walk looked at it.
        if (file.error == ELOOP) file.refusal = kLinkAppeared;
    }
    return file;
}

}  // namespace ferrule
