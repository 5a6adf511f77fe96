#include "platform/program.h"

#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include "platform/terminal/terminal_backend.h"

namespace ferrule {

namespace {

bool asks_for(int argc, char** argv, std::initializer_list<std::string_view> options) {
    for (int i = 1; i < argc; ++i)
        for (std::string_view option : options)
            if (argv[i] == option) return true;
    return false;
}

void say(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

extern "C" void end_on_interrupt(int) {
    ::_exit(kBreakStatus);
}

int run_without_terminal(const std::function<void()>& text_body) {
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
        if (!end.report.empty()) say(stderr, end.report + "\n");
        return end.status;
    }
    return 0;
}

}  // namespace

int run_program(int argc, char** argv, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body) {
    return run_program(argc, argv, info, break_mode, body, {});
}

int run_program(int argc, char** argv, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body, const std::function<void()>& text_body) {
    std::setlocale(LC_ALL, "");
    const std::string name(info.name);
    if (asks_for(argc, argv, {"--help", "-h", "/?"})) {
        say(stdout, info.usage);
        return 0;
    }
    if (asks_for(argc, argv, {"--version"})) {
        say(stdout, name + " " + std::string(info.version) + "\n");
        return 0;
    }
    if (text_body && !::isatty(STDOUT_FILENO)) return run_without_terminal(text_body);
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        say(stderr, name + ": standard input and output must be a terminal\n");
        return 1;
    }
    std::string report, cause;
    int status = 0;
    try {
        terminal::TerminalBackend backend;
        status = run_on_backend(backend, break_mode, body, &report, &cause);
    } catch (const terminal::TerminalRefused& refused) {
        say(stderr, name + ": " + refused.reason + "\n");
        return 1;
    } catch (const std::bad_alloc&) {
        // Out of memory even for the report on the screen, or before there was one: the
        // terminal is restored by now, and this report needs no memory.
        char text[160];
        std::snprintf(text, sizeof text, "Error %d at pgm-ctr: %d\n%s: out of memory\n",
                      kOutOfStringSpace, program_counter(Place::current()), name.c_str());
        say(stderr, text);
        return kRuntimeErrorStatus;
    } catch (...) {
        // Caught only to unwind to here, so that the terminal is restored before whatever
        // ends the program reports the exception.
        throw;
    }
    if (!report.empty())
        say(stderr, report + "\n" + (cause.empty() ? "" : name + ": " + cause + "\n"));
    return status;
}

}  // namespace ferrule
