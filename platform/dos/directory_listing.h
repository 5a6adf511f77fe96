#pragma once
// One reading of a host directory: every entry but "." and "..", in the host's order, with
// the DOS attribute and size the search reports for it. Searches share a reading and filter
// it by their own pattern and mask.
//
// A reading of a subdirectory keeps its parent's reading and only its own place in it, not
// its whole path, so a deep walk costs memory in proportion to its depth and its names, and
// it holds no open directory of its own (see open_directories.h).

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/name_store.h"
#include "platform/dos/stable_blocks.h"
#include "platform/unique_fd.h"

namespace ferrule::dos {

class HeldDirectories;  // open_directories.h
class DirectoryStream;  // directory_stream.h

// A reading keeps so many entries whole; a directory of more is kept in part, and read from
// the host again as it is searched (directory_stream.h).
inline constexpr std::size_t kKeptWhole = 4096;

struct ListedEntry {
    std::int64_t size = 0;
    std::uint32_t name_offset = 0;  // host name in the listing's names; its display name follows
    std::uint8_t host_length = 0;   // unless `own_display` is false (the two are the same)
    std::uint8_t display_length = 0;
    std::uint8_t attribute = 0;
    bool own_display = false;
    bool excluded = false;  // its name matches a pattern the user left out: never searched
};

// What an export of the walk needs of an entry beyond what the search reports; kept only
// when the reading's context asks for it, so that other walks cost no more memory.
struct EntryStats {
    enum class Kind : std::uint8_t { regular, directory, other };
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t disk_usage = 0;      // bytes of the blocks it takes
    std::int64_t directory_size = 0;  // a directory's st_size, which the search reports as 0
    std::uint32_t links = 0;
    Kind kind = Kind::regular;
    bool examined = false;  // false when the entry could be listed but not examined
};

// The EntryStats of a reading: of its own directory, and one per entry in the same order.
// `entered` is false for a directory that could be listed but not searched (read permission
// without execute): none of its entries can be examined, however many it has.
struct EntryStatsStore {
    EntryStats own;
    bool entered = true;
    StableBlocks<EntryStats> entries;
};

// Which directory a reading is of, to check it against the host again.
struct DirectoryIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

// How many readings of each directory are alive, for a host that does not mark the root of
// every mount (before Linux 5.8): a directory met again below itself is one of its own
// ancestors then, and only this tells cheaply whether a deep chain may hold it. The walk and
// its readers share one, under its lock.
class LiveReadings {
  public:
    LiveReadings();
    ~LiveReadings();
    LiveReadings(const LiveReadings&) = delete;
    LiveReadings& operator=(const LiveReadings&) = delete;

    void add(const DirectoryIdentity& identity);
    void remove(const DirectoryIdentity& identity);
    bool contains(const DirectoryIdentity& identity);

  private:
    struct Counts;
    std::unique_ptr<Counts> counts_;
};

// Whether the host marks the root of every mount (Linux 5.8 on), asked of the host now.
bool host_marks_mount_roots();

// The entries of a reading, in the host's order.
using ListedEntries = StableBlocks<ListedEntry>;

struct DirectoryListing {
    DirectoryListing() = default;
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    ~DirectoryListing();

    // Where a reading without a parent was read: the DOS directory that named the host
    // directory, and that directory, kept open so that it is never looked up by its path
    // again.
    struct Top {
        std::string dos_directory;
        UniqueFd fd;
    };

    // Read as the entry `index_in_parent` of `parent`; or, without a parent, from `top`.
    std::shared_ptr<const DirectoryListing> parent;
    std::unique_ptr<Top> top;

    NameStore names;  // all host and display names, one after the other
    ListedEntries entries;
    DirectoryIdentity identity;
    timespec modified{};  // when an entry was last added, removed or renamed, as read
    timespec changed{};   // when it or its permissions last changed, as read
    std::uint32_t index_in_parent = 0;
    bool sizes_known = true;      // false when some entry could be listed but not examined
    bool walkable_below = false;  // some entry is a subdirectory to walk
    int examine_error = 0;        // errno of the first entry that could not be examined
    std::unique_ptr<EntryStatsStore> stats;  // only when its context asked for them
    LiveReadings* counted_in = nullptr;      // counted there while it lives

