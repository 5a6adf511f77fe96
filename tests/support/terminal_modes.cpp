/*
 * Reports in words how two termios settings differ. The four flag words are each run through a
 * table of named bits, then the control characters and the speeds are compared, and each finding
 * is appended to one string, which stays empty when nothing differed. A changed flag bit missing
 * from its table is still reported, in hex, so an incomplete table does not hide a change.
 */
#include "tests/support/terminal_modes.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace ferrule::test {

namespace {

struct NamedFlag {
    tcflag_t bit;
    std::string_view name;
};

constexpr std::array kInputFlags{
    NamedFlag{IGNBRK, "IGNBRK"}, NamedFlag{BRKINT, "BRKINT"},   NamedFlag{IGNPAR, "IGNPAR"},
    NamedFlag{PARMRK, "PARMRK"}, NamedFlag{INPCK, "INPCK"},     NamedFlag{ISTRIP, "ISTRIP"},
    NamedFlag{INLCR, "INLCR"},   NamedFlag{IGNCR, "IGNCR"},     NamedFlag{ICRNL, "ICRNL"},
    NamedFlag{IUCLC, "IUCLC"},   NamedFlag{IXON, "IXON"},       NamedFlag{IXANY, "IXANY"},
    NamedFlag{IXOFF, "IXOFF"},   NamedFlag{IMAXBEL, "IMAXBEL"}, NamedFlag{IUTF8, "IUTF8"},
};
constexpr std::array kOutputFlags{
    NamedFlag{OPOST, "OPOST"}, NamedFlag{OLCUC, "OLCUC"},   NamedFlag{ONLCR, "ONLCR"},
    NamedFlag{OCRNL, "OCRNL"}, NamedFlag{ONOCR, "ONOCR"},   NamedFlag{ONLRET, "ONLRET"},
    NamedFlag{OFILL, "OFILL"}, NamedFlag{TABDLY, "TABDLY"},
};
constexpr std::array kControlFlags{
    NamedFlag{CSIZE, "CSIZE"},   NamedFlag{CSTOPB, "CSTOPB"}, NamedFlag{CREAD, "CREAD"},
    NamedFlag{PARENB, "PARENB"}, NamedFlag{PARODD, "PARODD"}, NamedFlag{HUPCL, "HUPCL"},
    NamedFlag{CLOCAL, "CLOCAL"},
};
constexpr std::array kLocalFlags{
    NamedFlag{ISIG, "ISIG"},       NamedFlag{ICANON, "ICANON"}, NamedFlag{ECHO, "ECHO"},
    NamedFlag{ECHOE, "ECHOE"},     NamedFlag{ECHOK, "ECHOK"},   NamedFlag{ECHONL, "ECHONL"},
    NamedFlag{NOFLSH, "NOFLSH"},   NamedFlag{TOSTOP, "TOSTOP"}, NamedFlag{ECHOCTL, "ECHOCTL"},
    NamedFlag{ECHOPRT, "ECHOPRT"}, NamedFlag{ECHOKE, "ECHOKE"}, NamedFlag{IEXTEN, "IEXTEN"},
};

struct NamedChar {
    int index;
    std::string_view name;
};

constexpr std::array kControlChars{
    NamedChar{VINTR, "VINTR"},       NamedChar{VQUIT, "VQUIT"},     NamedChar{VERASE, "VERASE"},
    NamedChar{VKILL, "VKILL"},       NamedChar{VEOF, "VEOF"},       NamedChar{VTIME, "VTIME"},
    NamedChar{VMIN, "VMIN"},         NamedChar{VSTART, "VSTART"},   NamedChar{VSTOP, "VSTOP"},
    NamedChar{VSUSP, "VSUSP"},       NamedChar{VEOL, "VEOL"},       NamedChar{VREPRINT, "VREPRINT"},
    NamedChar{VDISCARD, "VDISCARD"}, NamedChar{VWERASE, "VWERASE"}, NamedChar{VLNEXT, "VLNEXT"},
    NamedChar{VEOL2, "VEOL2"},
};

// Appends one line for a flag word, or nothing when it is unchanged. With ICANON and ECHO turned
// off in c_lflag the line is "c_lflag: ICANON ECHO cleared;", the names in the order of the table.
template <std::size_t N>
void compare_flags(std::string_view field, tcflag_t before, tcflag_t after,
                   const std::array<NamedFlag, N>& names, std::string& out) {
    if (before == after) return;
    std::string set, cleared;
    tcflag_t named = 0;
    for (const auto& flag : names) {
        named |= flag.bit;
        // Both sides are masked, so a multi-bit field is compared as one value: on Linux, CS8 to
        // CS7 gives one CSIZE entry, listed as cleared because CS7 is the smaller number.
        if ((before & flag.bit) == (after & flag.bit)) continue;
        // Multi-bit fields (CSIZE, TABDLY) changed value rather than being set or cleared.
        std::string& list = (after & flag.bit) > (before & flag.bit) ? set : cleared;
        list += ' ';
        list += flag.name;
    }
    out += field;
    out += ':';
    if (!set.empty()) out += set + " set;";
    if (!cleared.empty()) out += cleared + " cleared;";
    // What is left of the changed bits once the named ones are masked out.
    if (const tcflag_t other = (before ^ after) & ~named) {
        // With eight hex digits the text takes 31 characters, which with the NUL fills the buffer
        // exactly.
        char hex[32];
        std::snprintf(hex, sizeof hex, " other bits %#x changed;", static_cast<unsigned>(other));
        out += hex;
    }
    out += '\n';
}

}  // namespace

std::string modes_difference(const termios& before, const termios& after) {
    std::string out;
    compare_flags("c_iflag", before.c_iflag, after.c_iflag, kInputFlags, out);
    compare_flags("c_oflag", before.c_oflag, after.c_oflag, kOutputFlags, out);
    compare_flags("c_cflag", before.c_cflag, after.c_cflag, kControlFlags, out);
    compare_flags("c_lflag", before.c_lflag, after.c_lflag, kLocalFlags, out);
    for (const auto& c : kControlChars) {
        if (before.c_cc[c.index] == after.c_cc[c.index]) continue;
        char line[64];
        // %s needs a terminating NUL, which a string_view does not promise; it is there because
        // the names in the table are string literals.
        std::snprintf(line, sizeof line, "%s: %d -> %d\n", c.name.data(), before.c_cc[c.index],
                      after.c_cc[c.index]);
        out += line;
    }
    // POSIX leaves open where a termios holds its speeds, so they are read through the accessors.
    if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after))
        out += "speed changed\n";
    return out;
}

}  // namespace ferrule::test
