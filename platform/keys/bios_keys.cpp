/*
 * Translates between key events and the BIOS pair of character and scan code. Going to the BIOS
 * form, characters take their scan code from a US layout table, named keys pick a column of their
 * row, and fixed events carry their pair through unchanged. When several modifiers are held, Alt
 * is tested first, then Ctrl, then Shift. The way back searches the named rows first, then falls
 * back to the character, and last to a fixed event.
 */
#include "platform/keys/bios_keys.h"

#include <array>
#include <string_view>

namespace ferrule::keys {

namespace {

// A named key's code plain and with each modifier.
struct BiosRow {
    // Each pair is {character, scan code}; character 0 means that the second number alone tells
    // the key.
    BiosKey plain, shift, ctrl, alt;
};

constexpr BiosRow extended(std::uint8_t plain, std::uint8_t shift, std::uint8_t ctrl,
                           std::uint8_t alt) {
    return {{0, plain}, {0, shift}, {0, ctrl}, {0, alt}};
}

// Indexed by NamedKey. Shift does not change the cursor and editing keys on the PC.
constexpr std::array<BiosRow, 26> kNamedRows = {{
    extended(59, 84, 94, 104),  // F1
    extended(60, 85, 95, 105),
    extended(61, 86, 96, 106),
    extended(62, 87, 97, 107),
    extended(63, 88, 98, 108),
    extended(64, 89, 99, 109),
    extended(65, 90, 100, 110),
    extended(66, 91, 101, 111),
    extended(67, 92, 102, 112),
    extended(68, 93, 103, 113),               // F10
    extended(133, 135, 137, 139),             // F11
    extended(134, 136, 138, 140),             // F12
    extended(72, 72, 141, 152),               // Up
    extended(80, 80, 145, 160),               // Down
    extended(75, 75, 115, 155),               // Left
    extended(77, 77, 116, 157),               // Right
    extended(71, 71, 119, 151),               // Home
    extended(79, 79, 117, 159),               // End
    extended(73, 73, 132, 153),               // PgUp
    extended(81, 81, 118, 161),               // PgDn
    extended(82, 82, 146, 162),               // Ins
    extended(83, 83, 147, 163),               // Del
    {{9, 15}, {0, 15}, {0, 148}, {0, 165}},   // Tab
    {{13, 28}, {13, 28}, {10, 28}, {0, 28}},  // Enter
    {{8, 14}, {8, 14}, {127, 14}, {0, 14}},   // Backspace
    {{27, 1}, {27, 1}, {27, 1}, {0, 1}},      // Esc
}};

// Each string is a run of neighbouring keys numbered upwards from `first`: 'e', third in its row,
// gets 16 + 2 = 18. The shifted string repeats the numbers, so both characters of a key share one
// code. Characters in no row keep 0, which alt_character reads as having no key.
constexpr std::array<std::uint8_t, 128> make_us_scan_codes() {
    std::array<std::uint8_t, 128> codes{};
    auto row = [&codes](std::string_view keys, int first) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            codes[static_cast<std::size_t>(keys[i])] = static_cast<std::uint8_t>(first + i);
    };
    row("1234567890-=", 2);
    row("!@#$%^&*()_+", 2);
    row("qwertyuiop[]", 16);
    row("QWERTYUIOP{}", 16);
    row("asdfghjkl;'`", 30);
    row("ASDFGHJKL:\"~", 30);
    row("\\zxcvbnm,./", 43);
    row("|ZXCVBNM<>?", 43);
    codes[' '] = 57;
    return codes;
}

constexpr std::array<std::uint8_t, 128> kUsScanCodes = make_us_scan_codes();

// The scan codes of the digit row, whose Alt codes are 120-131 instead of the scan code.
constexpr std::uint8_t kFirstDigitRowScan = 2;
constexpr std::uint8_t kLastDigitRowScan = 13;
constexpr std::uint8_t kDigitRowAltOffset = 118;

BiosKey alt_character(std::uint8_t c, std::uint8_t scan) {
    if (scan == 0 || c == ' ') return {c, scan};  // no Alt code: the character itself
    // Alt+5: '5' has scan code 6, so the result is {0, 124}.
    if (scan >= kFirstDigitRowScan && scan <= kLastDigitRowScan)
        return {0, static_cast<std::uint8_t>(scan + kDigitRowAltOffset)};
    return {0, scan};
}

// The characters that Ctrl turns into a code below 32. Others, such as digits, fall through in
// character_key and keep their character.
bool has_control_code(std::uint8_t c) {
    return (c >= '@' && c <= '_') || (c >= 'a' && c <= 'z');
}

// NUL is dealt with before the modifiers, because with Alt held alt_character would return {0, 0}
// for it.
BiosKey character_key(std::uint8_t c, std::uint8_t modifiers) {
    const std::uint8_t scan = us_scan_code(c);
    // The NUL byte (Ctrl+@, Ctrl+Space) is Ctrl+2 on the PC; {0, 0} would be Ctrl+Break.
    if (c == 0) return {0, us_scan_code('2')};
    if (modifiers & kAlt) return alt_character(c, scan);
    if ((modifiers & kCtrl) && has_control_code(c)) {
        // Keeping the low five bits makes 'c' (99) and 'C' (67) both 3. Only '@' (64) gives 0, and
        // it gets the same pair as NUL, {0, 3}.
        const auto control = static_cast<std::uint8_t>(c & 0x1F);
        return {control, control == 0 ? us_scan_code('2') : scan};
    }
    // Only lower-case letters change here; a '1' with Shift stays '1'. The scan code is the same
    // for either case.
    if ((modifiers & kShift) && c >= 'a' && c <= 'z')
        return {static_cast<std::uint8_t>(c - 32), scan};
    return {c, scan};
}

// `key` indexes the table unchecked, so it must be a NamedKey value below 26.
BiosKey named_key(std::uint8_t key, std::uint8_t modifiers) {
    const BiosRow& row = kNamedRows[key];
    if (modifiers & kAlt) return row.alt;
    if (modifiers & kCtrl) return row.ctrl;
    if (modifiers & kShift) return row.shift;
    return row.plain;
}

}  // namespace

