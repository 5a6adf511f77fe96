/*
 * Runs losetup through a shell to put a loop device over a file and to remove it again. A
 * non-empty path_ means the object owns the attachment: attach sets it, a move empties the
 * source's, and the destructor detaches only when it is set.
 */
#include "tests/support/loop_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/unique_fd.h"

namespace ferrule::test {

namespace {

// The first line `command` writes, without its newline; "" when it fails.
std::string first_line(const std::string& command) {
    // pclose runs as the pipe goes out of scope and waits for the command, so losetup has ended
    // before the destructor returns.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return "";
    char line[256] = {};
    if (!std::fgets(line, sizeof line, pipe.get())) return "";
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::optional<LoopDevice> LoopDevice::attach(const std::string& backing_file) {
    const std::string path =
        first_line("losetup --find --show " + quoted(backing_file) + " 2>/dev/null");
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
    // st_rdev is the device's own number; st_dev would be that of the filesystem holding its node.
    return LoopDevice(path, st.st_rdev);
}

LoopDevice::LoopDevice(LoopDevice&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), number_(other.number_) {}

LoopDevice::~LoopDevice() {
    if (!path_.empty()) first_line("losetup --detach " + quoted(path_) + " 2>/dev/null");
}

std::string LoopDevice::contents() const {
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return "";
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got <= 0) break;
        all.append(buffer, static_cast<std::size_t>(got));
    }
    return all;
}

}  // namespace ferrule::test
