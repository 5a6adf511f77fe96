/*
 * Joins the program's arguments into one line and keeps it twice, in code page 437 and in the
 * host's bytes; a later recording replaces both.
 */
#include "platform/dos/command_tail.h"

#include <algorithm>

#include "platform/dos/host_names.h"

namespace ferrule::dos {

namespace {

std::string& recorded_tail() {
    static std::string tail;
    return tail;
}

std::string& recorded_host_tail() {
    static std::string tail;
    return tail;
}

}  // namespace

// Skips argv[0]; with argc 0 the range is empty.
void record_command_line(int argc, const char* const* argv) {
    record_command_line(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

void record_command_line(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const std::string& argument : arguments) {
        // Compares addresses, since a later argument may have the same text as the first.
        if (&argument != &arguments.front()) joined += ' ';
        joined += argument;
    }
    // The host hands over UTF-8; the program reads code page 437 like every other text.
    std::string tail = display_name(joined);
    // Arguments "" and "a" join as " a" and leave "a"; with blanks alone, npos erases everything.
    tail.erase(0, tail.find_first_not_of(' '));
    recorded_tail() = std::move(tail);
    joined.erase(0, joined.find_first_not_of(' '));
    recorded_host_tail() = std::move(joined);
}

std::string command_tail() {
    return recorded_tail();
}

std::string host_command_tail() {
    return recorded_host_tail();
}

}  // namespace ferrule::dos
