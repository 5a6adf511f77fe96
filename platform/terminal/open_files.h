#pragma once
// The open files a process is allowed, and how many of them it holds already.

namespace ferrule::terminal {

struct OpenFiles {
    long allowed = 0;  // the limit on descriptors (ulimit -n); a large value when unlimited
    int held = 0;      // descriptors open below that limit, the standard streams among them
};

// Measured now. A generous limit is not counted through: the room then is plenty.
OpenFiles open_files();

}  // namespace ferrule::terminal
