#pragma once
// The descriptors a walk may spend, counted once before any reader thread starts: what the
// limit allows less what the process holds already (inherited ones too), less what the walk
// keeps for itself. The readers are sized from what is left, so that they never take a
// descriptor the walk needs.

#include <cstddef>

namespace ferrule::dos {

// Descriptors the walk keeps for itself whatever the readers take: its held directories,
// the ones it opens below them, and the program's own (the output, the printer, the
// terminal).
inline constexpr std::size_t kWalkDescriptors = 32;

struct DescriptorBudget {
    std::size_t limit = 0;    // the soft limit on descriptors (ulimit -n), at most kCounted
    std::size_t open = 0;     // descriptors open now, below that limit
    std::size_t highest = 0;  // one above the highest open descriptor

    // What is free for the readers once the walk's own are kept; 0 when there is not that.
    std::size_t for_readers() const {
        const std::size_t free = limit > open ? limit - open : 0;
        return free > kWalkDescriptors ? free - kWalkDescriptors : 0;
    }
};

// Measured now. A limit above kCounted counts as kCounted: the room is plenty then.
inline constexpr std::size_t kCounted = 65536;
DescriptorBudget measure_descriptors();

// Grows the process's descriptor table so that it holds descriptors below `count`, at most
// the limit. The kernel grows it when a descriptor past its end is first opened, and while
// threads share it each of them that opens one waits for the growth (tens of milliseconds):
// done while the process has one thread, it costs nothing. A process started by most shells
// and by make or cron begins with a table of 64.
void grow_descriptor_table(std::size_t count);

}  // namespace ferrule::dos
