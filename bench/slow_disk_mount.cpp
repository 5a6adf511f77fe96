/*
 * Runs the slow disk program as a child process and turns the statistics it leaves into counts.
 * The constructor spawns the child and polls until the mount appears; finish() ends the child
 * first and reads the file second, since the child writes its figures only after its session loop
 * has ended. pid_ links these steps: it is positive while there is a child to signal and reap, and
 * 0 otherwise.
 */
#include "bench/slow_disk_mount.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ferrule::bench {

namespace fs = std::filesystem;

// For Whose::own in process 70, the line "thread 70 70 2 1 0 0 0 walk" adds 2 lookups and 1
// getattr, and sets walking_thread to 3. A file that cannot be opened yields all zeros.
Requests read_requests(const fs::path& file, Whose whose) {
    Requests r;
    bool walk_named = false;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        // The peak covers every caller of the disk; `whose` does not narrow it.
        if (word == "peak-in-flight") words >> r.peak_in_flight;
        if (word != "thread") continue;
        long thread = 0, process = 0, sum = 0;
        words >> thread >> process;
        if ((process == ::getpid()) != (whose == Whose::own)) continue;
        for (long& n : r.by_kind) {
            long more = 0;
            words >> more;
            n += more;
            sum += more;
        }
        ++r.threads;
        std::string name;
        words >> name;
        // The thread that walks: one named so, or the thread that started the process (as
        // sizewalk's walk runs). A name is the last word, as a name may be empty.
        if (name == "walk") {
            r.walking_thread = sum;
            walk_named = true;
        } else if (thread == process && !walk_named) {
            r.walking_thread = sum;
        }
    }
    for (long n : r.by_kind) r.total += n;
    return r;
}

SlowDiskMount::SlowDiskMount(const std::string& program, const fs::path& source,
                             fs::path mountpoint, int delay_ms, fs::path stats)
    : mountpoint_(std::move(mountpoint)), stats_(std::move(stats)) {
    fs::create_directories(mountpoint_);
    // Figures of an earlier run must not pass for this one's if the child is killed before it
    // writes.
    fs::remove(stats_);
    const std::vector<std::string> argv{
        program,   source.string(), mountpoint_.string(), std::to_string(delay_ms),
        "--stats", stats_.string()};
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    if (posix_spawn(&pid_, words[0], nullptr, nullptr, words.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mounted()) {
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
        // Already reaped, so its number may go to another process: stop() must not signal it.
        if (ended) pid_ = 0;
        if (ended || std::chrono::steady_clock::now() > deadline) {
            // A constructor that throws gets no destructor call, so the child is ended here.
            stop();
            throw std::runtime_error("the slow disk did not mount on " + mountpoint_.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Requests SlowDiskMount::finish(Whose whose) {
    stop();
    return read_requests(stats_, whose);
}

bool SlowDiskMount::mounted() const {
    struct stat here {
    }, above{};
    // A mounted file system has a device number of its own, unlike a plain directory and its
    // parent.
    return ::stat(mountpoint_.c_str(), &here) == 0 &&
           ::stat(mountpoint_.parent_path().c_str(), &above) == 0 && here.st_dev != above.st_dev;
}

void SlowDiskMount::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // no harm if it has ended: it is not reaped yet
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Its figures are lost, but the next run must not wait for it.
            std::fprintf(stderr, "the slow disk did not end in time: killed\n");
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            ::umount2(mountpoint_.c_str(), MNT_DETACH);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Makes the destructor's stop() after finish() do nothing.
    pid_ = 0;
}

}  // namespace ferrule::bench
