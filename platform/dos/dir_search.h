#pragma once
// The DOS directory search (find first, find next) over host directories.
//
// The search keeps its state in one current search record per process, as DOS keeps it in
// the disk transfer area. The record is a small value: copying it and later assigning the
// copy back makes find_next and the entry readers continue from the copy's place, whatever
// searches ran in between.
//
// Names come back as the host spells them, in code page 437 ("?" for what it cannot show).
// A name a search gave leads back to its own host entry when a path is built from it
// (the directory searched, the name and "\"), however many names look alike, as long as a
// search record still holds the listing that gave it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime_error.h"

namespace ferrule::dos {

inline constexpr int kReadOnly = 1;
inline constexpr int kHidden = 2;
inline constexpr int kSystem = 4;
inline constexpr int kVolumeLabel = 8;
inline constexpr int kDirectory = 16;
inline constexpr int kArchive = 32;

struct DirectoryListing;  // the search service's reading of one host directory
class DirectoryStream;    // how it reads a big one as the search goes on
struct EntryStats;        // what an export needs of an entry

// What the last find_first could read of the directory it searched: its names and their
// sizes, its names only (its entries could not be examined), or nothing at all (it is there
// but cannot be read, or is gone). A DOS path that names no directory reads as `whole`: the
// DOS answer, nothing found.
enum class DirectoryRead : std::uint8_t { whole, names_only, unreadable };

struct SearchRecord {
    static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

    std::shared_ptr<const DirectoryListing> listing;  // shared, never copied entry by entry
    std::string pattern;                              // last component of the path searched
    std::size_t next = 0;                             // where find_next goes on
    std::size_t entry = kNoEntry;                     // index of the entry given last
    std::int64_t size = 0;                            // of the entry given last
    std::uint8_t attribute = 0;                       // of the entry given last
    std::uint8_t mask = 0;                            // the bits of the mask that count
    DirectoryRead read = DirectoryRead::whole;        // of the directory searched
    int read_error = 0;  // the host's errno for what could not be read of it, or 0
    // A subdirectory that could not be read: its entry in its parent's reading.
    std::shared_ptr<const DirectoryListing> unread_parent;
    std::size_t unread_index = 0;
    // A directory too big to keep whole goes on being read from the host through this.
    std::shared_ptr<DirectoryStream> stream;
    bool size_unasked = false;  // the size of the entry given last is still to be asked
    bool started = false;       // a find_first has been made
};

// The first name matching `search_path` (a DOS path whose last component may hold "*" and
// "?"; one ending in ":" or "\" searches "*.*") under `attribute_mask`, or "" when none or on
// any failure. Only the mask bits 2, 4, 8 and 16 count; with 8 the search is for the drive's
// volume label alone.
std::string find_first(std::string_view search_path, int attribute_mask);

// The next name of the search in progress, or "". Run-time error 5 before any find_first.
std::string find_next(const Place& at = Place::current());

// The size of the entry `record` gave last.
std::int64_t found_size(SearchRecord& record);

// An entry as an export writes it: every one, those left out too, with what the host gave.
struct ExportedEntry {
    std::string_view host_name;
    std::int64_t size = 0;
    std::uint8_t attribute = 0;
    bool excluded = false;
    const EntryStats* stats = nullptr;  // null when readings do not keep them
};

// For an export, which writes each entry as the search examines it: starts the search of
// `search_path` under the directory mask as find_first does, but gives no entry yet; what it
// could read of the directory.
DirectoryRead find_every_first(std::string_view search_path);

// The next entry of that search in the host's order, left out or not; false at the end. What
// the export takes from `entry` holds until the next call.
bool find_every_next(ExportedEntry& entry);

// The export has written the entries of the directory that search searched: what the reading
// kept of them for it goes, so that a deep walk holds no more for the export than for any
// report. What an export wants of a directory later, when it is entered, it asks anew.
void forget_entry_stats();

// What the host gives now for the directory the current record searched, read or not, as
// its parent lists it: false for a directory named by a host path, or after a search of no
// directory.
bool searched_entry_stats(EntryStats& stats);

// The host names that lead from `top` down to `directory` (DOS directories ending in "\\"),
// joined by "/", as the host spells them; for the directory the current search record just
// searched, read or not, below a top that the walk read first. nullopt when the record holds
// no such search.
std::optional<std::string> host_names_below(std::string_view directory, std::string_view top);

// The entry the directory that the current search record searched has in its parent's
// reading, whether it could be read or not; a null parent for a directory named by a host
// path, or after a search of no directory.
struct ListedAt {
    const DirectoryListing* parent = nullptr;
    std::size_t index = 0;
};
ListedAt searched_entry();

// The current search record.
SearchRecord& current_search_record();

class ReadAhead;
struct ReadingContext;

// The readers whose readings the search takes while a walk runs; nullptr for none. Gives
// the walk's rules of reading, which the readers follow too.
const ReadingContext& read_ahead_with(ReadAhead* readers);

// From now on, readings keep what an export needs of each entry (directory_listing.h).
void keep_entry_stats();

// From now on, an entry whose host name matches one of the shell `patterns` is left out: no
// search gives it, so it is neither counted nor walked; the export names it as left out.
void exclude_names(std::vector<std::string> patterns);

// The walk waited (for a key): what its readers read before the wait is not taken unchecked.
void note_walk_waited();

}  // namespace ferrule::dos
