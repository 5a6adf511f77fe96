#include "platform/terminal/program.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "platform/terminal/open_files.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_session.h"

namespace ferrule::terminal {

namespace {

// False when not all of `text` could be written (a full disk, a closed descriptor).
bool say(std::FILE* stream, std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

// --help and --version fail, as other programs' do, when their text is lost.
int print_or_fail(const std::string& name, std::string_view text) {
    if (say(stdout, text)) return 0;
    const int error = errno;
    say(stderr, name + ": write error: " + std::strerror(error) + "\n");
    return 1;
}

// A ProgramEnd's report, and the cause in words on a line of its own when there is one.
void report_end(const std::string& name, const std::string& report, const std::string& cause) {
    if (!report.empty())
        say(stderr, report + "\n" + (cause.empty() ? "" : name + ": " + cause + "\n"));
}

// Out of memory even for the report, or before there was one: this report needs no memory.
int report_out_of_memory(const std::string& name) {
    char text[160];
    std::snprintf(text, sizeof text, "Error %d at pgm-ctr: %d\n%s: out of memory\n",
                  kOutOfStringSpace, program_counter(Place::current()), name.c_str());
    say(stderr, text);
    return kRuntimeErrorStatus;
}

// As GNU programs give it: name and version, copyright, licence and warranty.
std::string version_text(const ProgramInfo& info) {
    return std::string(info.name) + " (Ferrule for Linux) " + std::string(info.version) +
           "\n"
           "Copyright (C) 2026 Ferrule for Linux developers\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

extern "C" void end_on_interrupt(int) {
    ::_exit(kBreakStatus);
}

int run_without_terminal(const std::string& name, const std::function<void()>& text_body) {
    struct sigaction action {};
    // An interrupt that was ignored when the program started (as for a background job of a
    // script) stays ignored.
    if (::sigaction(SIGINT, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
        action = {};
        action.sa_handler = end_on_interrupt;
        ::sigaction(SIGINT, &action, nullptr);
    }
    // A file size limit makes a write fail, so that the program can say so.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        text_body();
    } catch (const ProgramEnd& end) {
        report_end(name, end.report, end.cause);
        return end.status;
    } catch (const std::bad_alloc&) {
        return report_out_of_memory(name);
    }
    return 0;
}

// The terminal's own descriptors while the program runs: the signal pipe's two ends, and
// standard error's stand-in and its original while the screen is up. One more is open for a
// moment while the terminal's description is read, before the program opens any.
constexpr int kTerminalOpenFiles = 4;
constexpr int kTerminalSetupOpenFiles = 1;

// Checked before the terminal is taken: with fewer descriptors the program would fail later,
// for a cause that reads wrong. False, after saying so, when there are too few.
bool enough_open_files(const ProgramInfo& info, bool on_terminal) {
    const int wanted = on_terminal
                           ? kTerminalOpenFiles + std::max(kTerminalSetupOpenFiles, info.open_files)
                           : info.open_files;
    const OpenFiles files = open_files();
    const long needed = files.held + wanted;
    if (files.allowed >= needed) return true;
    say(stderr, std::string(info.name) + ": too few open files allowed (" +
                    std::to_string(files.allowed) + "); at least " + std::to_string(needed) +
                    " are needed\n");
    return false;
}

}  // namespace

int run_program(const CommandLine& line, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body) {
    return run_program(line, info, break_mode, body, {}, Output::screen_if_terminal);
}

int run_program(int argc, char** argv, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body) {
    return run_program(read_command_line(argc, argv, {}), info, break_mode, body);
}

int run_program(const CommandLine& line, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body, const std::function<void()>& text_body,
                Output output) {
    std::setlocale(LC_ALL, "");
    const std::string name(info.name);
    switch (line.request) {
        case CommandLine::Request::help:
            return print_or_fail(name, info.usage);
        case CommandLine::Request::version:
            return print_or_fail(name, version_text(info));
        case CommandLine::Request::usage_error:
            say(stderr, name + ": " + line.error + "\n" +
                            std::string(info.usage.substr(0, info.usage.find('\n') + 1)) + "Try '" +
                            name + " --help' for more information.\n");
            return kUsageStatus;
        case CommandLine::Request::run:
            break;
    }
    if (text_body && (output == Output::text || !::isatty(STDOUT_FILENO))) {
        if (!enough_open_files(info, false)) return 1;
        return run_without_terminal(name, text_body);
    }
    // Counted as for the screen before the terminal's description is read, which takes one.
    if (text_body && !enough_open_files(info, true)) return 1;
    if (text_body) {
        if (const std::string refusal = cursor_refusal(); !refusal.empty()) {
            say(stderr, name + ": " + refusal + "; writing plain text instead\n");
            return run_without_terminal(name, text_body);
        }
    }
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        say(stderr, name + ": standard input and output must be a terminal\n");
        return 1;
    }
    if (!text_body && !enough_open_files(info, true)) return 1;
    std::string report, cause;
    int status = 0;
    try {
        // On the heap: the backend keeps whole frames of the screen and what the terminal
        // shows, some 16 KiB, and curses reads the terminal's description below it with some
        // 100 KiB of stack of its own; on the main thread's stack it would leave too little
        // of a small stack limit (ulimit -s 128), where tput still runs.
        const auto backend = std::make_unique<TerminalBackend>();
        status = run_on_backend(*backend, break_mode, body, &report, &cause);
    } catch (const TerminalRefused& refused) {
        say(stderr, name + ": " + refused.reason + "\n");
        return 1;
    } catch (const std::bad_alloc&) {
        // The terminal is restored by now.
        return report_out_of_memory(name);
    } catch (const std::system_error& error) {
        // A resource the terminal needs could not be had (a pipe for the signals).
        say(stderr, name + ": " + error.what() + "\n");
        return 1;
    } catch (...) {
        // Caught only to unwind to here, so that the terminal is restored before whatever
        // ends the program reports the exception.
        throw;
    }
    report_end(name, report, cause);
    return status;
}

}  // namespace ferrule::terminal
