#include "platform/dos/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dos/dir_search.h"
#include "platform/dos/directory_stream.h"
#include "platform/dos/host_entries.h"
#include "platform/dos/host_names.h"
#include "platform/dos/open_directories.h"
#include "platform/runtime_error.h"

namespace ferrule::dos {

namespace {

// A directory not to be walked carries the archive bit too: counted under mask 16, but not
// exactly 16.
constexpr int kNotWalkedBit = kArchive;

enum class Entries : std::uint8_t { read, streamed, unreadable, out_of_memory, stopped };

// Entries a reader lists before examining them, at most: enough to share among readers,
// few enough not to hold up the bounds on what readers may hold.
constexpr std::size_t kExaminedAtOnce = 1024;

struct IdentityHash {
    std::size_t operator()(const DirectoryIdentity& id) const noexcept {
        return std::hash<ino_t>{}(id.inode) ^ (std::hash<dev_t>{}(id.device) << 1);
    }
};

}  // namespace

struct LiveReadings::Counts {
    std::mutex lock;
    std::unordered_map<DirectoryIdentity, int, IdentityHash> counts;
};

LiveReadings::LiveReadings() : counts_(std::make_unique<Counts>()) {}
LiveReadings::~LiveReadings() = default;

void LiveReadings::add(const DirectoryIdentity& identity) {
    const std::lock_guard hold(counts_->lock);
    ++counts_->counts[identity];
}

void LiveReadings::remove(const DirectoryIdentity& identity) {
    const std::lock_guard hold(counts_->lock);
    const auto it = counts_->counts.find(identity);
    if (it != counts_->counts.end() && --it->second == 0) counts_->counts.erase(it);
}

bool LiveReadings::contains(const DirectoryIdentity& identity) {
    const std::lock_guard hold(counts_->lock);
    return counts_->counts.contains(identity);
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view name) {
    const std::string terminated(name);
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return ::fnmatch(pattern.c_str(), terminated.c_str(), 0) == 0;
    });
}

