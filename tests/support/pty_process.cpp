/*
 * Runs a program on a new pseudo-terminal with two forks: the test process forks a keeper, and the
 * keeper forks the program. The keeper makes the terminal its session's controlling terminal,
 * waits for the program and reports over a pipe, first the start or its failure, then the wait
 * status. The constructor returns only after a report of success, so pid_ is valid from then on.
 * check_exit() later turns the final report into the exit status.
 */
#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace ferrule::test {

namespace {

// What the keeper tells the test process, each record in one atomic pipe write.
enum ReportKind : int { kStarted = 1, kStartFailed = 2, kEnded = 3 };
struct Report {
    int kind = 0;
    int value = 0;  // the program's pid, errno, or its wait status
};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) fail("fcntl O_NONBLOCK");
}

bool listed(const std::vector<std::string>& names, std::string_view name) {
    for (const auto& n : names)
        if (n == name) return true;
    return false;
}

// A name that is both removed and set ends up set: listed names are filtered out first, then the
// new values are appended.
std::vector<std::string> environment_for(const ProcessOptions& options) {
    std::vector<std::string> replaced = options.remove_environment;
    for (const auto& [name, value] : options.set_environment) replaced.push_back(name);
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!listed(replaced, text.substr(0, text.find('=')))) out.emplace_back(text);
    }
    for (const auto& [name, value] : options.set_environment) out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Everything the two forked processes need, prepared before the fork: after it only
// async-signal-safe calls are made.
struct Launch {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* working_directory;  // nullptr: keep
    int master;
    int slave;
    int report_read;
    int report_write;
    int stderr_read;  // -1 when standard error goes to the terminal
    int stderr_write;
    bool stdin_from_null;
};

