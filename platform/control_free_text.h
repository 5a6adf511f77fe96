#pragma once
// Text from outside the program, such as a setting or a path, made fit for a message: each
// control character (C0, DEL, and C1 in its UTF-8 form) becomes "?", so that the text stays
// on its line and cannot steer the terminal that shows the message (set its title, move the
// cursor, answer back). Every other byte stays as it is, in any locale, so that what is shown
// can still be searched for.

#include <string>
#include <string_view>

namespace ferrule {

void append_without_controls(std::string& out, std::string_view text);

std::string without_controls(std::string_view text);

}  // namespace ferrule
