#include "platform/keys/key_sequences.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace ferrule::keys {

namespace {

// kitty gives its function keys without text (Shift, Caps Lock, media keys...) code points of
// the private use area; surrogates are no characters at all.
constexpr long kFirstPrivateUse = 0xE000;
// Both ends of the range count as private use. kitty's keypad numbers (57399 is 0xE037) lie inside
// it, so they have to be looked up before this range is refused.
constexpr long kLastPrivateUse = 0xF8FF;
constexpr long kFirstSurrogate = 0xD800;
constexpr long kLastSurrogate = 0xDFFF;

// The number is the first parameter of CSI n ~ in one table and a code point in the other. It is a
// long like the parser's parameters, so nothing is narrowed before the comparison.
struct NumberedKey {
    long number;
    KeyEvent event;
};

// Case matters: after CSI, 'A' is Up and 'a' is Shift+Up, while after SS3 'a' is Ctrl+Up.
struct FinalKey {
    char final_byte;
    KeyEvent event;
};

// Modifiers set here leave explicit_modifiers false, so an ESC in front can still add Alt: ESC CSI
// 25~ becomes Alt+Shift+F3.
constexpr KeyEvent named(NamedKey key, std::uint8_t modifiers = 0) {
    return named_event(key, modifiers);
}

constexpr KeyEvent typed(char c) {
    return character_event(static_cast<std::uint8_t>(c));
}

// Numbers left out, such as 16, 22, 27 and 30, give no key. A modifier parameter adds to the Shift
// in an entry: CSI 25;5~ is Shift from the table plus Ctrl (5 - 1 = 4) on F3.
constexpr std::array kTildeKeys = {
    NumberedKey{1, named(NamedKey::home)},  // screen, tmux, the Linux console
    NumberedKey{2, named(NamedKey::insert)},
    NumberedKey{3, named(NamedKey::del)},
    NumberedKey{4, named(NamedKey::end)},
    NumberedKey{5, named(NamedKey::page_up)},
    NumberedKey{6, named(NamedKey::page_down)},
    NumberedKey{7, named(NamedKey::home)},  // rxvt
    NumberedKey{8, named(NamedKey::end)},
    NumberedKey{11, named(NamedKey::f1)},  // rxvt, PuTTY
    NumberedKey{12, named(NamedKey::f2)},
    NumberedKey{13, named(NamedKey::f3)},  // also kitty's F3, kept apart from CSI R
    NumberedKey{14, named(NamedKey::f4)},
    NumberedKey{15, named(NamedKey::f5)},
    NumberedKey{17, named(NamedKey::f6)},
    NumberedKey{18, named(NamedKey::f7)},
    NumberedKey{19, named(NamedKey::f8)},
    NumberedKey{20, named(NamedKey::f9)},
    NumberedKey{21, named(NamedKey::f10)},
    NumberedKey{23, named(NamedKey::f11)},
    NumberedKey{24, named(NamedKey::f12)},
    // rxvt and the Linux console send Shift+F1/F2 as F11/F12 and Shift+F3 on as these.
    NumberedKey{25, named(NamedKey::f3, kShift)},
    NumberedKey{26, named(NamedKey::f4, kShift)},
    NumberedKey{28, named(NamedKey::f5, kShift)},
    NumberedKey{29, named(NamedKey::f6, kShift)},
    NumberedKey{31, named(NamedKey::f7, kShift)},
    NumberedKey{32, named(NamedKey::f8, kShift)},
    NumberedKey{33, named(NamedKey::f9, kShift)},
    NumberedKey{34, named(NamedKey::f10, kShift)},
};

// The parser handles 'u', '~', '$', '^' and '@' before it looks here, so an entry for one of those
// would not be reached.
constexpr std::array kCsiFinalKeys = {
    FinalKey{'A', named(NamedKey::up)},           FinalKey{'B', named(NamedKey::down)},
    FinalKey{'C', named(NamedKey::right)},        FinalKey{'D', named(NamedKey::left)},
    FinalKey{'H', named(NamedKey::home)},         FinalKey{'F', named(NamedKey::end)},
    FinalKey{'P', named(NamedKey::f1)},  // the xterm modifier forms, and kitty's
    FinalKey{'Q', named(NamedKey::f2)},           FinalKey{'R', named(NamedKey::f3)},
    FinalKey{'S', named(NamedKey::f4)},           FinalKey{'Z', named(NamedKey::tab, kShift)},
    FinalKey{'a', named(NamedKey::up, kShift)},  // rxvt
    FinalKey{'b', named(NamedKey::down, kShift)}, FinalKey{'c', named(NamedKey::right, kShift)},
    FinalKey{'d', named(NamedKey::left, kShift)},
};

// The keypad digits run in order from 'p', so 'r' is two further on and gives '2'.
constexpr std::array kSs3FinalKeys = {
    FinalKey{'A', named(NamedKey::up)},
    FinalKey{'B', named(NamedKey::down)},
    FinalKey{'C', named(NamedKey::right)},
    FinalKey{'D', named(NamedKey::left)},
    FinalKey{'H', named(NamedKey::home)},
    FinalKey{'F', named(NamedKey::end)},
    FinalKey{'P', named(NamedKey::f1)},
    FinalKey{'Q', named(NamedKey::f2)},
    FinalKey{'R', named(NamedKey::f3)},
    FinalKey{'S', named(NamedKey::f4)},
    FinalKey{'M', named(NamedKey::enter)},      // keypad Enter
    FinalKey{'a', named(NamedKey::up, kCtrl)},  // rxvt
    FinalKey{'b', named(NamedKey::down, kCtrl)},
    FinalKey{'c', named(NamedKey::right, kCtrl)},
    FinalKey{'d', named(NamedKey::left, kCtrl)},
    // The keypad in application mode (smkx turns it on in xterm-likes).
    FinalKey{'j', typed('*')},
    FinalKey{'k', typed('+')},
    FinalKey{'l', typed(',')},
    FinalKey{'m', typed('-')},
    FinalKey{'n', typed('.')},
    FinalKey{'o', typed('/')},
    FinalKey{'p', typed('0')},
    FinalKey{'q', typed('1')},
    FinalKey{'r', typed('2')},
    FinalKey{'s', typed('3')},
    FinalKey{'t', typed('4')},
    FinalKey{'u', typed('5')},
    FinalKey{'v', typed('6')},
    FinalKey{'w', typed('7')},
    FinalKey{'x', typed('8')},
    FinalKey{'y', typed('9')},
    FinalKey{'X', typed('=')},
};

// The control codes need entries because code_point_key refuses what is below 0x20, and 127, when
// the table lacks it.
constexpr std::array kCodePointKeys = {
    NumberedKey{27, named(NamedKey::escape)},
    NumberedKey{13, named(NamedKey::enter)},
    NumberedKey{9, named(NamedKey::tab)},
    NumberedKey{127, named(NamedKey::backspace)},
    NumberedKey{8, named(NamedKey::backspace)},
    // kitty reports the keypad apart from the main keys.
    NumberedKey{57399, typed('0')},
    NumberedKey{57400, typed('1')},
    NumberedKey{57401, typed('2')},
    NumberedKey{57402, typed('3')},
    NumberedKey{57403, typed('4')},
    NumberedKey{57404, typed('5')},
    NumberedKey{57405, typed('6')},
    NumberedKey{57406, typed('7')},
    NumberedKey{57407, typed('8')},
    NumberedKey{57408, typed('9')},
    NumberedKey{57409, typed('.')},
    NumberedKey{57410, typed('/')},
    NumberedKey{57411, typed('*')},
    NumberedKey{57412, typed('-')},
    NumberedKey{57413, typed('+')},
    NumberedKey{57414, named(NamedKey::enter)},
    NumberedKey{57415, typed('=')},
    NumberedKey{57416, typed(',')},
    NumberedKey{57417, named(NamedKey::left)},
    NumberedKey{57418, named(NamedKey::right)},
    NumberedKey{57419, named(NamedKey::up)},
    NumberedKey{57420, named(NamedKey::down)},
    NumberedKey{57421, named(NamedKey::page_up)},
    NumberedKey{57422, named(NamedKey::page_down)},
    NumberedKey{57423, named(NamedKey::home)},
    NumberedKey{57424, named(NamedKey::end)},
    NumberedKey{57425, named(NamedKey::insert)},
    NumberedKey{57426, named(NamedKey::del)},
};

// Takes the first match in a linear search, so a table needs no sorting, but a repeated number
// would hide the later entry. The event is returned as a copy, which the parser can modify freely.
template <typename Table>
std::optional<KeyEvent> find_number(const Table& table, long number) {
    auto it = std::find_if(table.begin(), table.end(),
                           [number](const NumberedKey& k) { return k.number == number; });
    if (it == table.end()) return std::nullopt;
    return it->event;
}

template <typename Table>
std::optional<KeyEvent> find_final(const Table& table, char final_byte) {
    auto it = std::find_if(table.begin(), table.end(),
                           [final_byte](const FinalKey& k) { return k.final_byte == final_byte; });
    if (it == table.end()) return std::nullopt;
    return it->event;
}

}  // namespace

