#include "platform/dos/mount_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ferrule::dos {

MountWatch::MountWatch() : mounts_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
    read_through();
}

// The kernel tells a reader of the mount table that it changed (POLLPRI) until the reader
// has polled it since: the table is read through once more then, as its readers are meant to.
void MountWatch::read_through() {
    if (!mounts_) return;
    ::lseek(mounts_.get(), 0, SEEK_SET);
    char buffer[4096];
    while (::read(mounts_.get(), buffer, sizeof buffer) > 0) {
    }
}

bool MountWatch::changed() {
    if (!mounts_) return true;
    pollfd watched{mounts_.get(), POLLPRI, 0};
    if (::poll(&watched, 1, 0) <= 0 || (watched.revents & (POLLPRI | POLLERR)) == 0) return false;
    read_through();
    return true;
}

}  // namespace ferrule::dos
