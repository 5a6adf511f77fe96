/*
 * Turns a key name such as "Ctrl+Up" into the bytes that one terminal family sends for it.
 * key_bytes has parse split the name into a Key, then hands that to the family's encoder. The
 * encoders build escape sequences with csi and leave control bytes and text to legacy_key;
 * screen_key changes two keys and passes the rest to xterm_key. A helper that meets a key it must
 * refuse throws Unsent, which key_bytes turns into a std::invalid_argument naming the key and
 * family. No state is kept between calls.
 */
#include "tests/support/key_names.h"

#include <array>
#include <optional>

#include "platform/utf8.h"

namespace ferrule::test {

namespace {

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kSs3 = "\x1bO";

// The numbers of F1-F12 in their CSI n~ forms; of Shift+F1-F10 on urxvt, which sends them
// as higher function keys (Shift+F1 is F11's code); and of Shift+F1-F8 on the Linux console
// with the kbd keymaps (F13-F20).
constexpr std::array<int, 12> kFunctionCodes{11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
constexpr std::array<int, 10> kRxvtShiftedCodes{23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
constexpr std::array<int, 8> kConsoleShiftedCodes{25, 26, 28, 29, 31, 32, 33, 34};

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    bool any() const { return shift || alt || ctrl; }
    bool only_shift() const { return shift && !alt && !ctrl; }
    bool only_alt() const { return alt && !shift && !ctrl; }
    bool only_ctrl() const { return ctrl && !shift && !alt; }
    // xterm's modifier parameter, also kitty's.
    int parameter() const { return 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0); }
};

enum class Kind { function, cursor, tilde, enter, tab, backspace, esc, space, character };

// What parse makes of a name. The kind decides which of number, letter and text counts; the others
// keep their empty defaults.
struct Key {
    Kind kind = Kind::character;
    int number = 0;    // function key 1-12, or the CSI n~ code of a tilde key
    char letter = 0;   // final byte of a cursor key
    std::string text;  // a character key's UTF-8
    Modifiers mods;
};

struct KeyName {
    std::string_view name;
    Kind kind;
    int number;
    char letter;
};

// Matched by exact, case-sensitive name. The letters H and F are more than final bytes:
// screen_key, linux_key and rxvt_key recognise Home and End by them, so no other cursor key may
// use either.
constexpr std::array kNamedKeys{
    KeyName{"Up", Kind::cursor, 0, 'A'},         KeyName{"Down", Kind::cursor, 0, 'B'},
    KeyName{"Right", Kind::cursor, 0, 'C'},      KeyName{"Left", Kind::cursor, 0, 'D'},
    KeyName{"Home", Kind::cursor, 0, 'H'},       KeyName{"End", Kind::cursor, 0, 'F'},
    KeyName{"Ins", Kind::tilde, 2, 0},           KeyName{"Del", Kind::tilde, 3, 0},
    KeyName{"PgUp", Kind::tilde, 5, 0},          KeyName{"PgDn", Kind::tilde, 6, 0},
    KeyName{"Enter", Kind::enter, 0, 0},         KeyName{"Tab", Kind::tab, 0, 0},
    KeyName{"Backspace", Kind::backspace, 0, 0}, KeyName{"Esc", Kind::esc, 0, 0},
    KeyName{"Space", Kind::space, 0, 0},
};

// A type of its own lets key_bytes catch these refusals and add the key and family, which most
// helpers do not know.
struct Unsent : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Callers rely on this not returning: without that, linux_key would fall from its function keys
// into the cursor case.
[[noreturn]] void unsent(const char* why) {
    throw Unsent(why);
}

bool one_character(std::string_view text) {
    const Utf8Character c = decode_utf8(text);
    return c.status == Utf8Character::Status::complete && c.length == text.size();
}

// Strips modifiers from the left, then tries named keys, function keys and single characters in
// that order. Modifiers may come in any order, and repeating one changes nothing.
Key parse(std::string_view name) {
    Key key;
    // Modifier prefixes; a name ending in "+" is the plus key itself.
    for (;;) {
        const auto plus = name.find('+');
        // For "Ctrl++" the first pass removes "Ctrl+", and the second finds the plus at the very
        // end and stops, leaving "+" as the key. "Shift+" stops here too and is refused below as
        // an unknown key.
        if (plus == std::string_view::npos || plus + 1 == name.size()) break;
        const std::string_view modifier = name.substr(0, plus);
        if (modifier == "Shift")
            key.mods.shift = true;
        else if (modifier == "Ctrl")
            key.mods.ctrl = true;
        else if (modifier == "Alt")
            key.mods.alt = true;
        else
            unsent("unknown modifier");
        name.remove_prefix(plus + 1);
    }
    if (name.empty()) unsent("no key");
    for (const auto& named : kNamedKeys)
        if (named.name == name) {
            key.kind = named.kind;
            key.number = named.number;
            key.letter = named.letter;
            return key;
        }
    if (name.size() >= 2 && name[0] == 'F' &&
        name.find_first_not_of("0123456789", 1) == name.npos) {
        const int n = std::stoi(std::string(name.substr(1)));
        // The encoders index their tables with number - 1, so this check is what keeps them within
        // bounds.
        if (n < 1 || n > 12) unsent("no such function key");
        key.kind = Kind::function;
        key.number = n;
        return key;
    }
    if (!one_character(name)) unsent("unknown key");
    key.text = std::string(name);
    return key;
}

bool ascii_letter(std::string_view text) {
    return text.size() == 1 &&
           ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string csi(int number, std::optional<int> parameter, char final) {
    std::string out(kCsi);
    out += std::to_string(number);
    if (parameter) out += ';' + std::to_string(*parameter);
    out += final;
    return out;
}

// No modifiers means no parameter at all, not a parameter of 1: in xterm's forms plain F5 is ESC
// [15~, and Ctrl+F5, with 1 + 4 = 5, is ESC [15;5~.
std::optional<int> parameter_of(const Modifiers& mods) {
    if (!mods.any()) return std::nullopt;
    return mods.parameter();
}

// The keys every legacy family sends alike: control bytes, text and the Esc prefix for Alt.
std::string legacy_key(const Key& key, std::string_view back_tab) {
    const Modifiers& m = key.mods;
    // Alt goes in front of whatever the other modifiers make, so Ctrl+Alt+a is ESC followed by
    // byte 1.
    const std::string alt = m.alt ? std::string(kEsc) : std::string();
    switch (key.kind) {
        case Kind::enter:
            if (m.shift || m.ctrl) unsent("sent as Enter");
            return alt + "\r";
        case Kind::tab:
            if (m.ctrl) unsent("not sent");
            return alt + (m.shift ? std::string(back_tab) : std::string("\t"));
        case Kind::backspace:
            if (m.shift) unsent("sent as Backspace");
            return alt + (m.ctrl ? "\x08" : "\x7f");
        case Kind::esc:
            if (m.shift || m.ctrl) unsent("sent as Esc");
            return alt + std::string(kEsc);
        case Kind::space:
            if (m.shift) unsent("sent as Space");
            // The NUL needs the count form, because a string built from the literal "\0" would be
            // empty.
            return alt + (m.ctrl ? std::string(1, '\0') : std::string(" "));
        case Kind::character: {
            std::string text = key.text;
            if (m.shift) {
                if (!ascii_letter(text)) unsent("Shift is given for letters only");
                text[0] = upper(text[0]);
            }
            if (m.ctrl) {
                // Ctrl maps '@' through '_' to 0 through 31: for "a", 'A' (65) minus '@' (64)
                // gives 1. Reading text[0] before the size test is fine, as parse stores one whole
                // character and never an empty text.
                const char c = upper(text[0]);
                if (text.size() != 1 || c < '@' || c > '_') unsent("no control character");
                text[0] = static_cast<char>(c - '@');
            }
            return alt + text;
        }
        default:
            unsent("not a legacy key");
    }
}

std::string xterm_key(const Key& key, bool application) {
    const auto parameter = parameter_of(key.mods);
    switch (key.kind) {
        case Kind::function:
            if (key.number <= 4) {
                // Plain F1 is ESC O P, but the SS3 form has no room for a parameter, so a modifier
                // switches to CSI with the number 1: Shift+F1 is ESC [1;2P.
                const char final = "PQRS"[key.number - 1];
                return parameter ? csi(1, parameter, final) : std::string(kSs3) + final;
            }
            return csi(kFunctionCodes[key.number - 1], parameter, '~');
        case Kind::cursor:
            if (parameter) return csi(1, parameter, key.letter);
            return std::string(application ? kSs3 : kCsi) + key.letter;
        case Kind::tilde:
            return csi(key.number, parameter, '~');
        default:
            return legacy_key(key, "\x1b[Z");
    }
}

// Plain Home and End are ESC [1~ and ESC [4~ whatever `application` says. With a modifier they
// take xterm's form, so Ctrl+Home is ESC [1;5H.
std::string screen_key(const Key& key, bool application) {
    if (key.kind == Kind::cursor && !key.mods.any() && (key.letter == 'H' || key.letter == 'F'))
        return csi(key.letter == 'H' ? 1 : 4, std::nullopt, '~');
    return xterm_key(key, application);
}

std::string linux_key(const Key& key, bool application) {
    const Modifiers& m = key.mods;
    switch (key.kind) {
        case Kind::function:
            if (!m.any())
                return key.number <= 5 ? std::string(kCsi) + '[' + "ABCDE"[key.number - 1]
                                       : csi(kFunctionCodes[key.number - 1], std::nullopt, '~');
            // The table has eight entries, so the number test also guards the index. Shift+F1 is
            // ESC [25~, and Shift+F9 is refused.
            if (m.only_shift() && key.number <= 8)
                return csi(kConsoleShiftedCodes[key.number - 1], std::nullopt, '~');
            unsent("the console's keymap has no string for it, or it switches consoles");
        case Kind::cursor:
            if (m.any()) unsent("the console sends no modifiers on cursor keys");
            if (key.letter == 'H' || key.letter == 'F')
                return csi(key.letter == 'H' ? 1 : 4, std::nullopt, '~');
            return std::string(application ? kSs3 : kCsi) + key.letter;
        case Kind::tilde:
            if (m.any()) unsent("the console sends no modifiers on editing keys");
            return csi(key.number, std::nullopt, '~');
        default:
            // Shift+Tab is ESC and a tab here, the same bytes that Alt+Tab gives.
            return legacy_key(key, "\x1b\t");
    }
}

// Shift and Ctrl show in the final byte or the introducer, not in a parameter. The key is taken by
// value because the steps below rewrite it.
std::string rxvt_key(Key key, bool application) {
    // Characters and Esc are left out because legacy_key adds their prefix itself. Clearing alt
    // ends the recursion after one step: Alt+Up becomes ESC, then ESC [A for plain Up.
    if (key.mods.alt && key.kind != Kind::character && key.kind != Kind::esc) {
        // urxvt puts Esc in front of the key's own form.
        key.mods.alt = false;
        return std::string(kEsc) + rxvt_key(key, application);
    }
    const Modifiers& m = key.mods;
    if (m.shift && m.ctrl && key.kind != Kind::character)
        unsent("urxvt sends Ctrl+Shift forms apart");
    // As tilde keys 7 and 8, Home and End no longer depend on `application`, and Shift+Home gets
    // the $ ending, ESC [7$.
    if (key.kind == Kind::cursor && (key.letter == 'H' || key.letter == 'F')) {
        key.kind = Kind::tilde;
        key.number = key.letter == 'H' ? 7 : 8;
    }
    switch (key.kind) {
        case Kind::function: {
            const int code = kFunctionCodes[key.number - 1];
            // Shift+F1 is ESC [23~, the same bytes as plain F11, while Shift+F11 is ESC [23$.
            if (m.only_shift())
                return key.number <= 10 ? csi(kRxvtShiftedCodes[key.number - 1], std::nullopt, '~')
                                        : csi(code, std::nullopt, '$');
            return csi(code, std::nullopt, m.ctrl ? '^' : '~');
        }
        case Kind::cursor:
            // A lower-case final letter marks the modified forms: Shift+Up is ESC [a and Ctrl+Up
            // is ESC O a.
            if (m.shift) return std::string(kCsi) + lower(key.letter);
            if (m.ctrl) return std::string(kSs3) + lower(key.letter);
            return std::string(application ? kSs3 : kCsi) + key.letter;
        case Kind::tilde:
            return csi(key.number, std::nullopt, m.shift ? '$' : m.ctrl ? '^' : '~');
        default:
            return legacy_key(key, "\x1b[Z");
    }
}

std::string kitty_key(const Key& key, bool application) {
    const auto parameter = parameter_of(key.mods);
    // The CSI u form names the key by its code, so Ctrl+Enter is ESC [13;5u.
    const auto text_key = [&](int code) { return csi(code, parameter, 'u'); };
    switch (key.kind) {
        case Kind::function:
            // F3 has no CSI R form: that is a cursor position report.
            if (key.number <= 4 && key.number != 3) {
                const char final = "PQRS"[key.number - 1];
                return parameter ? csi(1, parameter, final) : std::string(kCsi) + final;
            }
            return csi(kFunctionCodes[key.number - 1], parameter, '~');
        case Kind::cursor:
            if (parameter) return csi(1, parameter, key.letter);
            return std::string(application ? kSs3 : kCsi) + key.letter;
        case Kind::tilde:
            return csi(key.number, parameter, '~');
        case Kind::esc:
            // Esc is coded even without modifiers, as ESC [27u, so it cannot be taken for the
            // start of another sequence.
            return text_key(27);
        case Kind::enter:
            return parameter ? text_key(13) : "\r";
        case Kind::tab:
            return parameter ? text_key(9) : "\t";
        case Kind::backspace:
            return parameter ? text_key(127) : "\x7f";
        case Kind::space:
            return parameter ? text_key(32) : " ";
        case Kind::character:
            // Shift alone still sends text, so Shift+a is "A". The back-tab string is empty
            // because a character key never reaches the Tab case.
            if (!key.mods.ctrl && !key.mods.alt) return legacy_key(key, "");
            if (key.text.size() != 1) unsent("kitty codes are given for ASCII keys only");
            // The code is that of the lower-case letter, so Ctrl+a and Ctrl+A are both ESC [97;5u.
            return text_key(static_cast<unsigned char>(lower(key.text[0])));
    }
    unsent("unknown key");
}

}  // namespace

std::string_view family_name(KeyFamily family) {
    switch (family) {
        case KeyFamily::xterm:
            return "xterm";
        case KeyFamily::linux_console:
            return "linux";
        case KeyFamily::rxvt:
            return "rxvt";
        case KeyFamily::screen:
            return "screen";
        case KeyFamily::kitty:
            return "kitty";
    }
    // Reached only by a value outside the enumeration, which key_bytes then reports under this
    // name.
    return "?";
}

std::string_view usual_term(KeyFamily family) {
    switch (family) {
        case KeyFamily::xterm:
            return "xterm-256color";
        case KeyFamily::linux_console:
            return "linux";
        case KeyFamily::rxvt:
            return "rxvt-unicode-256color";
        case KeyFamily::screen:
            return "screen-256color";
        case KeyFamily::kitty:
            return "xterm-256color";  // kitty's own entry is not in ncurses
    }
    return "xterm";
}

std::string key_bytes(std::string_view name, KeyFamily family, bool application_cursor_keys) {
    try {
        const Key key = parse(name);
        switch (family) {
            case KeyFamily::xterm:
                return xterm_key(key, application_cursor_keys);
            case KeyFamily::linux_console:
                return linux_key(key, application_cursor_keys);
            case KeyFamily::rxvt:
                return rxvt_key(key, application_cursor_keys);
            case KeyFamily::screen:
                return screen_key(key, application_cursor_keys);
            case KeyFamily::kitty:
                return kitty_key(key, application_cursor_keys);
        }
        unsent("unknown family");
    } catch (const Unsent& e) {
        // The name as given, before parse strips its modifiers, goes into the message: "F13 on
        // xterm: no such function key".
        throw std::invalid_argument(std::string(name) + " on " + std::string(family_name(family)) +
                                    ": " + e.what());
    }
}

}  // namespace ferrule::test