bool host_marks_mount_roots() {
    struct statx st {};
    return ::statx(AT_FDCWD, "/", 0, STATX_TYPE, &st) == 0 &&
           (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
}

ListingBuffers::ListingBuffers() = default;
ListingBuffers::~ListingBuffers() = default;

namespace {

// The directory's own identity, times and figures, and its count among the live readings;
// false when it cannot be examined.
bool begin_reading(DirectoryListing& listing, int fd, const ReadingContext& context,
                   struct stat& own) {
    if (::fstat(fd, &own) != 0) return false;
    listing.identity = {own.st_dev, own.st_ino};
    listing.modified = own.st_mtim;
    listing.changed = own.st_ctim;
    if (context.keep_stats) {
        listing.stats = std::make_unique<EntryStatsStore>();
        listing.stats->own = {own.st_dev,
                              own.st_ino,
                              static_cast<std::int64_t>(own.st_blocks) * 512,
                              static_cast<std::int64_t>(own.st_size),
                              static_cast<std::uint32_t>(own.st_nlink),
                              EntryStats::Kind::directory,
                              true};
        // Looking up "." asks for the same search permission as looking up any entry, and
        // answers for an empty directory too.
        struct statx searched {};
        listing.stats->entered =
            ::statx(fd, ".", AT_SYMLINK_NOFOLLOW, 0, &searched) == 0 || errno != EACCES;
    }
    if (context.live) {
        context.live->add(listing.identity);
        listing.counted_in = context.live;
    }
    return true;
}

// Adds the examined entry `i` of the batch to `listing`, a directory on the device `device`.
// False when the host was out of memory for its examination.
bool add_examined(DirectoryListing& listing, const ReadingContext& context,
                  const ListingBuffers& buffers, std::size_t i, dev_t device) {
    EntryFacts facts;
    const Examination got = examined_facts(listing, context, buffers, i, device, facts);
    if (got == Examination::gone) return true;
    if (got == Examination::out_of_memory) return false;
    if (got == Examination::not_examined) note_not_examined(listing, buffers.examined[i].error);
    add_listed_entry(listing, batch_name(buffers, i), facts.attribute, facts.size, facts.excluded);
    if (context.keep_stats) listing.stats->entries.push_back(facts.stats);
    return true;
}

// Reads the open directory `fd`, listed by `listed`, into `listing`, whose parent is already
// set, asking `go_on` (when there is one) before each entry; with `share`, the entries are
// examined in batches through it. Touches nothing but the listing, the context and the count
// of live readings, so a reader on another thread can use it too. `fd` stays open, for the
// caller to keep the directory by: it is listed to its end, but only ever opened or examined
// from again. With `may_stream`, a directory of more than kKeptWhole entries is `streamed`:
// left for `listed` to go on with.
Entries read_into(DirectoryListing& listing, int fd, DirectoryEntries& listed,
                  ReadingContext& context, const std::function<bool()>* go_on,
                  const ShareExamination* share, bool may_stream) {
    struct stat own {};
    if (!begin_reading(listing, fd, context, own)) return Entries::unreadable;
    ListingBuffers& buffers = context.buffers;
    std::size_t names_listed = 0;
    for (Batch batch = Batch::more; batch == Batch::more;) {
        // Each entry is examined as it is listed, until the directory is big enough for the
        // readers to be worth waking: then a batch at a time, the readers sharing it.
        const ShareExamination* sharing =
            share && listing.entries.size() >= context.shared_from ? share : nullptr;
        const std::size_t batch_size = sharing ? kExaminedAtOnce : 1;
        if (may_stream && listing.entries.size() >= kKeptWhole) {
            listing.streamed = std::make_unique<DirectoryListing::Streamed>();
            listing.streamed->kept_whole = static_cast<std::uint32_t>(listing.entries.size());
            listing.streamed->listed_whole = static_cast<std::uint32_t>(names_listed);
            return Entries::streamed;
        }
        batch = list_batch(listed, buffers, batch_size, go_on);
        if (batch == Batch::unreadable) return Entries::unreadable;
        if (batch == Batch::stopped) return Entries::stopped;
        names_listed += buffers.ends.size();
        if (!examine_batch(fd, buffers, sharing)) return Entries::stopped;
        for (std::size_t i = 0; i < buffers.ends.size(); ++i)
            if (!add_examined(listing, context, buffers, i, own.st_dev))
                return Entries::out_of_memory;
    }
    return Entries::read;
}

// The same for a reader, on its own thread: the next batch is listed while the idle readers
// examine the last, so that a big directory waits for the disk's rate of examining in
// parallel, not for its listing and examining one after the other.
Entries read_into_ahead(DirectoryListing& listing, int fd, DirectoryEntries& listed,
                        ReadingContext& context, const std::function<bool()>& go_on,
                        const PipelinedExamination& shared) {
    struct stat own {};
    if (!begin_reading(listing, fd, context, own)) return Entries::unreadable;
    ListingBuffers* now = &context.buffers;
    ListingBuffers* next = &context.spare;
    Batch batch = list_batch(listed, *now, kExaminedAtOnce, &go_on);
    for (;;) {
        if (batch == Batch::unreadable) return Entries::unreadable;
        if (batch == Batch::stopped) return Entries::stopped;
        ListingBuffers& examined = *now;
        examined.examined.assign(examined.ends.size(), ListingBuffers::Examined{});
        const std::function<void(std::size_t)> examine = [fd, &examined](std::size_t i) {
            examine_entry(fd, examined, i);
        };
        const std::shared_ptr<void> begun = shared.begin(examined.ends.size(), examine);
        const Batch following =
            batch == Batch::more ? list_batch(listed, *next, kExaminedAtOnce, &go_on) : batch;
        if (!shared.end(begun)) return Entries::stopped;
        for (std::size_t i = 0; i < examined.ends.size(); ++i)
            if (!add_examined(listing, context, examined, i, own.st_dev))
                return Entries::out_of_memory;
        if (batch != Batch::more) return Entries::read;
        batch = following;
        std::swap(now, next);
    }
}

// The same on the walk's own thread, keeping the directory open for opening its
// subdirectories, or in the stream that goes on reading a big one. False when it cannot be
// read.
bool read_entries(DirectoryListing& listing, UniqueFd fd, ReadingContext& context) {
    DirectoryEntries listed(fd.get(), context.buffers.entries);
    const Entries read =
        read_into(listing, fd.get(), listed, context, nullptr, context.share, true);
    if (read == Entries::out_of_memory) runtime_error(kOutOfStringSpace);
    if (read == Entries::streamed) {
        listing.streamed->first_pass =
            std::make_shared<DirectoryStream>(listing, std::move(fd), listed, context);
        return true;
    }
    if (read != Entries::read) return false;
    if (listing.parent && listing.walkable_below)
        hold_directory(*context.held, listing, std::move(fd));
    return true;
}

std::shared_ptr<DirectoryListing> failed(ReadFailure& failure, ReadFailure::Kind why) {
    failure = {why, errno};
    return nullptr;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the directory's times are those it had when `listing` was read.
bool as_read(const struct stat& st, const DirectoryListing& listing) {
    return same_time(st.st_mtim, listing.modified) && same_time(st.st_ctim, listing.changed);
}

// Lets `parent` go, and every parent above it that goes with it, one after the other: a deep
// chain let go at once would recurse as deep as it is and run out of stack. A parent held by
// nothing but `parent` has its own parent taken from it before it goes, so that its going
// lets nothing else go. A count of one cannot be raised by another thread meanwhile: readings
// are shared only by copying a shared pointer that someone holds.
void let_parents_go(std::shared_ptr<const DirectoryListing> parent) noexcept {
    while (parent) {
        std::shared_ptr<const DirectoryListing> above;
        if (parent.use_count() == 1)
            above = std::move(const_cast<DirectoryListing&>(*parent).parent);
        parent = std::move(above);
    }
}

}  // namespace

DirectoryListing::~DirectoryListing() {
    let_parents_go(std::move(parent));
    if (counted_in) counted_in->remove(identity);
}

void add_listed_entry(DirectoryListing& listing, std::string_view name, std::uint8_t attribute,
                      std::int64_t size, bool excluded) {
    ListedEntry entry;
    entry.size = size;
    entry.attribute = attribute;
    entry.excluded = excluded;
    entry.host_length = static_cast<std::uint8_t>(name.size());
    if (is_ascii(name)) {
        entry.display_length = entry.host_length;
        entry.name_offset = listing.names.add(name);
    } else {
        std::string display;
        append_display_name(display, name);
        entry.own_display = true;
        entry.display_length = static_cast<std::uint8_t>(display.size());
        entry.name_offset = listing.names.add(name, display);
    }
    listing.entries.push_back(entry);
    if (attribute == kDirectory && !excluded) listing.walkable_below = true;
}

void note_not_examined(DirectoryListing& listing, int error) {
    if (listing.sizes_known) listing.examine_error = error;
    listing.sizes_known = false;
}

std::uint8_t host_attribute(mode_t mode, bool not_walked) {
    if (S_ISDIR(mode))
        return static_cast<std::uint8_t>(kDirectory | (not_walked ? kNotWalkedBit : 0));
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? kReadOnly : 0;
}

std::int64_t host_size(mode_t mode, off_t size) {
    return S_ISREG(mode) || S_ISLNK(mode) ? static_cast<std::int64_t>(size) : 0;
}

bool names_directory(const DirectoryListing& listing, std::string_view directory) {
    const DirectoryListing* at = &listing;
    for (; at->parent; at = at->parent.get()) {
        const std::string_view name =
            at->parent->display_name(at->parent->entries[at->index_in_parent]);
        if (directory.size() < name.size() + 1 || directory.back() != '\\') return false;
        directory.remove_suffix(1);
        if (!directory.ends_with(name)) return false;
        directory.remove_suffix(name.size());
    }
    return directory == at->top->dos_directory;
}

bool still_current(const DirectoryListing& listing, bool unmodified, HeldDirectories& held) {
    struct stat st {};
    if (listing.parent) {
        const int at = directory_fd(held, *listing.parent);
        if (at < 0 ||
            ::fstatat(at, std::string(listing.own_name()).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_dev != listing.identity.device || st.st_ino != listing.identity.inode)
            return false;
    } else if (::fstat(listing.top->fd.get(), &st) != 0 || st.st_nlink == 0) {
        return false;
    }
    return !unmodified || as_read(st, listing);
}

bool unchanged_since_read(const DirectoryListing& listing, int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0 && st.st_dev == listing.identity.device &&
           st.st_ino == listing.identity.inode && as_read(st, listing);
}

std::shared_ptr<DirectoryListing> read_subdirectory(std::shared_ptr<const DirectoryListing> parent,
                                                    std::size_t index, ReadingContext& context,
                                                    ReadFailure& failure) {
    failure = {};
    const ListedEntry& entry = parent->entries[index];
    if (!(entry.attribute & kDirectory)) return failed(failure, ReadFailure::Kind::missing);
    HeldDirectories& held = *context.held;
    const int at = directory_fd(held, *parent);
    if (at < 0) return failed(failure, ReadFailure::Kind::unreadable);
    UniqueFd fd = open_directory_at(held, at, std::string(parent->host_name(entry)).c_str());
    if (!fd) return failed(failure, ReadFailure::Kind::unreadable);
    auto listing = std::make_shared<DirectoryListing>();
    listing->parent = std::move(parent);
    listing->index_in_parent = static_cast<std::uint32_t>(index);
    if (!read_entries(*listing, std::move(fd), context))
        return failed(failure, ReadFailure::Kind::unreadable);
    return listing;
}

std::shared_ptr<DirectoryListing> read_host_directory(const std::string& host_directory,
                                                      std::string dos_directory,
                                                      ReadingContext& context,
                                                      ReadFailure& failure) {
    failure = {};
    HeldDirectories& held = *context.held;
    UniqueFd fd = open_directory_at(held, AT_FDCWD, host_directory.c_str());
    if (!fd) {
        const bool missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
        return failed(failure,
                      missing ? ReadFailure::Kind::missing : ReadFailure::Kind::unreadable);
    }
    auto listing = std::make_shared<DirectoryListing>();
    listing->top = std::make_unique<DirectoryListing::Top>(
        DirectoryListing::Top{std::move(dos_directory), duplicate_directory(held, fd.get())});
    if (!listing->top->fd || !read_entries(*listing, std::move(fd), context))
        return failed(failure, ReadFailure::Kind::unreadable);
    return listing;
}

std::shared_ptr<DirectoryListing> read_again(const std::shared_ptr<const DirectoryListing>& listing,
                                             ReadingContext& context, ReadFailure& failure) {
    failure = {};
    if (listing->parent)
        return read_subdirectory(listing->parent, listing->index_in_parent, context, failure);
    HeldDirectories& held = *context.held;
    UniqueFd fd = open_directory_at(held, listing->top->fd.get(), ".");
    if (!fd) return failed(failure, ReadFailure::Kind::unreadable);
    auto again = std::make_shared<DirectoryListing>();
    again->top = std::make_unique<DirectoryListing::Top>(
        DirectoryListing::Top{listing->top->dos_directory, duplicate_directory(held, fd.get())});
    if (!again->top->fd || !read_entries(*again, std::move(fd), context))
        return failed(failure, ReadFailure::Kind::unreadable);
    return again;
}

std::shared_ptr<DirectoryListing> read_subdirectory_ahead(
    std::shared_ptr<const DirectoryListing> parent, std::size_t index, int at,
    const std::function<bool()>& go_on, const PipelinedExamination& share, ReadingContext& context,
    UniqueFd& kept) {
    const ListedEntry& entry = parent->entries[index];
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(at, std::string(parent->host_name(entry)).c_str(), kFlags));
    if (!fd) return nullptr;
    auto listing = std::make_shared<DirectoryListing>();
    listing->parent = std::move(parent);
    listing->index_in_parent = static_cast<std::uint32_t>(index);
    DirectoryEntries listed(fd.get(), context.buffers.entries);
    if (read_into_ahead(*listing, fd.get(), listed, context, go_on, share) != Entries::read)
        return nullptr;
    kept = std::move(fd);
    return listing;
}

}  // namespace ferrule::dos
