/*
 * Repeats write() until no bytes are left, since one call may take only some of them. An
 * interrupted call is tried again, and a full non-blocking descriptor is waited for.
 */
#include "platform/write_fully.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace ferrule {

int write_fully(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written == 0) return ENOSPC;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        // Without this wait the loop would spin; an interrupted poll() simply leads to the next
        // write().
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace ferrule
