/*
 * Sorts a program's arguments into options, operands and one request. read_command_line walks argv
 * once and passes dashed arguments other than "--" to read_long or read_short, which share its
 * index by reference, so that a value taken from the next argument is not read again. Matched
 * options go into `given` under their first name, where has, value and values look them up. decide
 * fixes the request, but reading goes on after it, so later options and operands are still
 * collected.
 */
#include "platform/command_options.h"

#include <algorithm>

#include "platform/control_free_text.h"

namespace ferrule {

namespace {

// The pointer leads into `options`. Callers store a view of the found option's name in `given`, so
// the text of the names must outlive the CommandLine.
const ProgramOption* find_option(const std::vector<ProgramOption>& options, std::string_view name) {
    const auto found = std::find_if(options.begin(), options.end(), [&](const ProgramOption& o) {
        return o.name == name || (!o.also.empty() && o.also == name);
    });
    return found == options.end() ? nullptr : &*found;
}

// A decision once made stays: help or the version before a wrong option wins, as after it.
void decide(CommandLine& line, CommandLine::Request request, std::string error = {}) {
    if (line.request != CommandLine::Request::run) return;
    line.request = request;
    line.error = std::move(error);
}

// "--word", "--word=value" or "--word value"; `at` moves past a value taken from the next
// argument.
void read_long(CommandLine& line, const std::vector<ProgramOption>& options, int argc,
               const char* const* argv, int& at) {
    const std::string_view argument = argv[at];
    if (argument == "--help") return decide(line, CommandLine::Request::help);
    if (argument == "--version") return decide(line, CommandLine::Request::version);
    // Without "=" find gives npos and the name is the whole argument. "--exclude=a=b" splits at
    // the first "=" into "--exclude" and "a=b"; "--exclude=" gives an empty value and leaves the
    // next argument alone.
    const std::string_view name = argument.substr(0, argument.find('='));
    const ProgramOption* option = find_option(options, name);
    const bool valued = name.size() != argument.size();
    if (!option || (valued && !option->takes_value))
        return decide(line, CommandLine::Request::usage_error,
                      "unrecognized option '" + without_controls(argument) + "'");
    if (!option->takes_value) return line.given.push_back({option->name, ""});
    if (valued)
        return line.given.push_back({option->name, std::string(argument.substr(name.size() + 1))});
    // The next argument is taken whatever it looks like: "--exclude --help" stores "--help" as the
    // value and asks for no help.
    if (at + 1 < argc) return line.given.push_back({option->name, argv[++at]});
    decide(line, CommandLine::Request::usage_error,
           "option '" + std::string(name) + "' requires an argument");
}

// A cluster of one-letter options such as "-hV" or "-oFILE"; `at` moves past a value taken
// from the next argument.
void read_short(CommandLine& line, const std::vector<ProgramOption>& options, int argc,
                const char* const* argv, int& at) {
    const std::string_view argument = argv[at];
    // The loop below starts at the second character and would pass over a lone "-" in silence, so
    // it is refused here.
    if (argument.size() == 1)
        return decide(line, CommandLine::Request::usage_error, "invalid option -- '-'");
    for (std::size_t i = 1; i < argument.size(); ++i) {
        const char letter = argument[i];
        if (letter == 'h') {
            decide(line, CommandLine::Request::help);
            continue;
        }
        if (letter == 'V') {
            decide(line, CommandLine::Request::version);
            continue;
        }
        const std::string name = {'-', letter};
        const ProgramOption* option = find_option(options, name);
        if (!option)
            return decide(line, CommandLine::Request::usage_error,
                          "invalid option -- '" + without_controls(name.substr(1)) + "'");
        if (!option->takes_value) {
            line.given.push_back({option->name, ""});
            continue;
        }
        // For "-oFILE" i is 1 and substr(2) gives "FILE". The rest of the cluster is the value
        // even where it holds option letters, so the return below must end the loop.
        if (i + 1 < argument.size()) {
            line.given.push_back({option->name, std::string(argument.substr(i + 1))});
        } else if (at + 1 < argc) {
            line.given.push_back({option->name, argv[++at]});
        } else {
            decide(line, CommandLine::Request::usage_error,
                   "option requires an argument -- '" + std::string(1, letter) + "'");
        }
        return;
    }
}

}  // namespace

bool CommandLine::has(std::string_view name) const {
    return std::any_of(given.begin(), given.end(), [&](const Given& g) { return g.name == name; });
}

std::string CommandLine::value(std::string_view name) const {
    std::string found;
    // No early exit, so that the last value wins. An empty result can also be a value that was
    // given; has tells the two apart.
    for (const Given& g : given)
        if (g.name == name) found = g.value;
    return found;
}

std::vector<std::string> CommandLine::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const Given& g : given)
        if (g.name == name) found.push_back(g.value);
    return found;
}

void CommandLine::refuse(std::string why) {
    decide(*this, Request::usage_error, std::move(why));
}

CommandLine read_command_line(int argc, const char* const* argv,
                              const std::vector<ProgramOption>& options) {
    CommandLine line;
    bool options_ended = false;
    for (int at = 1; at < argc; ++at) {
        const std::string_view argument = argv[at];
        if (options_ended || !argument.starts_with('-')) {
            if (!options_ended && argument == "/?")
                decide(line, CommandLine::Request::help);
            else
                line.operands.emplace_back(argument);
        } else if (argument == "--") {
            // For "a -- b c" this stores 1, while operands grows to 3. A second "--" becomes an
            // operand, because options_ended is tested first.
            line.operands_before_end = line.operands.size();
            options_ended = true;
        } else if (argument.starts_with("--")) {
            read_long(line, options, argc, argv, at);
        } else {
            read_short(line, options, argc, argv, at);
        }
    }
    if (!options_ended) line.operands_before_end = line.operands.size();
    return line;
}

}  // namespace ferrule
