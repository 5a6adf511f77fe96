/*
 * Points descriptor 2 at an in-memory file and later back at the terminal. An open original_ marks
 * a hold as active, so a repeated hold() or show() does nothing.
 */
#include "platform/terminal/stderr_hold.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>

#include "platform/terminal/signals.h"

namespace ferrule::terminal {

StderrHold::StderrHold() : memory_(::memfd_create("held-stderr", MFD_CLOEXEC)) {}

void StderrHold::hold() {
    if (!memory_ || original_) return;
    if (::ftruncate(memory_.get(), 0) != 0 || ::lseek(memory_.get(), 0, SEEK_SET) != 0) return;
    original_.reset(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    if (!original_) return;
    std::fflush(stderr);
    if (::dup2(memory_.get(), STDERR_FILENO) < 0) {
        original_.reset();
        return;
    }
    hold_stderr_for_emergency(memory_.get(), original_.get());
}

void StderrHold::show() {
    if (!original_) return;
    // Withdrawn before original_ is closed below, so that the emergency path is not left with a
    // stale descriptor number.
    hold_stderr_for_emergency(-1, -1);
    std::fflush(stderr);
    ::dup2(original_.get(), STDERR_FILENO);
    original_.reset();
    write_held_stderr(memory_.get());
}

}  // namespace ferrule::terminal
