#include "platform/dos/dir_search.h"

#include <algorithm>
#include <vector>

#include "platform/dos/directory_listing.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drives.h"
#include "platform/dos/read_ahead.h"
#include "platform/dos/volume_label.h"

namespace ferrule::dos {

namespace {

constexpr int kCountedBits = kHidden | kSystem | kVolumeLabel | kDirectory;
constexpr int kSelectiveBits = kHidden | kSystem | kDirectory;

using Listing = std::shared_ptr<const DirectoryListing>;

// Every reading that some search record may still hold, so that a name it gave can be
// found again however it shows.
std::vector<std::weak_ptr<const DirectoryListing>>& live_listings() {
    static std::vector<std::weak_ptr<const DirectoryListing>> listings;
    return listings;
}

void remember(const Listing& listing) {
    // Dead ones are cleared out once they are as many as the rest, so that a deep walk,
    // which keeps a reading per level, does not go over them all at every level.
    static std::size_t purged_at = 0;
    auto& listings = live_listings();
    if (listings.size() >= 2 * purged_at) {
        std::erase_if(listings, [](const auto& weak) { return weak.expired(); });
        purged_at = listings.size() + 1;
    }
    listings.push_back(listing);
}

// Whether `directory` is the listing's directory, then `name`, then "\".
bool names_entry(std::string_view directory, const DirectoryListing& listing,
                 std::string_view name) {
    if (directory.size() < name.size() + 1 || directory.back() != '\\') return false;
    directory.remove_suffix(1);
    if (!directory.ends_with(name)) return false;
    directory.remove_suffix(name.size());
    return names_directory(listing, directory);
}

// The entry of `listing` that `directory` names, a subdirectory before anything else;
// kNoEntry when none does.
std::size_t named_entry(std::string_view directory, const DirectoryListing& listing) {
    std::size_t found = SearchRecord::kNoEntry;
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const ListedEntry& entry = listing.entries[i];
        if (!names_entry(directory, listing, listing.display_name(entry))) continue;
        if (entry.attribute & kDirectory) return i;
        if (found == SearchRecord::kNoEntry) found = i;
    }
    return found;
}

struct Reading {
    Listing listing;
    ReadFailure failure = ReadFailure::none;
};

Reading subdirectory(Listing parent, std::size_t index) {
    Reading reading;
    if (auto ahead = take_read_ahead(parent, index)) {
        reading.listing = std::move(ahead);
        return reading;
    }
    reading.listing = read_subdirectory(std::move(parent), index, reading.failure);
    return reading;
}

Reading again(const Listing& listing) {
    Reading reading;
    reading.listing = read_again(listing, reading.failure);
    return reading;
}

// The reading of the host directory that the directory part of a search path names. The
// walk searches each directory twice in a row, and builds its subdirectories' paths from
// the names the search gave: both are answered from the current record, while its
// directory is still the one it read, before the path is resolved anew.
Reading reading_of(std::string_view directory, const SearchRecord& current) {
    if (const DirectoryListing* listing = current.listing.get()) {
        if (names_directory(*listing, directory)) {
            if (still_current(*listing, true)) return {current.listing};
            return again(current.listing);
        }
        if (current.entry < listing->entries.size() &&
            names_entry(directory, *listing,
                        listing->display_name(listing->entries[current.entry])))
            return subdirectory(current.listing, current.entry);
    }
    for (const auto& weak : live_listings()) {
        const Listing listing = weak.lock();
        if (!listing) continue;
        if (names_directory(*listing, directory)) {
            if (still_current(*listing, false)) return again(listing);
        } else if (const std::size_t entry = named_entry(directory, *listing);
                   entry != SearchRecord::kNoEntry) {
            if (still_current(*listing, false)) return subdirectory(listing, entry);
        }
    }
    Reading reading;
    if (const auto host = host_path(directory))
        reading.listing = read_host_directory(*host, std::string(directory), reading.failure);
    return reading;
}

// Hidden, system and directory entries need their bit in the mask; others always match.
bool selected(std::uint8_t attribute, std::uint8_t mask) {
    return (attribute & kSelectiveBits & ~mask) == 0;
}

std::string advance(SearchRecord& record) {
    if (!record.listing) return "";
    const DirectoryListing& listing = *record.listing;
    const bool every_name = record.pattern == "*.*";
    for (; record.next < listing.entries.size(); ++record.next) {
        const ListedEntry& entry = listing.entries[record.next];
        if (!selected(entry.attribute, record.mask)) continue;
        const std::string_view name = listing.display_name(entry);
        if (!every_name && !matches_pattern(record.pattern, name)) continue;
        record.entry = record.next++;
        record.attribute = entry.attribute;
        record.size = entry.size;
        return std::string(name);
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

SearchRecord& the_record() {
    static SearchRecord record;
    return record;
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
    Reading reading = reading_of(parts.directory, record);
    if (reading.listing && reading.listing != record.listing) {
        remember(reading.listing);
        follow_reading(reading.listing);
    }
    if (reading.failure == ReadFailure::unreadable)
        fresh.read = DirectoryRead::unreadable;
    else if (reading.listing && !reading.listing->sizes_known)
        fresh.read = DirectoryRead::names_only;
    fresh.listing = std::move(reading.listing);
    record = std::move(fresh);
    return advance(record);
}

std::string find_next(const Place& at) {
    SearchRecord& record = the_record();
    if (!record.started) runtime_error(kIllegalFunctionCall, at);
    return advance(record);
}

std::optional<std::string> host_names_below(std::string_view directory, std::string_view top) {
    const SearchRecord& record = the_record();
    if (!record.listing || !directory.starts_with(top) ||
        !names_directory(*record.listing, directory))
        return std::nullopt;
    // One reading per name below the top: the readings' own host names, read upwards.
    const auto levels = std::count(directory.begin() + static_cast<std::ptrdiff_t>(top.size()),
                                   directory.end(), '\\');
    std::vector<std::string_view> names;
    const DirectoryListing* at = record.listing.get();
    for (; names.size() < static_cast<std::size_t>(levels); at = at->parent.get()) {
        if (!at->parent) return std::nullopt;
        names.push_back(at->own_name());
    }
    if (!names_directory(*at, top)) return std::nullopt;
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty()) path += '/';
        path += *name;
    }
    return path;
}

SearchRecord& current_search_record() {
    return the_record();
}

}  // namespace ferrule::dos
