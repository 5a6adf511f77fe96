#pragma once
// Waiting for a program that has been given the terminal, as a shell waits for its job.

#include <sys/types.h>

namespace ferrule::terminal {

// Waits until `child` has ended, and reaps it. When the child stops, this process stops with
// it, so that the user's shell sees its job stopped, and continues it once continued itself.
// A signal that would end this process meanwhile is passed on to the child, and once the
// child is gone the process ends with it.
void wait_for_child(pid_t child);

}  // namespace ferrule::terminal
