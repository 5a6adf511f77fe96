/*
 * Gives the entries of a large directory one at a time, through next(), in two modes that share
 * the listing's `streamed` record. The first pass goes on from a copy of the reading's position,
 * examines names in batches, adds subdirectories that are not excluded to the listing and notes
 * the places of read-only entries among the rest. A later pass, made by again(), lists the
 * directory anew, skips the names already read whole, and matches the others against what was kept
 * and noted, asking the host where that does not answer.
 */
#include "platform/dos/directory_stream.h"

#include <algorithm>
#include <cerrno>

#include "platform/dos/dir_search.h"
#include "platform/dos/host_names.h"
#include "platform/dos/open_directories.h"
#include "platform/runtime_error.h"

namespace ferrule::dos {

namespace {

// Names listed and examined at a time in the first pass: enough to share among readers.
constexpr std::size_t kStreamBatch = 2048;

// Of the entries not kept, so many read-only ones are noted by their place; a directory of
// more has later passes ask the host of every entry.
constexpr std::size_t kReadOnlyNoted = 16384;

}  // namespace

DirectoryStream::DirectoryStream(DirectoryListing& listing, UniqueFd fd,
                                 const DirectoryEntries& listed, ReadingContext& context)
    : listing_(&listing),
      growing_(&listing),
      fd_(std::move(fd)),
      context_(context),
      listed_(listed) {
    // The copied position still points into the reading's buffer, so its bytes are copied into
    // this stream's own; entries fetched but not yet given are not lost.
    listed_.move_to(listed_buffer_);
}

DirectoryStream::DirectoryStream(LaterPass, const DirectoryListing& listing, UniqueFd fd,
                                 ReadingContext& context)
    : listing_(&listing),
      fd_(std::move(fd)),
      context_(context),
      listed_(fd_.get(), listed_buffer_) {
    const DirectoryListing::Streamed& streamed = *listing.streamed;
    first_ = false;
    // A count of names as the host lists them, while next_kept_ is an index into the listing's
    // entries, where the subdirectories added by the first pass begin.
    to_skip_ = streamed.listed_whole;
    next_kept_ = streamed.kept_whole;
    // What the first pass noted holds while the directory is as it was read then.
    trusted_ =
        streamed.complete && streamed.read_only_noted && unchanged_since_read(listing, fd_.get());
}

DirectoryStream::~DirectoryStream() = default;

std::shared_ptr<DirectoryStream> DirectoryStream::again(const DirectoryListing& listing,
                                                        ReadingContext& context) {
    const int at = directory_fd(*context.held, listing);
    if (at < 0) return nullptr;
    // A description of its own, whose place in the listing no other search moves.
    UniqueFd fd = open_directory_at(*context.held, at, ".");
    if (!fd) return nullptr;
    return std::make_shared<DirectoryStream>(LaterPass{}, listing, std::move(fd), context);
}

bool DirectoryStream::next(StreamedEntry& entry) {
    // Once the first pass has ended growing_ is null, so a further call must stop here and not
    // reach next_examined().
    if (ended_) return false;
    return first_ ? next_examined(entry) : next_listed(entry);
}

// last_ is set only for an entry marked size_unasked, so the answer belongs to that entry alone. A
// file that has gone since gives 0.
std::int64_t DirectoryStream::size_of_last() const {
    HostStat st;
    if (!fd_ || examine_name(fd_.get(), last_.c_str(), st) != 0) return 0;
    return host_size(st.mode, static_cast<off_t>(st.size));
}

void DirectoryStream::give(StreamedEntry& entry, std::string_view name, const EntryFacts& facts) {
    entry.host_name = name;
    entry.facts = facts;
    if (is_ascii(name)) {
        entry.display_name = name;
        return;
    }
    display_.clear();
    append_display_name(display_, name);
    entry.display_name = display_;
}

bool DirectoryStream::next_examined(StreamedEntry& entry) {
    DirectoryListing& listing = *growing_;
    for (;;) {
        // Also true at the start, when both are 0, so the first call lists a batch. The batch that
        // ends the listing may still hold names: they are given first, and the pass finishes on
        // the next return here.
        if (at_ == buffers_.ends.size()) {
            if (listed_all_) {
                finish_first_pass();
                return false;
            }
            const Batch batch = list_batch(listed_, buffers_, kStreamBatch, nullptr);
            listed_all_ = batch != Batch::more;
            examine_batch(fd_.get(), buffers_, context_.share);
            at_ = 0;
            continue;
        }
        const std::size_t i = at_++;
        EntryFacts facts;
        const Examination got =
            examined_facts(listing, context_, buffers_, i, listing.identity.device, facts);
        if (got == Examination::gone) continue;
        if (got == Examination::out_of_memory) runtime_error(kOutOfStringSpace);
        if (got == Examination::not_examined)
            note_not_examined(listing, buffers_.examined[i].error);
        const std::string_view name = batch_name(buffers_, i);
        entry = {};
        if ((facts.attribute & kDirectory) && !facts.excluded) {
            // Taken before the entry is added, so it is the index the new one gets: 3000 when the
            // listing holds 3000. A later pass finds the stats by this same index.
            entry.kept = listing.entries.size();
            add_listed_entry(listing, name, facts.attribute, facts.size, false);
            if (listing.stats) listing.stats->entries.push_back(facts.stats);
        } else {
            DirectoryListing::Streamed& streamed = *listing.streamed;
            if (facts.attribute & kReadOnly) {
                // not_kept_ only rises, so the places are in ascending order, as noted_read_only()
                // needs. Past the limit the list is incomplete, and clearing read_only_noted keeps
                // later passes from taking an unnoted entry for a writable one.
                if (streamed.read_only.size() < kReadOnlyNoted)
                    streamed.read_only.push_back(static_cast<std::uint32_t>(not_kept_));
                else
                    streamed.read_only_noted = false;
            }
            ++not_kept_;
        }
        give(entry, name, facts);
        return true;
    }
}

void DirectoryStream::finish_first_pass() {
    ended_ = true;
    DirectoryListing& listing = *growing_;
    listing.streamed->complete = true;
    // Kept open for opening its subdirectories, as a whole reading is.
    if (listing.parent && listing.walkable_below)
        hold_directory(*context_.held, listing, std::move(fd_));
    fd_.reset();
    growing_ = nullptr;
}

// Walks the ascending list alongside the entries, so calls must come with rising numbers. With
// places 1 and 4 noted, asking 0 to 4 in turn gives false, true, false, false, true.
bool DirectoryStream::noted_read_only(std::size_t not_kept) {
    const std::vector<std::uint32_t>& noted = listing_->streamed->read_only;
    while (next_read_only_ < noted.size() && noted[next_read_only_] < not_kept) ++next_read_only_;
    return next_read_only_ < noted.size() && noted[next_read_only_] == not_kept;
}

bool DirectoryStream::next_listed(StreamedEntry& entry) {
    const DirectoryListing& listing = *listing_;
    for (;;) {
        const dirent64* listed = listed_.next();
        if (!listed) {
            ended_ = true;
            return false;
        }
        const std::string_view name = listed->d_name;
        if (!listed_name(name)) continue;
        if (to_skip_ > 0) {
            --to_skip_;
            continue;
        }
        entry = {};
        // The first pass added subdirectories in the order it met them, so comparing with the next
        // one is enough. Any other name is handled as not kept.
        if (next_kept_ < listing.entries.size() &&
            listing.host_name(listing.entries[next_kept_]) == name) {
            const ListedEntry& kept = listing.entries[next_kept_];
            entry.kept = next_kept_++;
            entry.host_name = name;
            entry.display_name = listing.display_name(kept);
            entry.facts = {kept.size, kept.attribute, kept.excluded,
                           listing.stats ? listing.stats->entries[entry.kept] : EntryStats{}};
            return true;
        }
        const std::size_t not_kept = not_kept_++;
        EntryFacts facts;
        // A directory that gets here was not kept, for instance because it is excluded, and an
        // unknown type may be a directory, so both are examined below.
        if (trusted_ && listed->d_type != DT_DIR && listed->d_type != DT_UNKNOWN) {
            // A file as the first pass examined it: its size is asked for only when wanted.
            facts.attribute = noted_read_only(not_kept) ? kReadOnly : 0;
            facts.excluded = context_.excluded && matches_any(*context_.excluded, name);
            entry.size_unasked = true;
            last_.assign(name);
            give(entry, name, facts);
            return true;
        }
        HostStat st;
        const int error = examine_name(fd_.get(), listed->d_name, st);
        const Examination got = facts_of(listing, context_, name, st, error, listed->d_type,
                                         listing.identity.device, facts);
        if (got == Examination::gone) continue;
        if (got == Examination::out_of_memory) runtime_error(kOutOfStringSpace);
        give(entry, name, facts);
        return true;
    }
}

}  // namespace ferrule::dos
