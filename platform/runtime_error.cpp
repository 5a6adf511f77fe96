/*
 * Turns an error number and the place it was raised into a thrown ProgramEnd. Without a given
 * cause, one is looked up by number before the report is built. A plain end throws the same type
 * with both texts empty, leaving just the status.
 */
#include "platform/runtime_error.h"

namespace ferrule {

int program_counter(const Place& at) {
    return static_cast<int>(at.line());
}

std::string runtime_error_report(int number, const Place& at) {
    return "Error " + std::to_string(number) +
           " at pgm-ctr: " + std::to_string(program_counter(at));
}

std::string runtime_error_cause(int number) {
    switch (number) {
        case kIllegalFunctionCall:
            return "argument out of range";
        case kOutOfStringSpace:
            return "out of memory";
        case kDeviceTimeout:
            return "printer: time-out";
        case kOutOfPaper:
            return "printer: out of paper";
        case kDeviceIoError:
            return "printer: I/O error";
        default:
            // A number with no words of its own still gets a cause: 9 gives "run-time error 9".
            return "run-time error " + std::to_string(number);
    }
}

void runtime_error(int number, const Place& at) {
    runtime_error(number, runtime_error_cause(number), at);
}

void runtime_error(int number, std::string cause, const Place& at) {
    std::string report = runtime_error_report(number, at);
    throw ProgramEnd{kRuntimeErrorStatus, std::move(report), std::move(cause)};
}

void end_program(int status) {
    throw ProgramEnd{status, {}, {}};
}

}  // namespace ferrule
