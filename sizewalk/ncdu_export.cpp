#include "sizewalk/ncdu_export.h"

#include <cstring>
#include <ctime>

#include "platform/dos/dir_search.h"
#include "platform/dos/directory_listing.h"
#include "platform/dos/host_names.h"
#include "platform/runtime_error.h"
#include "sizewalk/host_paths.h"
#include "sizewalk/json_text.h"
#include "sizewalk/refusals.h"

namespace ferrule::sizewalk {

namespace {

using dos::EntryStats;

[[noreturn]] void end_unwritten(const std::string& path, const OpenedFile& file) {
    std::string shown;
    dos::append_whole_name(shown, path);
    const std::string why =
        file.refusal.empty() ? std::string(std::strerror(file.error)) : std::string(file.refusal);
    throw ProgramEnd{kRefusedStatus, "sizewalk: cannot write '" + shown + "': " + why, {}};
}

void check_written(int error) {
    if (error != 0)
        throw ProgramEnd{kRefusedStatus,
                         std::string("sizewalk: cannot write the export: ") + std::strerror(error),
                         {}};
}

void add_number(std::string& out, std::string_view key, std::int64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

void add_flag(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":true";
}

// The name, and the sizes as ncdu leaves them out when they are 0: the size the walk counts,
// or for a directory its own size as the host gives it (the walk counts it as 0, but ncdu
// adds it to the apparent size of the tree), and the disk usage the host gives.
void add_name_and_sizes(std::string& out, std::string_view name, std::int64_t size,
                        const EntryStats& stats) {
    out += "{\"name\":";
    append_json_string(out, name);
    if (stats.kind == EntryStats::Kind::directory) size = stats.directory_size;
    if (size != 0) add_number(out, "asize", size);
    if (stats.disk_usage != 0) add_number(out, "dsize", stats.disk_usage);
}

EntryStats own_stats_of(const dos::DirectoryListing* listing) {
    return listing && listing->stats ? listing->stats->own : EntryStats{};
}

// A file, link, device or anything else that is not a directory the walk enters.
void add_entry(std::string& out, const dos::ExportedEntry& entry, std::uint64_t device) {
    EntryStats stats;
    if (entry.stats) {
        stats = *entry.stats;
    } else {
        stats.kind = entry.attribute & dos::kDirectory ? EntryStats::Kind::directory
                                                       : EntryStats::Kind::regular;
        stats.examined = true;
    }
    const std::string_view name = entry.host_name;
    out += ",\n";
    if (entry.excluded) {
        out += "{\"name\":";
        append_json_string(out, name);
        out += ",\"excluded\":\"pattern\"}";
        return;
    }
    if (!stats.examined) {
        out += "{\"name\":";
        append_json_string(out, name);
        out += ",\"read_error\":true}";
        return;
    }
    if (stats.kind == EntryStats::Kind::directory) {
        // The root of a mount, or a directory it is read in: counted, not walked. ncdu gives
        // such a directory no sizes, and reads "otherfs" as another file system (ncdu 1.18
        // writes "othfs" but reads that back as an excluded pattern).
        out += "[{\"name\":";
        append_json_string(out, name);
        if (stats.device != device) add_number(out, "dev", static_cast<std::int64_t>(stats.device));
        out += ",\"excluded\":\"otherfs\"}]";
        return;
    }
    add_name_and_sizes(out, name, entry.size, stats);
    if (stats.links > 1) {
        add_number(out, "ino", static_cast<std::int64_t>(stats.inode));
        add_flag(out, "hlnkc");
        add_number(out, "nlink", stats.links);
    }
    if (stats.kind == EntryStats::Kind::other) add_flag(out, "notreg");
    out += '}';
}

// The last name of the DOS directory `path` (ending in "\").
std::string_view last_name(const std::string& path) {
    std::string_view name(path);
    name.remove_suffix(1);
    return name.substr(name.rfind('\\') + 1);
}

struct Found {
    std::string name;
    EntryStats stats;
};

// The directory just searched, as its parent's reading lists it, read or not: its name as
// the host spells it and what the host gives for it, from its own reading or asked anew.
// One named by a path has its DOS name.
Found as_listed(const dos::DirectoryListing* own, const std::string& path) {
    const dos::ListedAt at = dos::searched_entry();
    if (!at.parent) return {dos::host_spelling(last_name(path)), own_stats_of(own)};
    Found found{std::string(at.parent->host_name(at.parent->entries[at.index])), {}};
    if (own && own->stats) {
        found.stats = own->stats->own;
    } else if (!dos::searched_entry_stats(found.stats)) {
        found.stats.kind = EntryStats::Kind::directory;
    }
    return found;
}

}  // namespace

std::unique_ptr<NcduExport> start_export(const std::string& path, const std::string& version) {
    std::unique_ptr<NcduExport> ncdu;
    if (path == "-") {
        ncdu = std::make_unique<NcduExport>(UniqueFd(), kStandardOutput);
    } else {
        OpenedFile file = create_output_file(path);
        if (!file.fd) end_unwritten(path, file);
        const int fd = file.fd.get();
        ncdu = std::make_unique<NcduExport>(std::move(file.fd), fd);
    }
    dos::keep_entry_stats();
    std::string header = "[1,2,{\"progname\":\"sizewalk\",\"progver\":";
    append_json_string(header, version);
    header +=
        ",\"timestamp\":" + std::to_string(static_cast<long long>(std::time(nullptr))) + "},\n";
    check_written(ncdu->out.write(header));
    return ncdu;
}

DirectoryCount export_counted_directory(NcduExport& ncdu, const ReportState& state,
                                        std::string& path) {
    if (ncdu.levels_unwritten > 0) {
        ++ncdu.levels_unwritten;
        return count_directory(path);
    }
    path += "*.*";
    const dos::DirectoryRead read = dos::find_every_first(path);
    path.resize(path.size() - 3);
    DirectoryCount count;
    count.entries_known = read != dos::DirectoryRead::unreadable;
    count.bytes_known = read == dos::DirectoryRead::whole;

    const auto& listing = dos::current_search_record().listing;
    Found own;
    const bool root = ncdu.depth == 0;
    if (root) {
        own.name = state.host_root;
        own.stats = own_stats_of(listing.get());
    } else {
        own = as_listed(listing.get(), path);
    }
    std::string& out = ncdu.text;
    out = root ? "[" : ",\n[";
    add_name_and_sizes(out, own.name, 0, own.stats);
    if (root && listing) add_number(out, "dev", static_cast<std::int64_t>(own.stats.device));
    // A directory listed but not searched is one ncdu cannot enter: it marks the directory
    // unreadable and gives it no entries, and nothing below it.
    const bool entered = !listing || !listing->stats || listing->stats->entered;
    if (!count.entries_known || !entered) add_flag(out, "read_error");
    out += '}';
    ++ncdu.depth;
    if (!entered) ncdu.levels_unwritten = 1;
    const bool write_entries = listing && count.entries_known && entered;
    const std::uint64_t device = listing ? listing->identity.device : 0;
    // Written a piece at a time, so that what is held does not grow with the directory.
    constexpr std::size_t kWrittenAtOnce = 65536;
    dos::ExportedEntry entry;
    while (dos::find_every_next(entry)) {
        if (!entry.excluded) {
            ++count.entries;
            count.bytes += entry.size;
        }
        if (write_entries && (entry.excluded || entry.attribute != dos::kDirectory))
            add_entry(out, entry, device);
        if (out.size() >= kWrittenAtOnce) {
            check_written(ncdu.out.write(out));
            out.clear();
        }
    }
    check_written(ncdu.out.write(out));
    dos::forget_entry_stats();
    return count;
}

void export_left_directory(NcduExport& ncdu) {
    if (ncdu.levels_unwritten > 0 && --ncdu.levels_unwritten > 0) return;
    --ncdu.depth;
    check_written(ncdu.out.write("]"));
}

void finish_export(NcduExport& ncdu) {
    check_written(ncdu.out.write("]\n"));
    check_written(ncdu.out.flush());
}

}  // namespace ferrule::sizewalk
