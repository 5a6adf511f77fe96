#pragma once
// Terminal modes compared for a person: which flags and control characters differ between
// two termios settings, by name.

#include <termios.h>

#include <string>

namespace ferrule::test {

// "" when `after` equals `before` in every flag, control character and speed a program may
// change; otherwise one line per difference, e.g. "c_lflag: ICANON ECHO cleared".
std::string modes_difference(const termios& before, const termios& after);

}  // namespace ferrule::test
