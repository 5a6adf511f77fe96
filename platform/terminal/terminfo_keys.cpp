#include "platform/terminal/terminfo_keys.h"

#include <cstdint>
#include <string_view>

#include "platform/terminal/terminfo_entry.h"

namespace ferrule::terminal {

namespace {

struct CapabilityKey {
    const char* capability;
    BiosKey key;
};

constexpr BiosKey extended(std::uint8_t scan) {
    return {0, scan};
}

// Function keys 13-24 are the shifted 1-12, 25-36 with Ctrl, 49-60 with Alt (the
// convention of terminfo and curses). Ctrl+Shift and Alt+Shift have no BIOS code.
constexpr CapabilityKey kModifiedFunctionKeys[] = {
    {"kf13", extended(84)},  {"kf14", extended(85)},  {"kf15", extended(86)},
    {"kf16", extended(87)},  {"kf17", extended(88)},  {"kf18", extended(89)},
    {"kf19", extended(90)},  {"kf20", extended(91)},  {"kf21", extended(92)},
    {"kf22", extended(93)},  {"kf23", extended(135)}, {"kf24", extended(136)},
    {"kf25", extended(94)},  {"kf26", extended(95)},  {"kf27", extended(96)},
    {"kf28", extended(97)},  {"kf29", extended(98)},  {"kf30", extended(99)},
    {"kf31", extended(100)}, {"kf32", extended(101)}, {"kf33", extended(102)},
    {"kf34", extended(103)}, {"kf35", extended(137)}, {"kf36", extended(138)},
    {"kf49", extended(104)}, {"kf50", extended(105)}, {"kf51", extended(106)},
    {"kf52", extended(107)}, {"kf53", extended(108)}, {"kf54", extended(109)},
    {"kf55", extended(110)}, {"kf56", extended(111)}, {"kf57", extended(112)},
    {"kf58", extended(113)}, {"kf59", extended(139)}, {"kf60", extended(140)},
};

// The shifted cursor keys give the plain codes, as on the PC. The extended names carry the
// xterm modifier: 3 Alt, 5 Ctrl.
constexpr CapabilityKey kPlainKeys[] = {
    {"kf1", extended(59)},    {"kf2", extended(60)},    {"kf3", extended(61)},
    {"kf4", extended(62)},    {"kf5", extended(63)},    {"kf6", extended(64)},
    {"kf7", extended(65)},    {"kf8", extended(66)},    {"kf9", extended(67)},
    {"kf10", extended(68)},   {"kf11", extended(133)},  {"kf12", extended(134)},
    {"kcuu1", extended(72)},  {"kcud1", extended(80)},  {"kcub1", extended(75)},
    {"kcuf1", extended(77)},  {"khome", extended(71)},  {"kend", extended(79)},
    {"kpp", extended(73)},    {"knp", extended(81)},    {"kich1", extended(82)},
    {"kdch1", extended(83)},  {"kcbt", extended(15)},   {"kent", BiosKey{13, 0xE0}},
    {"kri", extended(72)},    {"kind", extended(80)},   {"kLFT", extended(75)},
    {"kRIT", extended(77)},   {"kHOM", extended(71)},   {"kEND", extended(79)},
    {"kPRV", extended(73)},   {"kNXT", extended(81)},   {"kIC", extended(82)},
    {"kDC", extended(83)},    {"kUP5", extended(141)},  {"kDN5", extended(145)},
    {"kLFT5", extended(115)}, {"kRIT5", extended(116)}, {"kHOM5", extended(119)},
    {"kEND5", extended(117)}, {"kPRV5", extended(132)}, {"kNXT5", extended(118)},
    {"kIC5", extended(146)},  {"kDC5", extended(147)},  {"kUP3", extended(152)},
    {"kDN3", extended(160)},  {"kLFT3", extended(155)}, {"kRIT3", extended(157)},
    {"kHOM3", extended(151)}, {"kEND3", extended(159)}, {"kPRV3", extended(153)},
    {"kNXT3", extended(161)}, {"kIC3", extended(162)},  {"kDC3", extended(163)},
};

// rxvt and PuTTY entries name their keys CSI 25~-34~ F13-F20, VT220 fashion, while the
// keyboard sends them for Shift+F3-F10 (Shift+F1 and F2 come as F11 and F12): there the
// curses numbering of the function keys above 12 does not hold, and the decoder's own
// reading of those sequences is the right one.
constexpr std::string_view kOwnFunctionKeyNumbering[] = {"rxvt", "putty"};

bool numbers_function_keys_as_curses(std::string_view term) {
    for (std::string_view family : kOwnFunctionKeyNumbering)
        if (term.substr(0, family.size()) == family) return false;
    return true;
}

}  // namespace

std::vector<std::pair<std::string, BiosKey>> terminfo_keys(const std::string& term) {
    std::vector<std::pair<std::string, BiosKey>> keys;
    const auto entry = TerminfoEntry::open(term);
    if (!entry) return keys;
    auto take = [&](const CapabilityKey& named) {
        std::string sequence = entry->text(named.capability);
        if (!sequence.empty()) keys.emplace_back(std::move(sequence), named.key);
    };
    for (const CapabilityKey& named : kPlainKeys) take(named);
    if (numbers_function_keys_as_curses(term))
        for (const CapabilityKey& named : kModifiedFunctionKeys) take(named);
    return keys;
}

}  // namespace ferrule::terminal
