#pragma once
// Run-time errors and the one way a program ends early. A run-time error ends the program as
// at its normal end, with a failure status, and carries its report ("Error N at pgm-ctr: P")
// to where the program was started: the console writes it into the current text window, and
// the same report goes to standard error once the terminal has been restored, followed by
// the program's name and the cause in words. Knows nothing of the console.

#include <string>

namespace ferrule {

// Where in the program an operation was asked for; the report's pgm-ctr number comes from it.
// As a defaulted argument, Place::current() is the caller's line. (Not std::source_location:
// clang 14 with libstdc++ 12 has none.)
class Place {
  public:
    static constexpr Place current(unsigned line = __builtin_LINE()) noexcept {
        return Place(line);
    }
    constexpr unsigned line() const noexcept { return line_; }

  private:
    constexpr explicit Place(unsigned line) noexcept : line_(line) {}
    unsigned line_;
};

// The run-time errors the programs can meet.
inline constexpr int kIllegalFunctionCall = 5;  // argument out of range
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kDeviceIoError = 57;

// Exit status after a run-time error, and after Ctrl+Break.
inline constexpr int kRuntimeErrorStatus = 1;
inline constexpr int kBreakStatus = 130;

// Thrown to end the program; caught only where the program was started, so that every
// resource, the terminal above all, is released on the way out.
struct ProgramEnd {
    int status = 0;
    std::string report;  // for standard error, after the terminal is restored; may be empty
    std::string cause;   // what went wrong, in words, for the line after the report
};

// The pgm-ctr number of a place.
int program_counter(const Place& at);

// Stops the program with run-time error `number` raised at `at`.
[[noreturn]] void runtime_error(int number, const Place& at = Place::current());
// The same, with the cause in words, e.g. "printer: no space left on device".
[[noreturn]] void runtime_error(int number, std::string cause, const Place& at = Place::current());

// The run-time error report of `number` at `at`: "Error N at pgm-ctr: P".
std::string runtime_error_report(int number, const Place& at);
// What run-time error `number` means, in words.
std::string runtime_error_cause(int number);

// Ends the program now with `status`, without a report.
[[noreturn]] void end_program(int status);

}  // namespace ferrule
