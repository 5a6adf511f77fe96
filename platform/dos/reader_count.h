#pragma once
// How many readers a walk has, and how many descriptors they may keep: fixed before the walk
// starts, from the CPUs the process may run on, the kind of file system it walks and the
// descriptors that are free, and never from how long requests take. A machine's load, or
// the kernel growing the descriptor table while threads share it, looks just like a slow
// disk, so a count that followed the clock would differ with the way the program was started.
//
// The rule: FERRULE_READERS when set (0 for none); else none with a single usable CPU; else
// one per usable CPU, at most 8, on a local file system, and 64 on one whose requests cross
// a network or go to a process (NFS, SMB, FUSE, 9p and the like), whose readers mostly wait.
// Each reader needs kDescriptorsPerReader of the free descriptors, and there are never more
// than those allow.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/dos/descriptor_budget.h"

namespace ferrule::dos {

inline constexpr int kMostLocalReaders = 8;
inline constexpr int kMostReaders = 64;
// A reader holds at most three at a time (the directory it reads in, the one it reads, and a
// second of that one kept to check the reading by), and one more as a margin.
inline constexpr std::size_t kDescriptorsPerReader = 4;
// What the readers may hold besides: directories kept open to read below, and ready readings
// that keep their own open, to be checked by it when the walk takes them.
inline constexpr std::size_t kMostHeldByReaders = 24;
inline constexpr std::size_t kMostReadingsKeptOpen = 160;
// On a file system across a network, more, and no more readings are held ready than keep their
// own open: one without is checked by its name when the walk takes it, which there costs two
// requests one after the other, where the readers check one kept open a page at a time.
inline constexpr std::size_t kMostReadingsKeptOpenAcrossANetwork = 512;

struct ReaderShare {
    int readers = 0;
    std::size_t held_directories = 0;
    std::size_t readings_kept_open = 0;
    std::size_t readings_ready = 0;  // the most held ready, when not the readers' own bound
    bool network = false;            // the walk's requests cross a network

    // The most descriptors the readers hold at once.
    std::size_t descriptors() const {
        return static_cast<std::size_t>(readers) * kDescriptorsPerReader + held_directories +
               readings_kept_open;
    }
};

// The share of a walk: with `requested` readers (FERRULE_READERS) or by the rule, for
// `usable_cpus`, on a file system that crosses a network or not, within `free_descriptors`.
ReaderShare share_readers(std::optional<int> requested, int usable_cpus, bool network,
                          std::size_t free_descriptors);

// FERRULE_READERS as a count; nullopt when it is not set, or not a count.
std::optional<int> requested_readers();

// The CPUs the process may run on (as nproc counts them), at least 1.
int usable_cpus();

// Whether the file system that holds `host_directory` answers across a network or from a
// process in user space, rather than from a local disk.
bool crosses_a_network(const std::string& host_directory);

}  // namespace ferrule::dos
