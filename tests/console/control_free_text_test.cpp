// Text from outside the program shown in a message: every byte that could steer the terminal
// showing it becomes "?", every other byte stays, beyond ASCII and not UTF-8 included.

#include <gtest/gtest.h>

#include <string>

#include "platform/control_free_text.h"

namespace ferrule {
namespace {

struct ShownCase {
    const char* name;
    std::string text;
    std::string shown;
};

TEST(WithoutControls, EachControlCharacterIsAQuestionMark) {
    const ShownCase cases[] = {
        {"plain", "xterm-256color", "xterm-256color"},
        {"an OSC title, ended by BEL", "x\x1b]0;owned\x07y", "x?]0;owned?y"},
        {"an OSC title, ended by ST", "\x1b]2;t\x1b\\", "?]2;t?\\"},
        {"C1 CSI in UTF-8",
         "a\xc2\x9b"
         "2Jb",
         "a?2Jb"},
        {"C1 at both ends of its range", "\xc2\x80\xc2\x9f", "??"},
        {"NUL, tab, newline and DEL", std::string("a\0b\tc\nd\x7f", 8), "a?b?c?d?"},
        {"Latin-1 Supplement after C1 stays", "caf\xc3\xa9 \xc2\xa0\xc2\xa9",
         "caf\xc3\xa9 \xc2\xa0\xc2\xa9"},
        {"bytes that are not UTF-8 stay", "bad\xff\x9bname", "bad\xff\x9bname"},
        {"0xC2 at the end stays", "end\xc2", "end\xc2"},
        {"empty", "", ""},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(without_controls(c.text), c.shown) << c.name;
        std::string out = "before: ";
        append_without_controls(out, c.text);
        EXPECT_EQ(out, "before: " + c.shown) << c.name;
    }
}

}  // namespace
}  // namespace ferrule
