// Preloaded into sizewalk by the read-ahead tests: every entry a reader ahead of the walk
// (a thread named "read-ahead") examines takes 2 ms, as on a slow network drive, so that
// the readers are still busy in a directory when a key comes; or, with
// FERRULE_SLOW_READER_SPIN_US, that much of the CPU, as readers slower than the walk on a
// fast disk. The walk's own thread is not slowed.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>

extern "C" int statx(int at, const char* path, int flags, unsigned mask,
                     struct statx* out) noexcept {
    using Statx = int (*)(int, const char*, int, unsigned, struct statx*);
    static const auto real = reinterpret_cast<Statx>(::dlsym(RTLD_NEXT, "statx"));
    char name[16] = {};
    ::prctl(PR_GET_NAME, name);
    if (std::string_view(name) == "read-ahead") {
        static const long spin_us = [] {
            const char* set = std::getenv("FERRULE_SLOW_READER_SPIN_US");
            return set ? std::atol(set) : 0L;
        }();
        if (spin_us > 0) {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::microseconds(spin_us);
            while (std::chrono::steady_clock::now() < until) {
            }
        } else {
            const timespec pause{0, 2'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    return real(at, path, flags, mask, out);
}
