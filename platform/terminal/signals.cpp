#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/write_fully.h"

namespace ferrule::terminal {

namespace {

struct EventSignal {
    int number;
    SignalEvent event;
};

constexpr EventSignal kEventSignals[] = {
    {SIGINT, SignalEvent::interrupt},
    {SIGWINCH, SignalEvent::resize},
    {SIGTSTP, SignalEvent::stop},
    {SIGCONT, SignalEvent::resume},
};

// Every signal whose default action ends the process, but SIGINT (a break, above) and SIGKILL
// (which cannot be caught); the real-time signals are added when the handlers are installed.
constexpr int kFatalSignals[] = {
    SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,    SIGFPE,
    SIGILL,  SIGTRAP, SIGSYS,  SIGUSR1, SIGUSR2, SIGPIPE,   SIGALRM,
    SIGXCPU, SIGXFSZ, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGVTALRM,
};

// Faults of the program itself, which end it at once even while a child has the terminal.
constexpr int kFaultSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Room for the crash handler when the fault is a stack overflow.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;

constexpr std::size_t kEventCount = 4;
static_assert(std::atomic<int>::is_always_lock_free);

// What handlers share with the program: written by the program before a handler can see it,
// read by the handlers. Signals are process-wide, so this state is too.
std::array<std::atomic<int>, kEventCount> g_events{};
std::atomic<int> g_wake_fd{-1};
std::array<struct sigaction, NSIG> g_previous{};
std::atomic<unsigned> g_continues{0};
// The child that has the terminal (0: none), and the first request to end that came meanwhile.
std::atomic<pid_t> g_child{0};
std::atomic<int> g_held{0};

struct Emergency {
    std::atomic<bool> armed{false};
    int input_fd = -1;
    int output_fd = -1;
    termios modes{};
    std::array<char, 1024> reset{};
    std::size_t reset_size = 0;
    std::atomic<int> held_fd{-1};
    std::atomic<int> original_fd{-1};
};
Emergency g_emergency;

// Async-signal-safe: only tcsetattr, write, poll, dup2 and pread.
void emergency_restore() noexcept {
    if (g_emergency.armed.exchange(false)) {
        ::tcsetattr(g_emergency.input_fd, TCSANOW, &g_emergency.modes);
        write_fully(g_emergency.output_fd,
                    std::string_view(g_emergency.reset.data(), g_emergency.reset_size));
    }
    const int held = g_emergency.held_fd.exchange(-1);
    const int original = g_emergency.original_fd.exchange(-1);
    if (held < 0 || original < 0) return;
    ::dup2(original, STDERR_FILENO);
    write_held_stderr(held);
}

void set_handler(int number, void (*handler)(int), int flags,
                 struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(number, &action, previous);
}

void install(int number, void (*handler)(int), int flags) {
    set_handler(number, handler, flags, &g_previous[static_cast<std::size_t>(number)]);
}

void put_back(int number) {
    ::sigaction(number, &g_previous[static_cast<std::size_t>(number)], nullptr);
}

std::size_t event_index(SignalEvent event) {
    return static_cast<std::size_t>(event);
}

extern "C" void on_event_signal(int number) {
    const int saved_errno = errno;
    if (number == SIGCONT) g_continues.fetch_add(1);
    for (const EventSignal& s : kEventSignals)
        if (s.number == number) g_events[event_index(s.event)].store(1);
    const int fd = g_wake_fd.load();
    if (fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

bool is_fault(int number) {
    for (int fault : kFaultSignals)
        if (fault == number) return true;
    return false;
}

// Sent by a process (kill, sigqueue), not by the kernel or the terminal.
bool sent_by_a_process(const siginfo_t& info) {
    return info.si_code == SI_USER || info.si_code == SI_QUEUE || info.si_code == SI_TKILL;
}

// While a child has the terminal, a request to end is held until the child is gone and passed
// on to it; what came from the terminal or the kernel the child has had itself, and a quit
// from the keyboard is the child's alone, as a Ctrl+C is.
bool held_for_child(int number, const siginfo_t& info) {
    const pid_t child = g_child.load();
    if (child <= 0 || is_fault(number)) return false;
    if (number == SIGQUIT && info.si_code == SI_KERNEL) return true;
    int none = 0;
    g_held.compare_exchange_strong(none, number);
    if (sent_by_a_process(info) && info.si_pid != child) ::kill(child, number);
    return true;
}

// The terminal first, then whatever was there before: the default action (ending the
// process, with a core where that is the default) or an earlier handler such as a
// sanitizer's. Every signal is blocked in here, so this one is delivered again on return and
// no other cuts the restore short.
extern "C" void on_fatal_signal(int number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (info != nullptr && held_for_child(number, *info)) {
        errno = saved_errno;
        return;
    }
    emergency_restore();
    put_back(number);
    ::raise(number);
}

void install_fatal(int number) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(number, &action, &g_previous[static_cast<std::size_t>(number)]);
}

bool ignored_now(int number) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

// For a program that calls exit() while it has the terminal.
void restore_at_exit() {
    emergency_restore();
}

}  // namespace

SignalHandlers::SignalHandlers() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "signal pipe");
    wake_read_.reset(fds[0]);
    wake_write_.reset(fds[1]);
    for (auto& event : g_events) event.store(0);
    g_wake_fd.store(wake_write_.get());

