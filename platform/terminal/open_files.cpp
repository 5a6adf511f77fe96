#include "platform/terminal/open_files.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>

namespace ferrule::terminal {

namespace {

// Past this limit the descriptors are not counted one by one: no program here needs that many.
constexpr long kCountedUpTo = 1024;

}  // namespace

OpenFiles open_files() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(LONG_MAX))
        return {LONG_MAX, 0};
    OpenFiles files{static_cast<long>(limit.rlim_cur), 0};
    // A descriptor inherited below the limit takes a place that the program cannot use.
    const long counted = std::min(files.allowed, kCountedUpTo);
    for (int fd = 0; fd < counted; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++files.held;
    return files;
}

}  // namespace ferrule::terminal
