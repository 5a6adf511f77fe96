#pragma once
// What the readers ahead of a walk may hold that the walk has not taken yet: readings, ready
// or being read, and the entries in them, those being read too (a directory with more entries
// than that is left to the walk); and directories held open, besides the one each is reading.

#include <cstddef>

namespace ferrule::dos {

struct ReadAheadBounds {
    std::size_t readings = 2048;
    std::size_t entries = 65536;
    std::size_t directories = 24;
};

// The bounds of this build. The program's are fixed; a build of it for the tests links its
// own definition in place of this one, which takes them from the environment so that a
// small tree can reach them.
ReadAheadBounds read_ahead_bounds();

}  // namespace ferrule::dos
