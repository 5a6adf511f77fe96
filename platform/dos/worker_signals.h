#pragma once
// The signals a thread of the walk's own blocks, so that every signal goes to the program's
// main thread, which handles them; a fault stays with the thread that caused it.

#include <signal.h>

namespace ferrule::dos {

inline sigset_t signals_for_workers() {
    sigset_t set;
    ::sigfillset(&set);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        ::sigdelset(&set, fault);
    return set;
}

}  // namespace ferrule::dos
