#pragma once
// Directory readings fetched ahead of a walk by a few reader threads, in the order the walk
// will ask for them: depth first, each directory's subdirectories in the host's order. The
// search takes a reading from here when a reader has it ready and still current, and reads
// the directory itself otherwise, so a walk reports the same with readers or without; on a
// slow disk the next directories are there when the walk, or the user at a page prompt,
// gets to them.
//
// The readers hold a bounded amount: so many readings and entries, and a few open
// directories of their own. They never touch the walk's open directories and never stop the
// program: a directory they cannot read, for whatever reason, is left to the walk.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/dos/directory_listing.h"

namespace ferrule::dos {

class HeldDirectories;  // open_directories.h

// The readers of one walk, started with it and stopped with it. While one is alive, the
// directory search takes its readings from it. Its end, however the walk ends, stops the
// readers at once (a reader gives up a directory between two of its entries), joins them
// and closes every directory they held.
class ReadAhead {
  public:
    // Readers for a walk of `host_root`, as many as reader_count.h says; none may start.
    explicit ReadAhead(const std::string& host_root);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // How many run.
    int readers() const;

    // For the walk, out of descriptors: the readers give up what they hold open for
    // themselves; false when they held nothing.
    bool give_up_descriptors();

    // For the directory search: the walk waited (for a key, at a page prompt). What was read
    // before is checked again before the walk takes it, and a mount that appeared or went
    // meanwhile has all of it read again.
    void walk_waited();

    // For the directory search, on the walk's thread. The reading of the entry `index` of
    // `parent`, fetched ahead and checked to be current (its directory held open for the
    // walk when it has subdirectories), or nullptr when the search must read it itself.
    // Waits for a reader that is reading it at the moment.
    std::shared_ptr<DirectoryListing> take(const std::shared_ptr<const DirectoryListing>& parent,
                                           std::size_t index, HeldDirectories& walk_held);

    // For the walk, reading a big directory itself: examines the entries 0 to count - 1 of a
    // batch by `examine`, with the readers as they come free, and returns once all are.
    void examine_shared(std::size_t count, const std::function<void(std::size_t)>& examine);

    // Whether the walk's requests cross a network, where even a small directory is best
    // examined by many readers at once.
    bool across_a_network() const;

    // For the directory search: the walk now searches `listing`, so what follows it is
    // fetched.
    void follow(const std::shared_ptr<const DirectoryListing>& listing);

    struct Pool;

  private:
    std::unique_ptr<Pool> pool_;
};

}  // namespace ferrule::dos
