/*
 * Checks the table that terminfo_keys builds for a terminal name, a sequence of pairs from escape
 * sequence to BiosKey. Each test asks for the table afresh and searches it linearly, so the tests
 * share only constant data. The named terminals need usable terminfo entries where the tests run,
 * since an empty table fails the lookups.
 */
#include "platform/terminal/terminfo_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ferrule::terminal {
namespace {

struct KeyCase {
    const char* term;
    std::string sequence;
    // Character first, then scan code. Keys without a character carry 0, so F1 is {0, 59}, while
    // keypad Enter is {13, 0xE0}.
    BiosKey key;
};

// Sequences as the terminfo entries spell them, with the BIOS key each must give.
const KeyCase kKeyCases[] = {
    {"xterm-256color", "\x1bOP", {0, 59}},
    {"xterm-256color", "\x1b[21~", {0, 68}},
    {"xterm-256color", "\x1b[24~", {0, 134}},
    {"xterm-256color", "\x1b[1;2P", {0, 84}},
    {"xterm-256color", "\x1b[24;2~", {0, 136}},
    {"xterm-256color", "\x1b[15;5~", {0, 98}},
    {"xterm-256color", "\x1b[1;3P", {0, 104}},
    {"xterm-256color", "\x1bOA", {0, 72}},
    {"xterm-256color", "\x1bOH", {0, 71}},
    {"xterm-256color", "\x1b[3~", {0, 83}},
    {"xterm-256color", "\x1b[Z", {0, 15}},
    {"xterm-256color", "\x1b[1;5A", {0, 141}},
    {"xterm-256color", "\x1b[1;5D", {0, 115}},
    {"xterm-256color", "\x1b[1;3B", {0, 160}},
    {"xterm-256color", "\x1b[6;5~", {0, 118}},
    {"xterm-256color", "\x1bOM", {13, 0xE0}},
    {"linux", "\x1b[[A", {0, 59}},
    {"linux", "\x1b[[E", {0, 63}},
    {"linux", "\x1b[1~", {0, 71}},
    {"linux", "\x1b[4~", {0, 79}},
    {"rxvt-unicode", "\x1b[11~", {0, 59}},
    {"rxvt-unicode", "\x1b[7~", {0, 71}},
};

TEST(TerminfoKeys, SequencesGiveTheirBiosKeys) {
    for (const KeyCase& c : kKeyCases) {
        const auto keys = terminfo_keys(c.term);
        // Takes the first match, so a later duplicate of the sequence would go unchecked.
        const auto found = std::find_if(keys.begin(), keys.end(),
                                        [&](const auto& key) { return key.first == c.sequence; });
        // Must be fatal, as the next check dereferences found; it also ends the test, leaving
        // later rows untried. substr(1) drops the raw ESC from the message, so each row's sequence
        // must be non-empty.
        ASSERT_NE(found, keys.end()) << c.term << ": no key for " << c.sequence.substr(1);
        EXPECT_EQ(found->second, c.key)
            << c.term << ": ESC " << c.sequence.substr(1) << " gives "
            << int{found->second.character} << "," << int{found->second.scan} << ", expected "
            << int{c.key.character} << "," << int{c.key.scan};
    }
}

// CSI 25~ is terminfo's kf13 on all three; only on the Linux console (with the kbd keymaps)
// is it Shift+F1. rxvt and PuTTY send it for Shift+F3, which the decoder reads by itself.
TEST(TerminfoKeys, FunctionKeysAbove12FollowTheCursesNumberingWhereTheyMeanIt) {
    const auto linux_keys = terminfo_keys("linux");
    const auto shift_f1 = std::find_if(linux_keys.begin(), linux_keys.end(),
                                       [](const auto& key) { return key.first == "\x1b[25~"; });
    ASSERT_NE(shift_f1, linux_keys.end());
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(shift_f1->second, (BiosKey{0, 84}));
    for (const char* term : {"rxvt-unicode-256color", "putty"})
        for (const auto& [sequence, key] : terminfo_keys(term))
            EXPECT_NE(sequence, "\x1b[25~") << term << " gives it scan " << int{key.scan};
    // Konsole spells Shift+F1 as ESC O2P, yet it must give scan 84, just like xterm's ESC [1;2P.
    const auto konsole = terminfo_keys("konsole");
    const auto konsole_shift_f1 = std::find_if(
        konsole.begin(), konsole.end(), [](const auto& key) { return key.first == "\x1bO2P"; });
    ASSERT_NE(konsole_shift_f1, konsole.end());
    EXPECT_EQ(konsole_shift_f1->second, (BiosKey{0, 84}));
}

// An unknown name must yield an empty table; an exception would fail this test too.
TEST(TerminfoKeys, UnknownTerminalHasNone) {
    EXPECT_TRUE(terminfo_keys("no-such-terminal").empty());
}

}  // namespace
}  // namespace ferrule::terminal
