#pragma once
// Whether a program on the harness waits for a key, read off /proc at each ask: one of its
// threads sleeps in poll then, and only then. Sleeping alone tells nothing, as output that does not
// fit the terminal blocks in write, and the polls between pieces of the walk's work do not wait.

#include <sys/types.h>

#include "platform/unique_fd.h"

namespace ferrule::test {

class KeyWait {
  public:
    explicit KeyWait(pid_t pid);

    // False when the program's system call cannot be read here.
    bool readable() const { return static_cast<bool>(fd_); }
    bool waiting() const;

  private:
    pid_t pid_;
    UniqueFd fd_;
    // The thread found waiting last, asked first next time: a program waits for keys on one
    // thread, and a benchmark asks at every page prompt.
    mutable UniqueFd last_waiter_;
};

}  // namespace ferrule::test
