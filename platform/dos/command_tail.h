#pragma once
// The command tail: what the user typed after the program's name.

#include <string>
#include <vector>

namespace ferrule::dos {

// Keeps the arguments the program was started with (call once, first thing in main).
void record_command_line(int argc, const char* const* argv);
// The same for the arguments that are left once the options are read.
void record_command_line(const std::vector<std::string>& arguments);

// The arguments joined by single blanks, without leading blanks (tabs stay).
std::string command_tail();

// The same, as the host spelt them (UTF-8, or any bytes), not turned into code page 437.
std::string host_command_tail();

}  // namespace ferrule::dos
