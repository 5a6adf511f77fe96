#include "tests/support/key_wait.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace ferrule::test {

KeyWait::KeyWait(pid_t pid)
    : fd_(::open(("/proc/" + std::to_string(pid) + "/syscall").c_str(), O_RDONLY | O_CLOEXEC)) {}

bool KeyWait::waiting() const {
    char text[256];
    const ssize_t n = ::pread(fd_.get(), text, sizeof text, 0);
    if (n <= 0) return false;
    const std::string_view call(text, static_cast<std::size_t>(n));
#ifdef SYS_poll
    if (call.starts_with(std::to_string(SYS_poll) + " ")) return true;
#endif
    return call.starts_with(std::to_string(SYS_ppoll) + " ");
}

}  // namespace ferrule::test
