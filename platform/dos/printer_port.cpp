#include "platform/dos/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "platform/dos/printer.h"
#include "platform/dos/printer_status.h"
#include "platform/protected_link_walk.h"

namespace ferrule::dos {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLongestPollMs = 20;

// A FIFO whose reader has gone raises SIGPIPE, and a file at the size limit (ulimit -f)
// SIGXFSZ; either would end the program. Both are held back while one byte is written and
// dropped when the write raised them, so the failure comes back as EPIPE or EFBIG.
class WriteSignalsHeld {
  public:
    WriteSignalsHeld() {
        sigemptyset(&held_);
        sigemptyset(&raised_here_);
        sigset_t pending;
        sigpending(&pending);
        for (int number : {SIGPIPE, SIGXFSZ}) {
            sigaddset(&held_, number);
            if (sigismember(&pending, number) != 1) sigaddset(&raised_here_, number);
        }
        pthread_sigmask(SIG_BLOCK, &held_, &previous_);
    }
    ~WriteSignalsHeld() {
        const timespec now{0, 0};
        while (sigtimedwait(&raised_here_, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    WriteSignalsHeld(const WriteSignalsHeld&) = delete;
    WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;

  private:
    sigset_t held_{};
    sigset_t raised_here_{};
    sigset_t previous_{};
};

// A full disk, a quota or a file size limit: the printer has run out of paper.
std::uint8_t write_failure(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? kPrinterOutOfPaper
                                                                : kPrinterIoError;
}

std::string in_words(int error) {
    std::string words = std::generic_category().message(error);
    if (!words.empty()) words[0] = static_cast<char>(std::tolower(words[0]));
    return words;
}

// Only what takes bytes and keeps them to itself can be a printer: a file, a FIFO, or a
// character device such as a parallel port (a terminal is told apart once it is open). A
// block device is a disk, whose first sector would be overwritten. Gives what else the path
// is, in words, or nullptr.
const char* not_a_printer(const struct stat& st) {
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return nullptr;
    if (S_ISBLK(st.st_mode)) return "a disk, not a printer";
    if (S_ISDIR(st.st_mode)) return "a directory, not a printer";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a printer";
    return "not a printer";
}

// Waits until `fd` may take more, or the deadline passes.
void wait_writable(int fd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLOUT, 0};
    const int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kLongestPollMs));
    // Some devices claim to be writable without being so; a short sleep keeps that from spinning.
    if (::poll(&p, 1, wait_ms) > 0) {
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

PrinterPort::PrinterPort(std::string path, std::chrono::milliseconds patience, PrinterPath kind)
    : path_(std::move(path)), patience_(patience), kind_(kind) {}

bool PrinterPort::open() {
    if (fd_) return true;
    open_failure_ = kPrinterAbsent;
    // A link on the way is followed only where another user cannot have planted it, so that
    // no one can point a printer file at one of the user's files. The last component is looked
    // at and opened through its directory, held open from the look to the open, so that what
    // was decided about it is what gets opened.
    const PathEnd end = walk_to_path_end(path_);
    if (!end.refusal.empty()) return refuse(std::string(end.refusal));
    if (!end) return refuse(in_words(end.error));
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    struct stat st {};
    if (::fstatat(end.directory.get(), end.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return refuse(std::string(kLinkAppeared));
        if (const char* what = not_a_printer(st)) return refuse(what);
        // A file where the port's device should be is no port (perhaps a leftover of a
        // program that printed to the path without one).
        if (kind_ == PrinterPath::parallel_port && !S_ISCHR(st.st_mode))
            return refuse("not a device");
    } else if (errno == ENOENT && kind_ == PrinterPath::named) {
        flags |= O_CREAT;
    } else {
        return refuse(in_words(errno));
    }
    // Non-blocking: a FIFO without a reader fails at once instead of waiting for one.
    UniqueFd opened(::openat(end.directory.get(), end.name.c_str(), flags, 0666));
    if (!opened) {
        const int error = errno;
        if (error == ENOSPC || error == EDQUOT) open_failure_ = kPrinterOutOfPaper;
        // A link put in the file's place since it was looked at.
        if (error == ELOOP) return refuse(std::string(kLinkAppeared));
        return refuse(in_words(error));
    }
    // What was opened is checked again: the path may have changed since.
    if (::fstat(opened.get(), &st) != 0) return refuse(in_words(errno));
    if (const char* what = not_a_printer(st)) return refuse(what);
    if (::isatty(opened.get())) return refuse("a terminal, not a printer");
    fd_ = std::move(opened);
    return true;
}

bool PrinterPort::refuse(std::string why) {
    failure_ = std::move(why);
    return false;
}

std::uint8_t PrinterPort::written_status() {
    struct stat st {};
    int port = 0;
    if (::fstat(fd_.get(), &st) == 0 && S_ISCHR(st.st_mode) &&
        ::ioctl(fd_.get(), LPGETSTATUS, &port) == 0)
        return bios_status_from_port(static_cast<std::uint8_t>(port));
    return kPrinterReady;
}

std::uint8_t PrinterPort::status() {
    if (!open()) return open_failure_;
    return written_status();
}

std::uint8_t PrinterPort::put(std::uint8_t byte) {
    if (!open()) return open_failure_;
    const auto deadline = Clock::now() + patience_;
    for (;;) {
        ssize_t written = 0;
        int error = 0;
        {
            WriteSignalsHeld held;
            written = ::write(fd_.get(), &byte, 1);
            error = errno;
        }
        if (written == 1) return written_status();
        if (written < 0 && error == EINTR) continue;
        if (written == 0 || error == EAGAIN) {
            if (Clock::now() >= deadline) {
                refuse("took nothing for " + std::to_string(patience_.count()) + " ms");
                return kPrinterTimeout;
            }
            wait_writable(fd_.get(), deadline);
            continue;
        }
        fd_.reset();
        refuse(in_words(error));
        return write_failure(error);
    }
}

}  // namespace ferrule::dos
