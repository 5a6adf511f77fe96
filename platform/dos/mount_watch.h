#pragma once
// Whether the mounts the process sees have changed: a mount that appears or goes changes no
// directory's times, so a reading made before it would pass every check of its directory
// and still show a mount point as a plain directory, or the other way round.

#include "platform/unique_fd.h"

namespace ferrule::dos {

class MountWatch {
  public:
    MountWatch();

    // Whether a mount appeared or went since the last call (or since the watch began); true
    // when the host cannot tell, as without /proc, so that nothing is ever kept past a change.
    bool changed();

  private:
    void read_through();

    UniqueFd mounts_;
};

}  // namespace ferrule::dos