void send_report(int fd, int kind, int value) {
    const Report report{kind, value};
    while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

void send_errno(int fd) {
    const int error = errno;
    while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// Runs in the second child and does not return. Its own process group lets the destructor kill the
// program and its children without hitting the keeper. A failure in setting up descriptors 0 to 2,
// in chdir or in the exec sends errno through start_status and exits with 127.
[[noreturn]] void become_program(const Launch& launch, int start_status) {
    ::setpgid(0, 0);
    // Taking the terminal from the keeper's group raises SIGTTOU unless it is blocked.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetpgrp(launch.slave, ::getpid());

    // The test runner's dispositions and mask must not leak into the program.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    // Exec resets caught signals by itself but keeps ignored ones and the mask. sigaction refuses
    // SIGKILL and SIGSTOP, which cannot be changed anyway. The mask is cleared only after
    // tcsetpgrp, which needs SIGTTOU blocked.
    for (int s = 1; s < NSIG; ++s) sigaction(s, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const int input = launch.stdin_from_null ? ::open("/dev/null", O_RDONLY) : launch.slave;
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(launch.slave, 1) < 0 ||
        ::dup2(launch.stderr_write >= 0 ? launch.stderr_write : launch.slave, 2) < 0) {
        send_errno(start_status);
        ::_exit(127);
    }
    // Closes all but 0 to 2 and start_status: with 7, first 3 to 6, then 8 and up. start_status
    // itself closes at the exec, which tells the keeper of success.
    if (start_status > 3) ::close_range(3, static_cast<unsigned>(start_status - 1), 0);
    ::close_range(static_cast<unsigned>(start_status + 1), ~0U, 0);

    // The directory changes before the exec, so a relative program path is looked up from the new
    // directory.
    if (launch.working_directory != nullptr && ::chdir(launch.working_directory) != 0) {
        send_errno(start_status);
        ::_exit(127);
    }
    ::execve(launch.program, launch.argv, launch.envp);
    send_errno(start_status);
    ::_exit(127);
}

// Runs in the first child and does not return. Only a session leader without a controlling
// terminal can take one, so setsid comes before TIOCSCTTY. It stays until the program ends because
// only the parent can collect the wait status.
[[noreturn]] void become_keeper(const Launch& launch) {
    ::close(launch.master);
    ::close(launch.report_read);
    if (launch.stderr_read >= 0) ::close(launch.stderr_read);
    ::setsid();
    ::ioctl(launch.slave, TIOCSCTTY, 0);

    // Closed unread when exec succeeds; otherwise it carries the errno.
    int start_pipe[2];
    if (::pipe2(start_pipe, O_CLOEXEC) != 0) {
        send_report(launch.report_write, kStartFailed, errno);
        ::_exit(1);
    }
    const pid_t program = ::fork();
    if (program == 0) {
        ::close(start_pipe[0]);
        become_program(launch, start_pipe[1]);
    }
    ::close(start_pipe[1]);
    if (program < 0) {
        send_report(launch.report_write, kStartFailed, errno);
        ::_exit(1);
    }
    int error = 0;
    ssize_t got;
    // Blocks until the exec or a failure. No bytes mean the exec closed the pipe; a full int is
    // the errno, such as 2 for a missing program. The keeper's own write end must be closed by
    // now, or the end would never come.
    do {
        got = ::read(start_pipe[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof error))
        send_report(launch.report_write, kStartFailed, error);
    else
        send_report(launch.report_write, kStarted, program);

    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    send_report(launch.report_write, kEnded, status);
    ::_exit(0);
}

// Exit code 3 gives {3, 0}, and death by SIGKILL gives {0, 9}.
ExitStatus decode(int wait_status) {
    if (WIFSIGNALED(wait_status)) return ExitStatus{0, WTERMSIG(wait_status)};
    return ExitStatus{WEXITSTATUS(wait_status), 0};
}

// The fields of /proc/<pid>/stat after the command name: state first.
std::vector<std::string> stat_fields(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    std::vector<std::string> fields;
    // The command name may hold spaces and parentheses, so the last one ends it: 42 (a) b) S 1
    // gives the fields S and 1. For a process that is gone the line stays empty, and so does the
    // result.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return fields;
    std::istringstream rest(line.substr(name_end + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

}  // namespace

std::string describe(const ExitStatus& status) {
    if (status.signal != 0)
        return "signal " + std::to_string(status.signal) + " (" + strsignal(status.signal) + ")";
    return "exit " + std::to_string(status.code);
}

PtyProcess::PtyProcess(const ProcessOptions& options) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_) fail("posix_openpt");
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) fail("grantpt");
    char slave_name[128];
    if (::ptsname_r(master_.get(), slave_name, sizeof slave_name) != 0) fail("ptsname_r");
    // The test keeps the slave side open, so the modes can still be read after the program has
    // ended.
    slave_.reset(::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_) fail(std::string("open ") + slave_name);
    resize(options.rows, options.columns);
    if (::tcgetattr(slave_.get(), &original_modes_) != 0) fail("tcgetattr");

    int report_pipe[2];
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) fail("pipe2");
    UniqueFd report_write(report_pipe[1]);
    reports_.reset(report_pipe[0]);
    UniqueFd stderr_write;
    if (options.capture_stderr) {
        int stderr_pipe[2];
        if (::pipe2(stderr_pipe, O_CLOEXEC) != 0) fail("pipe2");
        stderr_.reset(stderr_pipe[0]);
        stderr_write.reset(stderr_pipe[1]);
    }

    std::vector<std::string> arguments{options.program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = environment_for(options);
    const auto argv = pointers_to(arguments);
    const auto envp = pointers_to(environment);
    const Launch launch{
        options.program.c_str(),
        argv.data(),
        envp.data(),
        options.working_directory.empty() ? nullptr : options.working_directory.c_str(),
        master_.get(),
        slave_.get(),
        reports_.get(),
        report_write.get(),
        stderr_.get(),
        stderr_write.get(),
        options.stdin_from_null,
    };
    keeper_ = ::fork();
    if (keeper_ < 0) fail("fork");
    if (keeper_ == 0) become_keeper(launch);
    // The parent's write ends must go, or reads would not see the end of the pipes after the other
    // holders are gone.
    report_write.reset();
    stderr_write.reset();

    Report first;
    ssize_t got;
    do {
        got = ::read(reports_.get(), &first, sizeof first);
    } while (got < 0 && errno == EINTR);
    // Without a full record the cause is unknown and EPIPE takes its place. The keeper is reaped
    // here because the destructor does not run when the constructor throws.
    if (got != static_cast<ssize_t>(sizeof first) || first.kind != kStarted) {
        const int error = got == static_cast<ssize_t>(sizeof first) ? first.value : EPIPE;
        ::waitpid(keeper_, nullptr, 0);
        keeper_ = -1;
        errno = error;
        fail("cannot start " + options.program);
    }
    pid_ = first.value;
    // Non-blocking only from here on: the first report had to be waited for, while later reads and
    // writes must return at once so that one loop can serve all descriptors.
    set_nonblocking(master_.get());
    set_nonblocking(reports_.get());
    if (stderr_) set_nonblocking(stderr_.get());
}

PtyProcess::~PtyProcess() {
    // Takes in an end already reported, so that a pid which may be in use again is not signalled.
    check_exit();
    if (!exit_ && pid_ > 0) {
        ::kill(-pid_, SIGKILL);  // the program's group: it may have started children
        ::kill(pid_, SIGKILL);
    }
    if (keeper_ > 0)
        while (::waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
        }
}

bool PtyProcess::check_exit() {
    Report report;
    // While the program runs the read finds nothing and fails, so the call does not block. After
    // kEnded the keeper has only its own exit left, so reaping it is brief.
    while (!exit_ &&
           ::read(reports_.get(), &report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
        if (report.kind != kEnded) continue;
        exit_ = decode(report.value);
        while (::waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
        }
        keeper_ = -1;
    }
    return exit_.has_value();
}

std::size_t PtyProcess::write_some(std::string_view bytes) {
    const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
    // A result of 0 means the terminal takes nothing right now and the caller may retry; other
    // errors throw.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EINTR) return 0;
    fail("write to the terminal");
}

void PtyProcess::send_signal(int signal_number) const {
    if (::kill(pid_, signal_number) != 0) fail("kill");
}

void PtyProcess::resize(int rows, int columns) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The kernel sends SIGWINCH to the foreground group when the size really changes.
    if (::ioctl(master_.get(), TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

bool PtyProcess::stopped() const {
    if (exit_) return false;
    const auto fields = stat_fields(pid_);
    return !fields.empty() && (fields[0] == "T" || fields[0] == "t");
}

double PtyProcess::cpu_seconds() const {
    if (exit_) return 0;
    const auto fields = stat_fields(pid_);
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() < 13) return 0;
    // With 100 ticks a second, 30 user and 20 system ticks give 0.5 seconds.
    const double ticks = std::stod(fields[11]) + std::stod(fields[12]);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

termios PtyProcess::current_modes() const {
    termios modes{};
    if (::tcgetattr(slave_.get(), &modes) != 0) fail("tcgetattr");
    return modes;
}

}  // namespace ferrule::test