// A missing parameter reads as 0, which has no entry, so CSI ~ alone is no key.
std::optional<KeyEvent> tilde_key(long number) {
    return find_number(kTildeKeys, number);
}

std::optional<KeyEvent> csi_final_key(char final_byte) {
    return find_final(kCsiFinalKeys, final_byte);
}

std::optional<KeyEvent> ss3_final_key(char final_byte) {
    return find_final(kSs3FinalKeys, final_byte);
}

std::optional<KeyEvent> code_point_key(long code_point) {
    // Must come before the range checks, which would turn away Esc, Enter and the kitty keypad.
    if (auto key = find_number(kCodePointKeys, code_point)) return key;
    // CSI 97;5u arrives here as 97, gives 'a', and gets its Ctrl from the parser afterwards.
    if (code_point >= 0x20 && code_point < 0x7F)
        return character_event(static_cast<std::uint8_t>(code_point));
    // Drops the control codes the table does not list, 0x80 to 0x9F, and values beyond Unicode, so
    // the cast to char32_t below cannot change the number.
    if (code_point < 0xA0 || code_point > 0x10FFFF) return std::nullopt;
    if (code_point >= kFirstPrivateUse && code_point <= kLastPrivateUse) return std::nullopt;
    if (code_point >= kFirstSurrogate && code_point <= kLastSurrogate) return std::nullopt;
    return typed_event(static_cast<char32_t>(code_point));
}

std::optional<std::uint8_t> typed_character(char32_t code_point) {
    const int byte = cp437_from_unicode(code_point);
    // Tested while still an int, since narrowing first would let a negative result pass as a high
    // byte. U+2190, the left arrow, is the glyph of 0x1B and is refused here, while é becomes
    // 0x82.
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    return static_cast<std::uint8_t>(byte);
}

KeyEvent typed_event(char32_t code_point) {
    if (auto byte = typed_character(code_point)) return character_event(*byte);
    return stand_in_event();
}

// Kind::fixed keeps the code as it is even when the parser later sets modifier bits on the event.
KeyEvent stand_in_event() {
    KeyEvent event{};
    event.kind = KeyEvent::Kind::fixed;
    event.fixed = {'?', 0};
    return event;
}

}  // namespace ferrule::keys
