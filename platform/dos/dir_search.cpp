#include "platform/dos/dir_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/dos/directory_listing.h"
#include "platform/dos/directory_stream.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drives.h"
#include "platform/dos/host_entries.h"
#include "platform/dos/open_directories.h"
#include "platform/dos/read_ahead.h"
#include "platform/dos/volume_label.h"

namespace ferrule::dos {

namespace {

constexpr int kCountedBits = kHidden | kSystem | kVolumeLabel | kDirectory;
// Entries of a directory that the walk reads itself before its readers help it examine the
// rest.
constexpr std::size_t kSharedByTheWalkFrom = 1024;
constexpr int kSelectiveBits = kHidden | kSystem | kDirectory;

using Listing = std::shared_ptr<const DirectoryListing>;

// Whether `directory` is the listing's directory, then `name`, then "\".
bool names_entry(std::string_view directory, const DirectoryListing& listing,
                 std::string_view name) {
    if (directory.size() < name.size() + 1 || directory.back() != '\\') return false;
    directory.remove_suffix(1);
    if (!directory.ends_with(name)) return false;
    directory.remove_suffix(name.size());
    return names_directory(listing, directory);
}

struct Reading {
    Listing listing;
    ReadFailure failure;
    // A subdirectory's entry in its parent's reading, read or not.
    Listing parent = nullptr;
    std::size_t index = 0;
};

// The directories the walk is in, from the top down: each one's reading and where its DOS
// directory ends in `path` (and its host names in `host_path`), so that the search of the
// next directory compares only what is new, however deep the walk is.
struct Level {
    Listing listing;
    std::size_t end = 0;
    std::size_t host_end = 0;
};

// An entry of a search in the host's order, matching or not; its names and figures hold
// until the next one is taken.
struct Candidate {
    std::string_view host_name;
    std::string_view display_name;
    std::int64_t size = 0;
    std::uint8_t attribute = 0;
    bool excluded = false;
    bool size_unasked = false;
    std::size_t entry = SearchRecord::kNoEntry;
    const EntryStats* stats = nullptr;  // when readings keep them
};

// The search's state for the whole run, as DOS keeps its own in the disk transfer area: the
// current record, the directories the walk is in, the directories it holds open, and what it
// reads with. The readers, while a walk has them, take their rules of reading from here.
struct SearchState {
    SearchState() : held(kHeldDirectories) {
        context.held = &held;
        if (!host_marks_mount_roots()) context.live = &live;
    }

    // First, so that they outlive every reading the record and the levels hold.
    LiveReadings live;
    HeldDirectories held;
    ReadingContext context;

    std::vector<std::string> excluded;  // patterns of the names left out
    ShareExamination share;             // with the readers, while the walk has them

