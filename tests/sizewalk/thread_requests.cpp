// Preloaded into sizewalk by the read-ahead tests: counts the directory listings (calls of
// getdents64) of the walk's own thread, the program's main thread, and of the readers, named
// "read-ahead", and notes each directory the walk checks itself (fstat, fstatat) by its path.
// With FERRULE_SLOW_WALK_CHECKS_US set, each of the walk's checks takes that long, as on a
// disk far away, while the readers' do not. When the program ends it writes what it found to the
// file FERRULE_THREAD_REQUESTS: the lines "walk-listings N" and "reader-listings M", then a
// line "walk-checked PATH" for each check.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool on_thread(std::string_view wanted) {
    char name[16] = {};
    ::prctl(PR_GET_NAME, name);
    return std::string_view(name) == wanted;
}

// The walk runs on the thread that started the process.
bool on_walk_thread() {
    return ::gettid() == ::getpid();
}

std::string path_of(int fd) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "?";
}

struct Requests {
    std::atomic<long> walk_listings{0};
    std::atomic<long> reader_listings{0};
    std::mutex lock;
    std::vector<std::string> walk_checked;

    void checked_by_walk(std::string path) {
        static const long slow_us = [] {
            const char* set = std::getenv("FERRULE_SLOW_WALK_CHECKS_US");
            return set ? std::atol(set) : 0L;
        }();
        if (slow_us > 0) {
            const timespec pause{slow_us / 1'000'000, slow_us % 1'000'000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        const std::lock_guard held(lock);
        walk_checked.push_back(std::move(path));
    }

    ~Requests() {
        const char* file = std::getenv("FERRULE_THREAD_REQUESTS");
        if (!file) return;
        std::ofstream out(file);
        out << "walk-listings " << walk_listings << "\nreader-listings " << reader_listings << "\n";
        for (const std::string& path : walk_checked) out << "walk-checked " << path << "\n";
    }
} requests;

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) noexcept {
    using Getdents = ssize_t (*)(int, void*, size_t);
    static const auto real = reinterpret_cast<Getdents>(::dlsym(RTLD_NEXT, "getdents64"));
    if (on_walk_thread()) ++requests.walk_listings;
    if (on_thread("read-ahead")) ++requests.reader_listings;
    return real(fd, buffer, size);
}

extern "C" int fstat(int fd, struct stat* st) noexcept {
    using Fstat = int (*)(int, struct stat*);
    static const auto real = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
    if (on_walk_thread()) requests.checked_by_walk(path_of(fd));
    return real(fd, st);
}

extern "C" int fstatat(int at, const char* name, struct stat* st, int flags) noexcept {
    using Fstatat = int (*)(int, const char*, struct stat*, int);
    static const auto real = reinterpret_cast<Fstatat>(::dlsym(RTLD_NEXT, "fstatat"));
    if (on_walk_thread())
        requests.checked_by_walk((at == AT_FDCWD ? std::string(".") : path_of(at)) + "/" + name);
    return real(at, name, st, flags);
}