// Codes from 128 up lie outside the table and yield 0.
std::uint8_t us_scan_code(std::uint8_t c) {
    return c < kUsScanCodes.size() ? kUsScanCodes[c] : 0;
}

BiosKey bios_key(const KeyEvent& event) {
    switch (event.kind) {
        case KeyEvent::Kind::character:
            return character_key(event.code, event.modifiers);
        case KeyEvent::Kind::named:
            return named_key(event.code, event.modifiers);
        case KeyEvent::Kind::fixed:
            break;
    }
    return event.fixed;
}

// Columns are tried from plain to Alt and the first match wins, so {0, 72}, which is Up with or
// without Shift, comes back as plain Up.
KeyEvent event_from_bios(BiosKey key) {
    for (std::size_t i = 0; i < kNamedRows.size(); ++i) {
        const BiosRow& row = kNamedRows[i];
        const auto named = static_cast<NamedKey>(i);
        // 0xFF marks a row without a match; 0 cannot, as it stands for the plain column.
        std::uint8_t modifiers = 0xFF;
        if (key == row.plain)
            modifiers = 0;
        else if (key == row.shift)
            modifiers = kShift;
        else if (key == row.ctrl)
            modifiers = kCtrl;
        else if (key == row.alt)
            modifiers = kAlt;
        if (modifiers == 0xFF) continue;
        KeyEvent event = named_event(named, modifiers);
        event.explicit_modifiers = modifiers != 0;
        return event;
    }
    // Only the character is passed on here; the scan code is dropped.
    if (key.character != 0) return character_event(key.character);
    // What is left has no character and no named row, such as Alt+A, {0, 30}. Keeping the whole
    // pair lets bios_key return it unchanged.
    KeyEvent event{};
    event.kind = KeyEvent::Kind::fixed;
    event.fixed = key;
    return event;
}

}  // namespace ferrule::keys
