#include "platform/dos/run_command.h"

#include <spawn.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/console.h"
#include "platform/control_free_text.h"
#include "platform/dos/dos_names.h"

extern char** environ;

namespace ferrule::dos {

namespace {

// The interpreter: COMSPEC when set, else SHELL, else /bin/sh.
std::string interpreter() {
    for (const char* name : {"COMSPEC", "SHELL"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "/bin/sh";
}

// The POSIX form of the command: CLS, the interpreter's own screen clear, is `clear -x`, which
// clears the screen but keeps the terminal's scrollback, as CLS never touched more than the
// screen.
std::string host_command(std::string_view command) {
    constexpr std::size_t kMaxCommand = 124;  // what fits in a command tail after "/C "
    command = command.substr(0, kMaxCommand);
    std::size_t first = command.find_first_not_of(' ');
    std::size_t last = command.find_last_not_of(' ');
    std::string_view word =
        first == std::string_view::npos ? "" : command.substr(first, last - first + 1);
    if (same_name_ignoring_case(word, "CLS")) return "clear -x";
    return std::string(command);
}

}  // namespace

void run_command(std::string_view command, const Place& at) {
    const std::string shell = interpreter();
    const std::string text = host_command(command);
    char dash_c[] = "-c";
    char* argv[] = {const_cast<char*>(shell.c_str()), dash_c, const_cast<char*>(text.c_str()),
                    nullptr};
    int failed = 0;
    run_child([&] {
        pid_t child = 0;
        failed = posix_spawnp(&child, shell.c_str(), nullptr, nullptr, argv, environ);
        return failed ? 0 : child;
    });
    if (failed)
        runtime_error(kIllegalFunctionCall,
                      "cannot start the command interpreter " + without_controls(shell) + ": " +
                          std::generic_category().message(failed),
                      at);
}

}  // namespace ferrule::dos
