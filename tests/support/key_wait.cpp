#include "tests/support/key_wait.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

namespace ferrule::test {

namespace {

// Whether the thread whose syscall file is open as `fd` sleeps in poll.
bool in_poll(int fd) {
    char text[256];
    const ssize_t n = fd >= 0 ? ::pread(fd, text, sizeof text, 0) : -1;
    if (n <= 0) return false;
    const std::string_view call(text, static_cast<std::size_t>(n));
#ifdef SYS_poll
    if (call.starts_with(std::to_string(SYS_poll) + " ")) return true;
#endif
    return call.starts_with(std::to_string(SYS_ppoll) + " ");
}

}  // namespace

KeyWait::KeyWait(pid_t pid)
    : pid_(pid),
      fd_(::open(("/proc/" + std::to_string(pid) + "/syscall").c_str(), O_RDONLY | O_CLOEXEC)) {}

bool KeyWait::waiting() const {
    // The walk runs on a thread of its own, and waits for keys there.
    if (last_waiter_ && in_poll(last_waiter_.get())) return true;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(tasks.c_str()), ::closedir);
    if (!dir) return false;
    while (const dirent* task = ::readdir(dir.get())) {
        if (task->d_name[0] == '.') continue;
        UniqueFd fd(
            ::open((tasks + "/" + task->d_name + "/syscall").c_str(), O_RDONLY | O_CLOEXEC));
        if (in_poll(fd.get())) {
            last_waiter_ = std::move(fd);
            return true;
        }
    }
    return false;
}

}  // namespace ferrule::test