    SearchRecord record;
    ReadAhead* readers = nullptr;
    std::string path;
    std::string host_path;  // the host names below the first level, joined by "/"
    std::vector<Level> levels;
    // The entry the stream of a big directory gave last, which a candidate's names point into.
    StreamedEntry streamed;
};

// The one search state of the process, as there is one transfer area.
SearchState& the_state() {
    static SearchState state;
    return state;
}

SearchRecord& the_record() {
    return the_state().record;
}

Reading subdirectory(SearchState& state, Listing parent, std::size_t index) {
    Reading reading;
    reading.parent = parent;
    reading.index = index;
    if (auto ahead = state.readers ? state.readers->take(parent, index, state.held) : nullptr) {
        reading.listing = std::move(ahead);
        return reading;
    }
    reading.listing = read_subdirectory(std::move(parent), index, state.context, reading.failure);
    return reading;
}

// Whether the directory a top reading keeps open has been removed: the path that named it
// may name another by now.
bool removed(const DirectoryListing& top) {
    struct stat st {};
    return ::fstat(top.top->fd.get(), &st) != 0 || st.st_nlink == 0;
}

Reading again(SearchState& state, const Listing& listing) {
    Reading reading;
    if (!listing->parent && removed(*listing)) {
        if (const auto host = host_path(listing->top->dos_directory))
            reading.listing = read_host_directory(*host, listing->top->dos_directory, state.context,
                                                  reading.failure);
        return reading;
    }
    reading.listing = read_again(listing, state.context, reading.failure);
    return reading;
}

// The deepest level whose DOS directory `directory` begins with; levels.size() when none.
// Each level's directory begins with the one above it, so the levels that `directory`
// begins with come first, and a walk climbing out of a deep chain finds its level at once.
std::size_t level_below(const SearchState& state, std::string_view directory) {
    const std::string_view path = state.path;
    const auto begins = [&](const Level& level) {
        return directory.starts_with(path.substr(0, level.end));
    };
    // The walk searches the deepest level again, or one below it, or a sibling of it.
    const std::size_t levels = state.levels.size();
    if (levels > 0 && begins(state.levels[levels - 1])) return levels - 1;
    if (levels > 1 && begins(state.levels[levels - 2])) return levels - 2;
    const auto after = std::partition_point(state.levels.begin(), state.levels.end(), begins);
    if (after == state.levels.begin()) return state.levels.size();
    return static_cast<std::size_t>(after - state.levels.begin()) - 1;
}

// The entry of `listing` named `name`, a subdirectory before anything else; the current
// record's entry first, since the walk names the entry its search gave last.
std::size_t entry_named(const Listing& listing, std::string_view name,
                        const SearchRecord& current) {
    if (current.listing == listing && current.entry < listing->entries.size() &&
        listing->display_name(listing->entries[current.entry]) == name)
        return current.entry;
    std::size_t found = SearchRecord::kNoEntry;
    for (std::size_t i = 0; i < listing->entries.size(); ++i) {
        const ListedEntry& entry = listing->entries[i];
        if (listing->display_name(entry) != name) continue;
        if (entry.attribute & kDirectory) return i;
        if (found == SearchRecord::kNoEntry) found = i;
    }
    return found;
}

void push_level(SearchState& state, Listing listing, std::string_view directory) {
    const std::string_view own = listing->own_name();
    if (!state.levels.empty()) {
        if (state.levels.size() > 1) state.host_path += '/';
        state.host_path += own;
    }
    state.path.assign(directory);
    state.levels.push_back({std::move(listing), directory.size(), state.host_path.size()});
}

void keep_levels(SearchState& state, std::size_t count) {
    state.levels.resize(count);
    state.path.resize(count == 0 ? 0 : state.levels.back().end);
    state.host_path.resize(count == 0 ? 0 : state.levels.back().host_end);
}

// The levels of a reading found otherwise, rebuilt from its parents: once, not per search.
void levels_of(SearchState& state, const Listing& listing, std::string_view directory) {
    keep_levels(state, 0);
    if (!listing || !names_directory(*listing, directory)) return;
    std::vector<Listing> chain;
    for (Listing at = listing; at; at = at->parent) chain.push_back(at);
    std::size_t end = chain.back()->top->dos_directory.size();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) end += (*it)->own_display_name().size() + 1;
        push_level(state, *it, directory.substr(0, end));
    }
}

