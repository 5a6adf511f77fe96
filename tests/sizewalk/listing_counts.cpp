// Preloaded into sizewalk by the read-ahead tests: counts the directory listings (calls of
// getdents64) that the walk's own thread, named "walk", and the readers, named "read-ahead",
// make, and writes them when the program ends to the file FERRULE_LISTING_COUNTS, as the
// lines "walk N" and "read-ahead M".

#include <dirent.h>
#include <dlfcn.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

std::atomic<long> by_walk{0};
std::atomic<long> by_readers{0};

struct WrittenAtExit {
    ~WrittenAtExit() {
        if (const char* file = std::getenv("FERRULE_LISTING_COUNTS"))
            std::ofstream(file) << "walk " << by_walk << "\nread-ahead " << by_readers << "\n";
    }
} written_at_exit;

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) noexcept {
    using Getdents = ssize_t (*)(int, void*, size_t);
    static const auto real = reinterpret_cast<Getdents>(::dlsym(RTLD_NEXT, "getdents64"));
    char name[16] = {};
    ::prctl(PR_GET_NAME, name);
    if (std::string_view(name) == "walk") ++by_walk;
    if (std::string_view(name) == "read-ahead") ++by_readers;
    return real(fd, buffer, size);
}
