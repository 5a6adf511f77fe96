#include "platform/dos/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/printer.h"
#include "platform/dos/printer_status.h"

namespace ferrule {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLongestPollMs = 20;

// A FIFO whose reader has gone would raise SIGPIPE and end the program; held back while one
// byte is written, and dropped when the write raised it, so the failure comes back as EPIPE.
class BrokenPipeHeld {
  public:
    BrokenPipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~BrokenPipeHeld() {
        if (!was_pending_) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool was_pending_ = false;
};

std::uint8_t write_failure(int error) {
    return error == ENOSPC ? kPrinterOutOfPaper : kPrinterIoError;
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

PrinterPort::PrinterPort(std::string path, std::chrono::milliseconds patience)
    : path_(std::move(path)), patience_(patience) {}

bool PrinterPort::open() {
    if (fd_) return true;
    // Non-blocking: a FIFO without a reader fails at once instead of waiting for one. A file
    // that is not there yet is made, as printing to a file is meant to.
    fd_.reset(::open(path_.c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd_) return true;
    open_failure_ = errno == ENOSPC ? kPrinterOutOfPaper : kPrinterAbsent;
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
            BrokenPipeHeld held;
            written = ::write(fd_.get(), &byte, 1);
            error = errno;
        }
        if (written == 1) return written_status();
        if (written < 0 && error == EINTR) continue;
        if (written == 0 || error == EAGAIN) {
            if (Clock::now() >= deadline) return kPrinterTimeout;
            wait_writable(fd_.get(), deadline);
            continue;
        }
        fd_.reset();
        return write_failure(error);
    }
}

}  // namespace ferrule