// The reading of `directory` when it is a directory the walk is in, or one entry below one:
// nullopt when it is neither.
std::optional<Reading> reading_by_level(SearchState& state, std::string_view directory) {
    std::size_t at = level_below(state, directory);
    if (at == state.levels.size()) return std::nullopt;
    // A level of the same DOS name that the current record does not search is a sibling the
    // walk has left, whose name shows alike: the directory is an entry of the level above.
    if (at > 0 && state.levels[at].end == directory.size() &&
        state.record.listing != state.levels[at].listing)
        keep_levels(state, at--);
    const Listing listing = state.levels[at].listing;
    std::string_view rest = directory.substr(state.levels[at].end);
    if (rest.empty()) {
        // The walk's second search of a directory, after the first: a subdirectory's reading
        // is taken as the first search checked it, with no request to the host; one read
        // from a path is asked through the directory it keeps open.
        if (state.record.listing != listing) return std::nullopt;
        keep_levels(state, at + 1);
        if (listing->parent || unchanged_since_read(*listing, listing->top->fd.get()))
            return Reading{listing, {}};
        Reading reading = again(state, listing);
        keep_levels(state, at);
        if (reading.listing) push_level(state, reading.listing, directory);
        return reading;
    }
    if (rest.back() != '\\') return std::nullopt;
    rest.remove_suffix(1);
    if (rest.find('\\') != std::string_view::npos) return std::nullopt;
    const std::size_t entry = entry_named(listing, rest, state.record);
    if (entry == SearchRecord::kNoEntry) return std::nullopt;
    Reading reading = subdirectory(state, listing, entry);
    // Below a top directory that has been removed since, the path is looked up anew.
    if (!reading.listing && removed(*state.levels[0].listing)) {
        keep_levels(state, 0);
        return std::nullopt;
    }
    keep_levels(state, at + 1);
    if (reading.listing) push_level(state, reading.listing, directory);
    return reading;
}

// The reading of the host directory that the directory part of a search path names. The
// walk searches each directory twice in a row, and builds its subdirectories' paths from
// the names the search gave: both are answered from the current record, while its
// directory is still the one it read, before the path is resolved anew.
Reading reading_of(SearchState& state, std::string_view directory) {
    const SearchRecord& current = state.record;
    if (const DirectoryListing* listing = current.listing.get()) {
        if (names_directory(*listing, directory)) {
            if (still_current(*listing, true, state.held)) return {current.listing, {}};
            return again(state, current.listing);
        }
        if (current.entry < listing->entries.size() &&
            names_entry(directory, *listing,
                        listing->display_name(listing->entries[current.entry])))
            return subdirectory(state, current.listing, current.entry);
    }
    Reading reading;
    if (const auto host = host_path(directory))
        reading.listing =
            read_host_directory(*host, std::string(directory), state.context, reading.failure);
    return reading;
}

// Hidden, system and directory entries need their bit in the mask; others always match.
bool selected(std::uint8_t attribute, std::uint8_t mask) {
    return (attribute & kSelectiveBits & ~mask) == 0;
}

// The first pass over a big directory has its subdirectories known once it ends: the readers
// follow it then, once. (Its entries' sizes were all examined, so nothing is left to ask.)
void end_of_stream(SearchState& state, SearchRecord& record) {
    if (!record.stream->first()) return;
    record.stream.reset();
    if (state.readers) state.readers->follow(record.listing);
}

// The next entry of the record's search in the host's order, matching or not: one the
// reading keeps whole, or one the stream of a big directory reads.
bool next_candidate(SearchState& state, SearchRecord& record, Candidate& c) {
    const DirectoryListing& listing = *record.listing;
    const std::size_t kept =
        listing.streamed ? listing.streamed->kept_whole : listing.entries.size();
    if (record.next < kept) {
        const std::size_t at = record.next++;
        const ListedEntry& entry = listing.entries[at];
        c = {listing.host_name(entry),
             listing.display_name(entry),
             entry.size,
             entry.attribute,
             entry.excluded,
             false,
             at,
             listing.stats ? &listing.stats->entries[at] : nullptr};
        return true;
    }
    if (!record.stream) return false;
    StreamedEntry& streamed = state.streamed;
    if (!record.stream->next(streamed)) {
        end_of_stream(state, record);
        return false;
    }
    c = {streamed.host_name,      streamed.display_name,
         streamed.facts.size,     streamed.facts.attribute,
         streamed.facts.excluded, streamed.size_unasked,
         streamed.kept,           listing.stats ? &streamed.facts.stats : nullptr};
    return true;
}

