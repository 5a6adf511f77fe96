// The readers' bounds of sizewalk's build for the tests: FERRULE_READ_AHEAD_BOUNDS
// ("readings,entries,directories") sets them, so that a small tree can reach them. Linked
// before the platform's library, whose fixed bounds it stands in for.
#include <cstdio>
#include <cstdlib>

#include "platform/dos/read_ahead_bounds.h"

namespace ferrule::dos {

ReadAheadBounds read_ahead_bounds() {
    ReadAheadBounds bounds;
    if (const char* set = std::getenv("FERRULE_READ_AHEAD_BOUNDS")) {
        std::size_t readings = 0;
        std::size_t entries = 0;
        std::size_t directories = 0;
        if (std::sscanf(set, "%zu,%zu,%zu", &readings, &entries, &directories) == 3 &&
            readings > 0 && entries > 0 && directories > 0)
            bounds = {readings, entries, directories};
    }
    return bounds;
}

}  // namespace ferrule::dos
