#pragma once
// A program run the way a script runs it, with no terminal at all: standard input from
// /dev/null, standard output into a file or a pipe, standard error captured. For what a
// program does before it looks for a terminal, and for its text output.

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/support/pty_process.h"

namespace ferrule::test {

struct PlainRun {
    ExitStatus status;
    std::string error_output;
    long peak_kilobytes = 0;  // the most resident memory the program had
};

class PlainProcess {
  public:
    // Starts `program` (a path) with `arguments` and the caller's environment plus
    // `set_environment`. Standard output goes to `output_path`, opened for writing, or with
    // "" to a pipe that some_output() reads. Throws std::runtime_error when it cannot start.
    PlainProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& output_path,
                 const std::vector<std::pair<std::string, std::string>>& set_environment = {});
    // Kills the program if it still runs, and reaps it.
    ~PlainProcess();
    PlainProcess(const PlainProcess&) = delete;
    PlainProcess& operator=(const PlainProcess&) = delete;

    // Blocks until some standard output comes through the pipe; false at its end.
    bool some_output();
    // The same, keeping what came in `buffer`: empty at the end.
    std::string_view read_output(std::span<char> buffer);
    // Closes the reading end of the pipe, as a reader that has read enough does (head).
    void close_output() { output_.reset(); }
    void send_signal(int signal_number) const;
    // Reads standard error to its end and waits for the program.
    PlainRun wait();

  private:
    pid_t pid_ = -1;
    UniqueFd output_;
    UniqueFd error_;
};

// Runs `program` with `arguments` to its end, standard output into `output_path`.
PlainRun run_plainly(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& output_path);

}  // namespace ferrule::test