// Makes `c` the entry the record gave last.
void give(SearchRecord& record, const Candidate& c) {
    record.entry = c.entry;
    record.attribute = c.attribute;
    record.size = c.size;
    record.size_unasked = c.size_unasked;
}

std::string advance(SearchState& state, SearchRecord& record) {
    if (!record.listing) return "";
    const bool every_name = record.pattern == "*.*";
    for (Candidate c; next_candidate(state, record, c);) {
        if (c.excluded || !selected(c.attribute, record.mask)) continue;
        if (!every_name && !matches_pattern(record.pattern, c.display_name)) continue;
        give(record, c);
        return std::string(c.display_name);
    }
    return "";
}

// The label is found in the root directory of a drive only.
std::string label_search(SearchRecord& record, std::string_view directory) {
    const auto parsed = parse_dos_path(directory);
    if (!parsed) return "";
    const char letter = parsed->drive ? parsed->drive : current_drive();
    const auto root = drive_directory(letter);
    if (!root || host_path(directory) != root) return "";
    std::string label = volume_label(letter);
    if (label.empty() || !matches_pattern(record.pattern, label)) return "";
    record.attribute = kVolumeLabel;
    record.size = 0;
    return label;
}

}  // namespace

namespace {

// A search of a big directory reads what its reading does not keep from the host: the first
// search goes on where the reading stopped, a later one reads it again.
void stream_rest(SearchState& state, SearchRecord& fresh) {
    DirectoryListing::Streamed& streamed = *fresh.listing->streamed;
    if (streamed.first_pass)
        fresh.stream = std::move(streamed.first_pass);
    else
        fresh.stream = DirectoryStream::again(*fresh.listing, state.context);
}

// Makes `fresh` the current record, a search of the directory of `parts`.
void begin_search(SearchState& state, SearchRecord& fresh, const SearchPath& parts) {
    std::optional<Reading> by_level = reading_by_level(state, parts.directory);
    if (!by_level) {
        by_level = reading_of(state, parts.directory);
        levels_of(state, by_level->listing, parts.directory);
    }
    Reading reading = std::move(*by_level);
    SearchRecord& record = state.record;
    const bool whole =
        reading.listing && (!reading.listing->streamed || reading.listing->streamed->complete);
    if (reading.listing && reading.listing != record.listing && state.readers && whole)
        state.readers->follow(reading.listing);
    if (reading.failure.kind == ReadFailure::Kind::unreadable) {
        fresh.read = DirectoryRead::unreadable;
        fresh.read_error = reading.failure.error;
        fresh.unread_parent = std::move(reading.parent);
        fresh.unread_index = reading.index;
    } else if (reading.listing && !reading.listing->sizes_known) {
        fresh.read = DirectoryRead::names_only;
        fresh.read_error = reading.listing->examine_error;
    }
    fresh.listing = std::move(reading.listing);
    if (fresh.listing && fresh.listing->streamed) stream_rest(state, fresh);
    record = std::move(fresh);
}

}  // namespace

std::string find_first(std::string_view search_path, int attribute_mask) {
    SearchRecord& record = the_record();
    const SearchPath parts = split_search_path(search_path);
    const auto mask = static_cast<std::uint8_t>(attribute_mask & kCountedBits);

    SearchRecord fresh;
    fresh.started = true;
    fresh.mask = mask;
    fresh.pattern = parts.pattern;
    if (mask & kVolumeLabel) {
        record = std::move(fresh);
        return label_search(record, parts.directory);
    }
    SearchState& state = the_state();
    begin_search(state, fresh, parts);
    return advance(state, record);
}

std::string find_next(const Place& at) {
    SearchRecord& record = the_record();
    if (!record.started) runtime_error(kIllegalFunctionCall, at);
    return advance(the_state(), record);
}

std::int64_t found_size(SearchRecord& record) {
    if (record.size_unasked && record.stream) {
        record.size = record.stream->size_of_last();
        record.size_unasked = false;
    }
    return record.size;
}

