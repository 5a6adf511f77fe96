// Preloaded into sizewalk by the screen tests: every directory the program opens takes 25 ms,
// by any of its threads, as on a disk far away, so that a page of the walk takes long enough
// to be watched as it fills.

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <ctime>

extern "C" int openat(int at, const char* path, int flags, ...) {
    using Openat = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<Openat>(::dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    } else if (flags & O_DIRECTORY) {
        const timespec pause{0, 25'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return real(at, path, flags, mode);
}
