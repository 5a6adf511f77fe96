#include "platform/program.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal/terminal_backend.h"

namespace ferrule {

namespace {

// What the command line asks for before the program runs. The first argument that is
// --help, -h, "/?", --version or another "--word" decides; DOS-style arguments are the
// program's own.
enum class Request { run, help, version, unknown_option };

Request first_request(int argc, char** argv, std::string_view& option) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        option = argument;
        if (argument == "--help" || argument == "-h" || argument == "/?") return Request::help;
        if (argument == "--version") return Request::version;
        if (argument.size() > 2 && argument.starts_with("--")) return Request::unknown_option;
    }
    return Request::run;
}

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

}  // namespace

int run_program(int argc, char** argv, const ProgramInfo& info, BreakMode break_mode,
                const std::function<void()>& body) {
    std::setlocale(LC_ALL, "");
    const std::string name(info.name);
    std::string_view option;
    switch (first_request(argc, argv, option)) {
        case Request::help:
            return print_or_fail(name, info.usage);
        case Request::version:
            return print_or_fail(name, name + " " + std::string(info.version) + "\n");
        case Request::unknown_option:
            say(stderr, name + ": unrecognized option '" + std::string(option) + "'\n" +
                            std::string(info.usage.substr(0, info.usage.find('\n') + 1)) + "Try '" +
                            name + " --help' for more information.\n");
            return kUsageStatus;
        case Request::run:
            break;
    }
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        say(stderr, name + ": standard input and output must be a terminal\n");
        return 1;
    }
    std::string report;
    int status = 0;
    try {
        terminal::TerminalBackend backend;
        status = run_on_backend(backend, break_mode, body, &report);
    } catch (const terminal::TerminalRefused& refused) {
        say(stderr, name + ": " + refused.reason + "\n");
        return 1;
    } catch (...) {
        // Caught only to unwind to here, so that the terminal is restored before whatever
        // ends the program reports the exception.
        throw;
    }
    if (!report.empty()) say(stderr, report + "\n");
    return status;
}

}  // namespace ferrule