    // A directory of more than kKeptWhole entries, read by the walk: `entries` holds the
    // first kKeptWhole as read and, after them, only its subdirectories, as the first search
    // of it meets them. The first search takes `first_pass`, which goes on reading it where
    // the reading stopped; later ones read it again.
    struct Streamed {
        std::uint32_t kept_whole = 0;    // entries kept whole
        std::uint32_t listed_whole = 0;  // names the host listed for them, gone ones too
        // Which of the entries not kept are read-only, by their place among those; while
        // `read_only_noted`, that is all of them.
        std::vector<std::uint32_t> read_only;
        bool read_only_noted = true;
        bool complete = false;  // the first pass has listed it to its end
        std::shared_ptr<DirectoryStream> first_pass;
    };
    std::unique_ptr<Streamed> streamed;

    std::string_view host_name(const ListedEntry& entry) const {
        return names.at(entry.name_offset, entry.host_length);
    }
    std::string_view display_name(const ListedEntry& entry) const {
        if (!entry.own_display) return names.at(entry.name_offset, entry.display_length);
        return names.at(entry.name_offset, entry.host_length + entry.display_length)
            .substr(entry.host_length);
    }
    // The display name of this directory in its parent; "" without a parent.
    std::string_view own_display_name() const {
        return parent ? parent->display_name(parent->entries[index_in_parent]) : std::string_view();
    }
    // The host name of this directory in its parent; "" without a parent.
    std::string_view own_name() const {
        return parent ? parent->host_name(parent->entries[index_in_parent]) : std::string_view();
    }
};

// The DOS attribute of a host entry: a directory is 16, and 48 when it is not to be walked
// (another file system's root, or one of the directories it is read in); anything else 0, or
// 1 without any write permission bit. No entry is hidden or system.
std::uint8_t host_attribute(mode_t mode, bool not_walked);

// The size the search reports: st_size for files and symbolic links (the link itself), 0 for
// directories, devices, FIFOs and sockets.
std::int64_t host_size(mode_t mode, off_t size);

// Whether `directory` (a DOS directory ending in "\" or ":") is the one the listing was read
// for: its parent's DOS directory, its display name and "\".
bool names_directory(const DirectoryListing& listing, std::string_view directory);

// Whether the listing's directory is still there; with `unmodified`, also that no entry has
// been added, removed or renamed in it and its permissions have not changed since it was
// read (as far as the host's clock tells). Its parent is asked through `held`, the walk's.
bool still_current(const DirectoryListing& listing, bool unmodified, HeldDirectories& held);

// Whether the directory open as `fd` is still the listing's and as it was read: there, not
// removed, and neither its entries nor its permissions changed since (as far as the host's
// clock tells). Asks the open directory, never its name.
bool unchanged_since_read(const DirectoryListing& listing, int fd);

// Why a reading failed: the directory cannot be read, or it is not there at all; and the
// host's errno for it.
struct ReadFailure {
    enum class Kind : std::uint8_t { none, unreadable, missing };
    Kind kind = Kind::none;
    int error = 0;
};

// What a reading is made with and keeps from one reading to the next: a walk reads a hundred
// thousand directories, and buffers made anew for each would cost an allocation each, which
// readers on other threads would wait on each other for. One per thread that reads.
struct ListingBuffers {
    std::vector<char> entries;  // as the host lists them
    std::string names;          // of a batch, each ended by NUL
    std::vector<std::size_t> ends;
    std::vector<unsigned char> types;
    struct Examined;
    std::vector<Examined> examined;
    ListingBuffers();
    ~ListingBuffers();
    ListingBuffers(const ListingBuffers&) = delete;
    ListingBuffers& operator=(const ListingBuffers&) = delete;
};

// Examines the entries 0 to count - 1 of a batch, by `examine`, on this thread or shared
// with others, each once, and returns once all are examined: true; false when it stopped
// before, and some were left unexamined.
using ShareExamination =
    std::function<bool(std::size_t count, const std::function<void(std::size_t)>& examine)>;

// Examination shared with the idle readers a batch at a time, begun for one batch and ended
// later, so that the reader lists its next batch while they examine the last: `begin` gives
// what `end` takes, which returns once all are examined: false when stopped before.
struct PipelinedExamination {
    std::function<std::shared_ptr<void>(std::size_t count,
                                        const std::function<void(std::size_t)>& examine)>
        begin;
    std::function<bool(const std::shared_ptr<void>& begun)> end;
};

// What readings are made with besides the directory: the walk has one, and each reader its
// own. `held` is the walk's open directories, which a reader never has; `live` counts the
// readings where the host does not mark mount roots, else null.
struct ReadingContext {
    ListingBuffers buffers;
    ListingBuffers spare;  // a reader's second, listed while the first is examined
    HeldDirectories* held = nullptr;
    bool keep_stats = false;
    LiveReadings* live = nullptr;
    // Shell patterns of the names to leave out (--exclude), or null.
    const std::vector<std::string>* excluded = nullptr;
    // The walk's, while it has readers: the idle ones help examine a directory once it has
    // `shared_from` entries (from the first across a network, where each waits).
    const ShareExamination* share = nullptr;
    std::size_t shared_from = 0;
};

// Adds an entry to a listing being read.
void add_listed_entry(DirectoryListing& listing, std::string_view name, std::uint8_t attribute,
                      std::int64_t size, bool excluded);

// Notes that an entry of the listing could not be examined, for the host's reason `error`.
void note_not_examined(DirectoryListing& listing, int error);

// Whether `name` matches one of the shell patterns `patterns`.
bool matches_any(const std::vector<std::string>& patterns, std::string_view name);

// Reads the directory that the entry `index` of `parent` names, opened relative to the
// parent's directory; a symbolic link is not followed. nullptr when it cannot be read (gone
// since the parent was read counts as that). The program's own limits never fail a reading:
// open directories are closed to make room, and without room the program stops with a
// run-time error.
std::shared_ptr<DirectoryListing> read_subdirectory(std::shared_ptr<const DirectoryListing> parent,
                                                    std::size_t index, ReadingContext& context,
                                                    ReadFailure& failure);

// Reads the directory at the host path `host_directory` for the DOS directory
// `dos_directory`, not following a symbolic link even as the directory itself.
std::shared_ptr<DirectoryListing> read_host_directory(const std::string& host_directory,
                                                      std::string dos_directory,
                                                      ReadingContext& context,
                                                      ReadFailure& failure);

// For a reader ahead of the walk, on a thread of its own: reads the directory that the entry
// `index` of `parent` names, opened relative to `at` (open on the parent's directory), as
// read_subdirectory would, but without the open directories of the walk and without ever
// stopping the program. nullptr when it cannot be read, for whatever reason, or when `go_on`,
// asked before each entry is listed, or `share`, which examines the listed entries a batch at
// a time, says to stop; errno then tells why (EMFILE when the process has no descriptor
// left). `kept` gets a descriptor of the directory, to check the reading by
// when the walk takes it.
std::shared_ptr<DirectoryListing> read_subdirectory_ahead(
    std::shared_ptr<const DirectoryListing> parent, std::size_t index, int at,
    const std::function<bool()>& go_on, const PipelinedExamination& share, ReadingContext& context,
    UniqueFd& kept);

// Reads the listing's directory once more, as it is now.
std::shared_ptr<DirectoryListing> read_again(const std::shared_ptr<const DirectoryListing>& listing,
                                             ReadingContext& context, ReadFailure& failure);

}  // namespace ferrule::dos