DirectoryRead find_every_first(std::string_view search_path) {
    SearchRecord fresh;
    fresh.started = true;
    fresh.mask = kDirectory;
    const SearchPath parts = split_search_path(search_path);
    fresh.pattern = parts.pattern;
    begin_search(the_state(), fresh, parts);
    return the_record().read;
}

bool find_every_next(ExportedEntry& entry) {
    SearchState& state = the_state();
    SearchRecord& record = state.record;
    Candidate c;
    if (!record.listing || !next_candidate(state, record, c)) return false;
    give(record, c);
    entry = {c.host_name, found_size(record), c.attribute, c.excluded, c.stats};
    return true;
}

std::optional<std::string> host_names_below(std::string_view directory, std::string_view top) {
    const SearchState& state = the_state();
    const SearchRecord& record = state.record;
    if (state.levels.empty() || !directory.starts_with(top)) return std::nullopt;
    const Listing& deepest = state.levels.back().listing;
    // Read, the deepest level; or not, an entry of it.
    const bool read = record.listing == deepest && directory == state.path;
    const bool unread = !record.listing && record.unread_parent == deepest &&
                        directory.size() > state.path.size() && directory.starts_with(state.path);
    if (!read && !unread) return std::nullopt;
    for (std::size_t i = 0; i < state.levels.size(); ++i) {
        if (state.levels[i].end != top.size()) continue;
        std::string names =
            i + 1 == state.levels.size()
                ? std::string()
                : state.host_path.substr(state.levels[i].host_end + (i == 0 ? 0 : 1));
        if (unread) {
            if (!names.empty()) names += '/';
            names += deepest->host_name(deepest->entries[record.unread_index]);
        }
        return names;
    }
    return std::nullopt;
}

ListedAt searched_entry() {
    const SearchRecord& record = the_record();
    if (record.listing && record.listing->parent)
        return {record.listing->parent.get(), record.listing->index_in_parent};
    if (!record.listing && record.unread_parent)
        return {record.unread_parent.get(), record.unread_index};
    return {};
}

void forget_entry_stats() {
    if (const Listing& listing = the_record().listing)
        const_cast<DirectoryListing&>(*listing).stats.reset();
}

bool searched_entry_stats(EntryStats& stats) {
    SearchState& state = the_state();
    const ListedAt at = searched_entry();
    if (!at.parent) return false;
    const int fd = directory_fd(state.held, *at.parent);
    const std::string name(at.parent->host_name(at.parent->entries[at.index]));
    return fd >= 0 && examine_entry_stats(fd, name.c_str(), stats);
}

SearchRecord& current_search_record() {
    return the_record();
}

const ReadingContext& read_ahead_with(ReadAhead* readers) {
    SearchState& state = the_state();
    state.readers = readers;
    // Out of descriptors with none of its own to close, the walk has its readers give up
    // theirs.
    if (readers) {
        state.held.make_room_elsewhere([readers] { return readers->give_up_descriptors(); });
        // The idle readers help the walk examine a big directory.
        state.share = [readers](std::size_t count,
                                const std::function<void(std::size_t)>& examine) {
            readers->examine_shared(count, examine);
            return true;
        };
        state.context.share = &state.share;
        // A small directory costs the walk less than waking the readers would, on a disk
        // nearby.
        state.context.shared_from = readers->across_a_network() ? 0 : kSharedByTheWalkFrom;
    } else {
        state.held.make_room_elsewhere({});
        state.context.share = nullptr;
    }
    return state.context;
}

void keep_entry_stats() {
    the_state().context.keep_stats = true;
}

void exclude_names(std::vector<std::string> patterns) {
    SearchState& state = the_state();
    state.excluded = std::move(patterns);
    state.context.excluded = state.excluded.empty() ? nullptr : &state.excluded;
}

void note_walk_waited() {
    if (ReadAhead* readers = the_state().readers) readers->walk_waited();
}

}  // namespace ferrule::dos
