#pragma once
// The command line read the way Linux programs read theirs: -h/--help, -V/--version, the
// program's own options, "--" to end them; everything else is an operand, left to the
// program (DOS forms such as "/PRINTER" and "D:" among them).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrule {

// An option of the program's own: "--tsv", or "-o" with a value ("-o FILE", "-oFILE"), with
// another name that means the same ("-x" and "--one-file-system"); a long one with a value
// takes it as "--exclude=PATTERN" or "--exclude PATTERN". It is known by its first name.
struct ProgramOption {
    std::string_view name;
    bool takes_value = false;
    std::string_view also = {};
};

struct CommandLine {
    enum class Request { run, help, version, usage_error };
    Request request = Request::run;
    std::string error;  // for a usage error: what was wrong, such as "invalid option -- 'x'"
    std::vector<std::string> operands;
    // How many of the operands came before "--": all of them when there was none.
    std::size_t operands_before_end = 0;
    struct Given {
        std::string_view name;  // the first name in the program's list
        std::string value;
    };
    std::vector<Given> given;

    bool has(std::string_view name) const;
    // The value given last for `name`, or "" when it was not given.
    std::string value(std::string_view name) const;
    // Every value given for `name`, in order.
    std::vector<std::string> values(std::string_view name) const;
    // Makes the command line a usage error, unless it already asks for help or the version.
    void refuse(std::string why);
};

// Reads argv[1] to argv[argc - 1] against `options`. The first of --help, -h, "/?",
// --version, -V or a wrong option decides what is asked; a lone "-" is a wrong option too.
CommandLine read_command_line(int argc, const char* const* argv,
                              const std::vector<ProgramOption>& options);

}  // namespace ferrule
