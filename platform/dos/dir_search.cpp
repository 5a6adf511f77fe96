#include "platform/dos/dir_search.h"

#include <vector>

#include "platform/activity.h"
#include "platform/dos/directory_listing.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drives.h"
#include "platform/dos/volume_label.h"

namespace ferrule {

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
    auto& listings = live_listings();
    std::erase_if(listings, [](const auto& weak) { return weak.expired(); });
    listings.push_back(listing);
}

std::string host_entry_path(const DirectoryListing& listing, const ListedEntry& entry) {
    std::string path = listing.host_directory;
    if (path.back() != '/') path += '/';
    path += listing.host_name(entry);
    return path;
}

// Whether `directory` is the listing's directory, then `name`, then "\".
bool names_entry(std::string_view directory, const DirectoryListing& listing,
                 std::string_view name) {
    const std::string_view parent = listing.dos_directory;
    return directory.size() == parent.size() + name.size() + 1 && directory.starts_with(parent) &&
           directory.substr(parent.size(), name.size()) == name && directory.back() == '\\';
}

// An entry of `listing` that `directory` names, a subdirectory before anything else.
const ListedEntry* named_entry(std::string_view directory, const DirectoryListing& listing) {
    if (!directory.starts_with(listing.dos_directory)) return nullptr;
    const ListedEntry* found = nullptr;
    for (const ListedEntry& entry : listing.entries) {
        if (!names_entry(directory, listing, listing.display_name(entry))) continue;
        if (entry.attribute & kDirectory) return &entry;
        if (!found) found = &entry;
    }
    return found;
}

struct Target {
    Listing reading;  // a reading to serve the search from, when there is one
    std::optional<std::string> host;
    Listing parent;         // when `host` is an entry of this reading
    std::string_view name;  // that entry's host name
};

Target served_from(Listing reading) {
    Target target;
    target.reading = std::move(reading);
    return target;
}

Target read_at(std::optional<std::string> host, Listing parent = nullptr,
               std::string_view name = {}) {
    Target target;
    target.host = std::move(host);
    target.parent = std::move(parent);
    target.name = name;
    return target;
}

// The host directory that the directory part of a search path names. The walk searches
// each directory twice in a row, and builds its subdirectories' paths from the names the
// search gave: both are answered from the current record, while its directory is still the
// one it read, before the path is resolved anew.
Target target_of(std::string_view directory, const SearchRecord& current) {
    if (const DirectoryListing* listing = current.listing.get()) {
        if (listing->dos_directory == directory && unchanged_since_read(*listing))
            return served_from(current.listing);
        if (current.entry < listing->entries.size()) {
            const ListedEntry& entry = listing->entries[current.entry];
            if (names_entry(directory, *listing, listing->display_name(entry)))
                return read_at(host_entry_path(*listing, entry), current.listing,
                               listing->host_name(entry));
        }
    }
    for (const auto& weak : live_listings()) {
        const Listing listing = weak.lock();
        if (!listing) continue;
        if (listing->dos_directory == directory) {
            if (still_current(*listing, false)) return read_at(listing->host_directory);
        } else if (const ListedEntry* entry = named_entry(directory, *listing)) {
            if (still_current(*listing, false)) return read_at(host_entry_path(*listing, *entry));
        }
    }
    return read_at(host_path(directory));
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

std::string find_first(std::string_view specification, int attribute_mask) {
    note_activity();
    SearchRecord& record = the_record();
    const Specification parts = split_specification(specification);
    const auto mask = static_cast<std::uint8_t>(attribute_mask & kCountedBits);

    SearchRecord fresh;
    fresh.started = true;
    fresh.mask = mask;
    fresh.pattern = parts.pattern;
    if (mask & kVolumeLabel) {
        record = std::move(fresh);
        return label_search(record, parts.directory);
    }
    Target target = target_of(parts.directory, record);
    if (target.reading) {
        fresh.listing = std::move(target.reading);
    } else if (target.host) {
        Listing reading = read_directory(std::move(*target.host), std::string(parts.directory),
                                         target.parent.get(), target.name);
        if (reading) remember(reading);
        fresh.listing = std::move(reading);
    }
    record = std::move(fresh);
    return advance(record);
}

std::string find_next(const Place& at) {
    SearchRecord& record = the_record();
    if (!record.started) runtime_error(kIllegalFunctionCall, at);
    note_activity();
    return advance(record);
}

std::optional<std::string> host_directory_of(std::string_view directory) {
    const SearchRecord& record = the_record();
    // The walk asks just after it has searched the directory itself.
    if (record.listing && record.listing->dos_directory == directory)
        return record.listing->host_directory;
    Target target = target_of(directory, record);
    if (target.reading) return target.reading->host_directory;
    return std::move(target.host);
}

SearchRecord& current_search_record() {
    return the_record();
}

}  // namespace ferrule
