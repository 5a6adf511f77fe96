#pragma once
// One reading of a host directory: every entry but "." and "..", in the host's order, with
// the DOS attribute and size the search reports for it. Searches share a reading and filter
// it by their own pattern and mask.

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dir_handle.h"

namespace ferrule {

struct ListedEntry {
    std::int64_t size = 0;
    std::uint32_t name_offset = 0;  // host name in the listing's names; its display name follows
    std::uint8_t host_length = 0;   // unless `own_display` is false (the two are the same)
    std::uint8_t display_length = 0;
    std::uint8_t attribute = 0;
    bool own_display = false;
};

struct DirectoryListing {
    std::string dos_directory;   // the directory part of the search path it was read for
    std::string host_directory;  // the host directory it was read from
    std::string names;           // all host and display names, one after the other
    std::vector<ListedEntry> entries;
    dev_t device = 0;  // which directory was read, and when it last changed then
    ino_t inode = 0;
    timespec modified{};
    // Kept open while the reading lives: its subdirectories are opened relative to it, and
    // it is checked for changes, without walking the whole host path again each time.
    DirHandle handle;

    std::string_view host_name(const ListedEntry& entry) const {
        return std::string_view(names).substr(entry.name_offset, entry.host_length);
    }
    std::string_view display_name(const ListedEntry& entry) const {
        const std::size_t at = entry.name_offset + (entry.own_display ? entry.host_length : 0u);
        return std::string_view(names).substr(at, entry.display_length);
    }
};

// The DOS attribute of a host entry: a directory is 16 (and 48 when another file system is
// mounted on it, so that it is counted but not walked), anything else 0, or 1 without any
// write permission bit; a name beginning with "." adds 2 (hidden).
std::uint8_t host_attribute(mode_t mode, std::string_view name, bool mount_point);

// The size the search reports: st_size for files and symbolic links (the link itself), 0 for
// directories, devices, FIFOs and sockets.
std::int64_t host_size(mode_t mode, off_t size);

// Whether the listing's host directory is still the directory it was read from; with
// `unmodified`, also that no entry has been added, removed or renamed in it since (as far as
// the host's clock tells).
bool still_current(const DirectoryListing& listing, bool unmodified);

// Whether the directory the listing was read from still exists and has had no entry added,
// removed or renamed since (as far as the host's clock tells).
bool unchanged_since_read(const DirectoryListing& listing);

// Reads `host_directory` once (its entries and one lstat each); nullptr when it cannot be
// opened or read. With `parent`, the directory is opened as `name` in the parent's directory.
// A symbolic link is not followed, not even as the directory itself.
std::shared_ptr<DirectoryListing> read_directory(std::string host_directory,
                                                 std::string dos_directory,
                                                 const DirectoryListing* parent = nullptr,
                                                 std::string_view name = {});

}  // namespace ferrule
