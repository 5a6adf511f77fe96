#include "platform/runtime_error.h"

#include "platform/console.h"

namespace ferrule {

int program_counter(const Place& at) {
    return static_cast<int>(at.line());
}

void runtime_error(int number, const Place& at) {
    std::string report =
        "Error " + std::to_string(number) + " at pgm-ctr: " + std::to_string(program_counter(at));
    write_error_report(report);
    throw ProgramEnd{kRuntimeErrorStatus, std::move(report)};
}

void end_program(int status) {
    throw ProgramEnd{status, {}};
}

}  // namespace ferrule
