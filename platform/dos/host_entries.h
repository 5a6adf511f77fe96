#pragma once
// A host directory's entries as the host lists them, a batch of names at a time, and what the
// search reports of each once it is examined: the pieces that a whole reading and a stream
// of a big directory are both made of.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/dos/directory_listing.h"

namespace ferrule::dos {

// What a reading asks of an entry, as statx answers it: kept small, since a reader keeps a
// batch of them.
struct HostStat {
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t blocks = 0;
    std::uint64_t attributes = 0;
    std::uint32_t dev_major = 0;
    std::uint32_t dev_minor = 0;
    std::uint32_t nlink = 0;
    std::uint16_t mode = 0;
};

struct ListingBuffers::Examined {
    HostStat st;
    int error = 0;
};

// The entries of an open directory as the host lists them, a buffer at a time, straight
// from the system: no directory stream, whose buffer each reading would allocate anew.
class DirectoryEntries {
  public:
    DirectoryEntries(int fd, std::vector<char>& buffer) : fd_(fd), buffer_(&buffer) {
        if (buffer_->empty()) buffer_->resize(kListedAtOnce);
    }

    // The next entry; nullptr at the end or on an error (failed() tells which).
    const dirent64* next();
    bool failed() const { return failed_; }
    // Goes on in `buffer` from now on, with what is left of the last buffer listed.
    void move_to(std::vector<char>& buffer);

  private:
    static constexpr std::size_t kListedAtOnce = 32768;
    int fd_;
    std::vector<char>* buffer_;
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// Whether the host lists `name` at all: not "." or "..", and short enough for a reading.
bool listed_name(std::string_view name);

// The name `i` of the batch in `buffers`.
std::string_view batch_name(const ListingBuffers& buffers, std::size_t i);

enum class Batch : std::uint8_t { more, last, unreadable, stopped };

// Lists up to `size` names into the batch of `buffers`, asking `go_on` (when there is one)
// before each.
Batch list_batch(DirectoryEntries& listed, ListingBuffers& buffers, std::size_t size,
                 const std::function<bool()>* go_on);

// Examines the entry `i` of the batch, in the directory open as `fd`.
void examine_entry(int fd, ListingBuffers& buffers, std::size_t i);

// Examines the whole batch: through `share` when there is one (the readers that are idle
// help), else on this thread. False when `share` stopped before all were examined.
bool examine_batch(int fd, ListingBuffers& buffers, const ShareExamination* share);

// What the search reports of an examined entry, and what an export needs of it.
struct EntryFacts {
    std::int64_t size = 0;
    std::uint8_t attribute = 0;
    bool excluded = false;
    EntryStats stats;  // only when the context keeps them
};

enum class Examination : std::uint8_t { examined, not_examined, gone, out_of_memory };

// The facts of the examined entry `i` of the batch in `buffers`, an entry of `listing`'s directory
// on the device `device`: `examined`, or `not_examined` when the host would not say (the facts are
// then what its listing tells); `gone` since it was listed, or the host `out_of_memory`.
Examination examined_facts(const DirectoryListing& listing, const ReadingContext& context,
                           const ListingBuffers& buffers, std::size_t i, dev_t device,
                           EntryFacts& facts);

// The same for an entry examined on its own: `st` and `error` as examine_name gave them, `type` as
// the listing gave it.
Examination facts_of(const DirectoryListing& listing, const ReadingContext& context,
                     std::string_view name, const HostStat& st, int error, unsigned char type,
                     dev_t device, EntryFacts& facts);

// Examines `name` in the directory open as `fd` as a reading does: statx's answer and errno.
int examine_name(int fd, const char* name, HostStat& st);

// What an export needs of `name` in the directory open as `fd`, asked now; false when the
// host does not say.
bool examine_entry_stats(int fd, const char* name, EntryStats& stats);

}  // namespace ferrule::dos
