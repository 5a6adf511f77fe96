// Alone in its file, so that a build for the tests can put a definition of its own first.
#include "platform/dos/read_ahead_bounds.h"

namespace ferrule::dos {

ReadAheadBounds read_ahead_bounds() {
    return {};
}

}  // namespace ferrule::dos
