/*
 * Reads raw directory records from the system, gathers their names into batches, examines each
 * name with statx and turns the answer into the facts a search reports. The data goes from
 * DirectoryEntries through list_batch() and examine_batch() to examined_facts(), with
 * ListingBuffers holding names, types and answers under the same index. A caller with a single
 * name uses examine_name() and facts_of() instead, and gets its facts by the same rules.
 */
#include "platform/dos/host_entries.h"

#include <sys/sysmacros.h>

#include <cerrno>
#include <limits>
#include <string>

#include "platform/dos/dir_search.h"

namespace ferrule::dos {

namespace {

// Whether `identity` is the directory of `listing` or of one it was read in. The first
// levels up are looked at one by one, which readers on other threads can do without a lock.
bool among_ancestors(const DirectoryListing& listing, const DirectoryIdentity& identity,
                     LiveReadings* live) {
    constexpr int kLevelsLookedAt = 256;
    const DirectoryListing* at = &listing;
    for (int level = 0; at && level < kLevelsLookedAt; at = at->parent.get(), ++level)
        if (at->identity == identity) return true;
    // A directory met again below itself can only be brought there by a mount, and a host
    // that marks mount roots has said so of it already.
    if (!at || !live || !live->contains(identity)) return false;
    // A hit in `live` does not settle it, since the directory may be known there without being
    // above this one. The walk goes on from level 256, where the first loop stopped, to make sure.
    for (; at; at = at->parent.get())
        if (at->identity == identity) return true;
    return false;
}

EntryStats entry_stats(const HostStat& st) {
    EntryStats stats;
    stats.device = makedev(st.dev_major, st.dev_minor);
    stats.inode = st.inode;
    // statx counts blocks in units of 512 bytes whatever the file system's own block size, so 8
    // blocks are 4096 bytes.
    stats.disk_usage = static_cast<std::int64_t>(st.blocks) * 512;
    if (S_ISDIR(st.mode)) stats.directory_size = static_cast<std::int64_t>(st.size);
    stats.links = st.nlink;
    stats.kind = S_ISDIR(st.mode)   ? EntryStats::Kind::directory
                 : S_ISREG(st.mode) ? EntryStats::Kind::regular
                                    : EntryStats::Kind::other;
    stats.examined = true;
    return stats;
}

// What a directory entry gives when it cannot be examined.
mode_t mode_from_type(unsigned char type) {
    // Every type but DT_DIR, DT_UNKNOWN included, passes for a regular file its owner may write.
    return type == DT_DIR ? S_IFDIR : S_IFREG | 0644;
}

}  // namespace

// Records vary in length, so d_reclen leads to the next one: with 72 bytes filled by records of 24
// and 48, at_ goes 0, 24, 72, and the next call refills. A refill overwrites the buffer, so a
// returned entry must be used before the next call. After the end or an error the system is not
// asked again.
const dirent64* DirectoryEntries::next() {
    while (at_ == filled_) {
        if (ended_) return nullptr;
        ssize_t got;
        do got = ::getdents64(fd_, buffer_->data(), buffer_->size());
        while (got < 0 && errno == EINTR);
        if (got <= 0) {
            ended_ = true;
            failed_ = got < 0;
            return nullptr;
        }
        at_ = 0;
        filled_ = static_cast<std::size_t>(got);
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_->data() + at_);
    at_ += entry->d_reclen;
    return entry;
}

// at_ and filled_ stay valid because the whole buffer is copied, not just the unread part.
// `buffer` must be a different vector from the current one and outlive this object's use of it.
void DirectoryEntries::move_to(std::vector<char>& buffer) {
    buffer.assign(buffer_->begin(), buffer_->end());
    buffer_ = &buffer;
}

bool listed_name(std::string_view name) {
    return name != "." && name != ".." && name.size() <= std::numeric_limits<std::uint8_t>::max();
}

// Each end lies just past a name's terminating zero. For "a" and "bc" the ends are 2 and 5, so
// name 1 starts at 2 and has 5 - 2 - 1 = 2 characters. The zero after the view lets
// examine_entry() pass its data() as a C string.
std::string_view batch_name(const ListingBuffers& buffers, std::size_t i) {
    const std::size_t from = i == 0 ? 0 : buffers.ends[i - 1];
    return std::string_view(buffers.names).substr(from, buffers.ends[i] - from - 1);
}

Batch list_batch(DirectoryEntries& listed, ListingBuffers& buffers, std::size_t size,
                 const std::function<bool()>* go_on) {
    buffers.names.clear();
    buffers.ends.clear();
    buffers.types.clear();
    while (buffers.ends.size() < size) {
        const dirent64* entry = listed.next();
        if (!entry) return listed.failed() ? Batch::unreadable : Batch::last;
        if (go_on && !(*go_on)()) return Batch::stopped;
        const std::string_view name = entry->d_name;
        if (!listed_name(name)) continue;
        buffers.names += name;
        buffers.names += '\0';
        buffers.ends.push_back(buffers.names.size());
        buffers.types.push_back(entry->d_type);
    }
    // A full batch says `more` even when nothing is left, so the next one may come back empty with
    // `last`.
    return Batch::more;
}

int examine_name(int fd, const char* name, HostStat& st) {
    constexpr unsigned kWanted =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_INO | STATX_NLINK | STATX_BLOCKS;
    constexpr int kFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    struct statx answer {};
    if (::statx(fd, name, kFlags, kWanted, &answer) != 0) return errno;
    // Filled by position, so this order must follow the order of the fields in HostStat.
    st = {answer.stx_size,      answer.stx_ino,       answer.stx_blocks, answer.stx_attributes,
          answer.stx_dev_major, answer.stx_dev_minor, answer.stx_nlink,  answer.stx_mode};
    return 0;
}

bool examine_entry_stats(int fd, const char* name, EntryStats& stats) {
    HostStat st;
    if (examine_name(fd, name, st) != 0) return false;
    stats = entry_stats(st);
    return true;
}

void examine_entry(int fd, ListingBuffers& buffers, std::size_t i) {
    ListingBuffers::Examined& e = buffers.examined[i];
    e.error = examine_name(fd, batch_name(buffers, i).data(), e.st);
}

bool examine_batch(int fd, ListingBuffers& buffers, const ShareExamination* share) {
    const std::size_t count = buffers.ends.size();
    // Sized before any examining starts: each call then writes only its own element, and the
    // vector does not move while several threads fill it.
    buffers.examined.assign(count, ListingBuffers::Examined{});
    if (share) {
        const std::function<void(std::size_t)> examine = [&](std::size_t i) {
            examine_entry(fd, buffers, i);
        };
        return (*share)(count, examine);
    }
    for (std::size_t i = 0; i < count; ++i) examine_entry(fd, buffers, i);
    return true;
}

Examination facts_of(const DirectoryListing& listing, const ReadingContext& context,
                     std::string_view name, const HostStat& st, int error, unsigned char type,
                     dev_t device, EntryFacts& facts) {
    // These two return before `facts` is touched, so the caller must not use it then. Other errors
    // still give an entry: a DT_REG name refused with EACCES becomes a regular file of size 0,
    // reported as not_examined.
    if (error == ENOENT) return Examination::gone;
    if (error == ENOMEM) return Examination::out_of_memory;
    facts = {};
    mode_t mode = 0;
    bool not_walked = false;
    if (error == 0) {
        if (context.keep_stats) facts.stats = entry_stats(st);
        mode = st.mode;
        facts.size = host_size(mode, static_cast<off_t>(st.size));
        if (S_ISDIR(mode)) {
            const DirectoryIdentity identity{makedev(st.dev_major, st.dev_minor), st.inode};
            // Another file system, the root of any mount (a bind mount of this one too), or a
            // directory it is read in: counted, never walked, so no walk loops.
            not_walked = identity.device != device ||
                         (st.attributes & STATX_ATTR_MOUNT_ROOT) != 0 ||
                         among_ancestors(listing, identity, context.live);
        }
    } else {
        mode = mode_from_type(type);
    }
    facts.attribute = host_attribute(mode, not_walked);
    facts.excluded = context.excluded && matches_any(*context.excluded, name);
    return error == 0 ? Examination::examined : Examination::not_examined;
}

Examination examined_facts(const DirectoryListing& listing, const ReadingContext& context,
                           const ListingBuffers& buffers, std::size_t i, dev_t device,
                           EntryFacts& facts) {
    const ListingBuffers::Examined& examined = buffers.examined[i];
    return facts_of(listing, context, batch_name(buffers, i), examined.st, examined.error,
                    buffers.types[i], device, facts);
}

}  // namespace ferrule::dos
