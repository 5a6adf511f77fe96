#pragma once
// A directory of more entries than a reading keeps whole, read from the host as the search
// goes through it. Its reading keeps the first entries whole and, of the rest, only its
// subdirectories (the ones a walk enters) and its figures, so that a directory of millions of
// files costs the memory of a few thousand. The first search of it goes on listing and
// examining the directory where its reading stopped; every later search lists it again
// from the host, as DOS reads the disk again, and asks the host of an entry only what the
// reading did not keep: a subdirectory comes from the reading, a file's attribute from what
// the first pass noted, and its size when it is asked for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/directory_listing.h"
#include "platform/dos/host_entries.h"
#include "platform/unique_fd.h"

namespace ferrule::dos {

// One entry as a stream gives it; the names hold until its next call.
struct StreamedEntry {
    static constexpr std::size_t kNotKept = static_cast<std::size_t>(-1);
    std::string_view host_name;
    std::string_view display_name;
    EntryFacts facts;
    std::size_t kept = kNotKept;  // its index among the reading's entries, when kept there
    bool size_unasked = false;    // its size is to be asked of the host when wanted
};

class DirectoryStream {
  public:
    // The first pass over `listing`, whose reading stopped after `listed` gave its kept
    // entries: goes on with the same open directory `fd`, and adds the subdirectories it
    // meets to `listing`, which lives as long as any search that holds this stream.
    DirectoryStream(DirectoryListing& listing, UniqueFd fd, const DirectoryEntries& listed,
                    ReadingContext& context);
    // A later pass: see again().
    struct LaterPass {};
    DirectoryStream(LaterPass, const DirectoryListing& listing, UniqueFd fd,
                    ReadingContext& context);
    ~DirectoryStream();
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    // A later pass over the listing's directory, listed again from the host; nullptr when
    // it cannot be opened again.
    static std::shared_ptr<DirectoryStream> again(const DirectoryListing& listing,
                                                  ReadingContext& context);

    // The next entry after the kept ones; false at the end.
    bool next(StreamedEntry& entry);

    // Whether this is the first pass over the listing.
    bool first() const { return first_; }

    // The size of the entry next() gave last, asked of the host now.
    std::int64_t size_of_last() const;

  private:
    bool next_examined(StreamedEntry& entry);
    bool next_listed(StreamedEntry& entry);
    void finish_first_pass();
    void give(StreamedEntry& entry, std::string_view name, const EntryFacts& facts);
    bool noted_read_only(std::size_t not_kept);

    const DirectoryListing* listing_;
    DirectoryListing* growing_ = nullptr;  // the same, in the first pass
    UniqueFd fd_;
    ReadingContext& context_;
    ListingBuffers buffers_;
    std::vector<char> listed_buffer_;
    DirectoryEntries listed_;
    std::string display_;
    std::string last_;           // the host name of the entry given last whose size was not asked
    std::size_t at_ = 0;         // in the batch, in the first pass
    std::size_t not_kept_ = 0;   // entries given that the reading does not keep
    std::size_t to_skip_ = 0;    // names of the kept entries, in a later pass
    std::size_t next_kept_ = 0;  // the kept subdirectory a later pass meets next
    std::size_t next_read_only_ = 0;  // in the noted read-only entries
    bool first_ = true;
    bool listed_all_ = false;  // the first pass has listed its last batch
    bool trusted_ = false;     // a later pass may take what the first noted
    bool ended_ = false;
};

}  // namespace ferrule::dos