    alternate_stack_ = std::make_unique<char[]>(kAlternateStackBytes);
    stack_t stack{};
    stack.ss_sp = alternate_stack_.get();
    stack.ss_size = kAlternateStackBytes;
    ::sigaltstack(&stack, &previous_stack_);

    for (const EventSignal& s : kEventSignals) install(s.number, on_event_signal, SA_RESTART);
    std::vector<int> fatal(std::begin(kFatalSignals), std::end(kFatalSignals));
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) fatal.push_back(number);
    for (int number : fatal) {
        if (ignored_now(number)) continue;
        install_fatal(number);
        fatal_installed_.push_back(number);
    }

    static const bool registered = std::atexit(restore_at_exit) == 0;
    (void)registered;
}

SignalHandlers::~SignalHandlers() {
    for (const EventSignal& s : kEventSignals) put_back(s.number);
    for (int number : fatal_installed_) put_back(number);
    ::sigaltstack(&previous_stack_, nullptr);
    g_wake_fd.store(-1);
}

void SignalHandlers::drain() const {
    char buffer[64];
    while (::read(wake_read_.get(), buffer, sizeof buffer) > 0) {
    }
}

bool SignalHandlers::pending() const {
    for (const auto& event : g_events)
        if (event.load(std::memory_order_relaxed)) return true;
    return false;
}

bool SignalHandlers::take(SignalEvent event) {
    return g_events[event_index(event)].exchange(0);
}

void SignalHandlers::stop_process() {
    set_handler(SIGTSTP, SIG_DFL, 0);
    ::raise(SIGTSTP);
    set_handler(SIGTSTP, on_event_signal, SA_RESTART);
}

void SignalHandlers::stop_with_terminal(bool on) {
    if (on)
        set_handler(SIGTSTP, SIG_DFL, 0);
    else
        set_handler(SIGTSTP, on_event_signal, SA_RESTART);
}

void hand_requests_to(pid_t child) noexcept {
    if (child > 0) g_held.store(0);
    g_child.store(child);
}

int held_end_request() noexcept {
    return g_held.load();
}

void end_by_signal(int number) noexcept {
    emergency_restore();
    set_handler(number, SIG_DFL, 0);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(number);
    std::_Exit(128 + number);
}

unsigned continue_count() noexcept {
    return g_continues.load();
}

void stop_by_signal(int number) noexcept {
    struct sigaction previous {};
    set_handler(number, SIG_DFL, 0, &previous);
    ::raise(number);
    ::sigaction(number, &previous, nullptr);
}

void arm_emergency_restore(int input_fd, int output_fd, const termios& modes,
                           std::string_view reset) noexcept {
    g_emergency.armed.store(false);
    g_emergency.input_fd = input_fd;
    g_emergency.output_fd = output_fd;
    g_emergency.modes = modes;
    g_emergency.reset_size = std::min(reset.size(), g_emergency.reset.size());
    std::memcpy(g_emergency.reset.data(), reset.data(), g_emergency.reset_size);
    g_emergency.armed.store(true);
}

void disarm_emergency_restore() noexcept {
    g_emergency.armed.store(false);
}

void hold_stderr_for_emergency(int held_fd, int original_fd) noexcept {
    g_emergency.held_fd.store(-1);
    g_emergency.original_fd.store(original_fd);
    g_emergency.held_fd.store(held_fd);
}

void write_held_stderr(int held_fd) noexcept {
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(held_fd, buffer, sizeof buffer, offset);
        if (got <= 0) break;
        write_fully(STDERR_FILENO, std::string_view(buffer, static_cast<std::size_t>(got)));
        offset += got;
    }
}

}  // namespace ferrule::terminal
