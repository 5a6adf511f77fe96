#include "platform/dos/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "platform/dos/dir_search.h"
#include "platform/dos/host_names.h"
#include "platform/unique_fd.h"

namespace ferrule {

namespace {

// A mount point carries the archive bit too: counted under mask 16, but not exactly 16.
constexpr int kMountedBit = kArchive;

// What a directory entry gives when it cannot be examined (no search permission).
mode_t mode_from_type(unsigned char type) {
    return type == DT_DIR ? S_IFDIR : S_IFREG | 0644;
}

void add_entry(DirectoryListing& listing, std::string_view name, std::uint8_t attribute,
               std::int64_t size) {
    ListedEntry entry;
    entry.size = size;
    entry.attribute = attribute;
    entry.name_offset = static_cast<std::uint32_t>(listing.names.size());
    entry.host_length = static_cast<std::uint8_t>(name.size());
    listing.names += name;
    if (is_ascii(name)) {
        entry.display_length = entry.host_length;
    } else {
        entry.own_display = true;
        const std::size_t before = listing.names.size();
        append_display_name(listing.names, name);
        entry.display_length = static_cast<std::uint8_t>(listing.names.size() - before);
    }
    listing.entries.push_back(entry);
}

}  // namespace

std::uint8_t host_attribute(mode_t mode, std::string_view name, bool mount_point) {
    int attribute = 0;
    if (S_ISDIR(mode)) {
        attribute = kDirectory;
        if (mount_point) attribute |= kMountedBit;
    } else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        attribute = kReadOnly;
    }
    if (name.starts_with('.')) attribute |= kHidden;
    return static_cast<std::uint8_t>(attribute);
}

std::int64_t host_size(mode_t mode, off_t size) {
    return S_ISREG(mode) || S_ISLNK(mode) ? static_cast<std::int64_t>(size) : 0;
}

bool still_current(const DirectoryListing& listing, bool unmodified) {
    struct stat st {};
    if (::lstat(listing.host_directory.c_str(), &st) != 0 || st.st_dev != listing.device ||
        st.st_ino != listing.inode)
        return false;
    return !unmodified || (st.st_mtim.tv_sec == listing.modified.tv_sec &&
                           st.st_mtim.tv_nsec == listing.modified.tv_nsec);
}

bool unchanged_since_read(const DirectoryListing& listing) {
    struct stat st {};
    if (!listing.handle || ::fstat(::dirfd(listing.handle.get()), &st) != 0 || st.st_nlink == 0)
        return false;
    return st.st_mtim.tv_sec == listing.modified.tv_sec &&
           st.st_mtim.tv_nsec == listing.modified.tv_nsec;
}

std::shared_ptr<DirectoryListing> read_directory(std::string host_directory,
                                                 std::string dos_directory,
                                                 const DirectoryListing* parent,
                                                 std::string_view name_in_parent) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(parent && parent->handle ? ::openat(::dirfd(parent->handle.get()),
                                                    std::string(name_in_parent).c_str(), kFlags)
                                         : ::open(host_directory.c_str(), kFlags));
    struct stat own {};
    if (!fd || ::fstat(fd.get(), &own) != 0) return nullptr;
    DirHandle handle(::fdopendir(fd.get()));
    if (!handle) return nullptr;
    fd.release();

    auto listing = std::make_shared<DirectoryListing>();
    listing->host_directory = std::move(host_directory);
    listing->dos_directory = std::move(dos_directory);
    listing->device = own.st_dev;
    listing->inode = own.st_ino;
    listing->modified = own.st_mtim;
    const int directory_fd = ::dirfd(handle.get());
    errno = 0;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name.size() > std::numeric_limits<std::uint8_t>::max())
            continue;
        struct stat st {};
        if (::fstatat(directory_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since the directory was read
            st.st_mode = mode_from_type(entry->d_type);
            st.st_size = 0;
            st.st_dev = own.st_dev;
        }
        add_entry(*listing, name, host_attribute(st.st_mode, name, st.st_dev != own.st_dev),
                  host_size(st.st_mode, st.st_size));
        errno = 0;
    }
    if (errno != 0) return nullptr;
    listing->entries.shrink_to_fit();
    listing->names.shrink_to_fit();
    listing->handle = std::move(handle);
    return listing;
}

}  // namespace ferrule
