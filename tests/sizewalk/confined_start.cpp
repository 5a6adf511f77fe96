// Starts a program under the conditions of a hostile tree:
//
//   confined_start [--unprivileged] [--open-files N] [--address-space KIB] [--inherited N]
//                  [--bind FROM TO] [--stdout FILE] -- PROGRAM ARGS...
//
// --bind mounts FROM on TO in a mount namespace of its own; --unprivileged runs the program
// as user and group 65534 when started as root, so that permissions hold for it;
// --open-files sets its RLIMIT_NOFILE; --address-space its RLIMIT_AS, in KiB (ulimit -v);
// --inherited leaves N descriptors of /dev/null open across the exec, as a careless parent
// does; --stdout sends its standard output to FILE (made or emptied, by the program's user).
// When a condition cannot be had here, such as a program the unprivileged user may not run (a
// build below root's home), it writes "skip: " and the reason on standard error and ends with
// status 77.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSkipStatus = 77;
constexpr uid_t kNobody = 65534;

[[noreturn]] void skip(const std::string& what) {
    std::fprintf(stderr, "skip: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(kSkipStatus);
}

}  // namespace

int main(int argc, char** argv) {
    bool unprivileged = false;
    long open_files = -1;
    long address_space_kib = -1;
    long inherited = 0;
    const char* bind_from = nullptr;
    const char* bind_to = nullptr;
    const char* output = nullptr;
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        const std::string option = argv[at];
        if (option == "--unprivileged") {
            unprivileged = true;
        } else if (option == "--open-files" && at + 1 < argc) {
            open_files = std::atol(argv[++at]);
        } else if (option == "--address-space" && at + 1 < argc) {
            address_space_kib = std::atol(argv[++at]);
        } else if (option == "--inherited" && at + 1 < argc) {
            inherited = std::atol(argv[++at]);
        } else if (option == "--bind" && at + 2 < argc) {
            bind_from = argv[++at];
            bind_to = argv[++at];
        } else if (option == "--stdout" && at + 1 < argc) {
            output = argv[++at];
        } else {
            std::fprintf(stderr, "confined_start: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (at + 1 >= argc) {
        std::fprintf(stderr, "confined_start: no program\n");
        return 2;
    }
    if (bind_from) {
        if (::unshare(CLONE_NEWNS) != 0) skip("no mount namespace");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            skip("mounts cannot be made private");
        if (::mount(bind_from, bind_to, nullptr, MS_BIND, nullptr) != 0) skip("no bind mount");
    }
    if (unprivileged && ::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            skip("cannot drop root privileges");
    }
    if (open_files > 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(open_files);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) skip("cannot limit open files");
    }
    if (address_space_kib > 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(address_space_kib) * 1024;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) skip("cannot limit the address space");
    }
    for (long i = 0; i < inherited; ++i)
        if (::open("/dev/null", O_RDONLY) < 0) skip("cannot open /dev/null to hand on");
    if (output) {
        const int fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, 1) != 1) skip(std::string("cannot write ") + output);
    }
    ::execv(argv[at + 1], argv + at + 1);
    if (unprivileged && errno == EACCES) skip(std::string("cannot run ") + argv[at + 1]);
    std::fprintf(stderr, "confined_start: cannot start %s: %s\n", argv[at + 1],
                 std::strerror(errno));
    return 127;
}
