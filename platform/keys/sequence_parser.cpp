#include "platform/keys/sequence_parser.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/keys/key_sequences.h"
#include "platform/utf8.h"

namespace ferrule::keys {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr long kMaxParameter = 1'000'000;
constexpr long kReleaseEvent = 3;  // kitty's event type for a key let go

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

bool is_final_byte(std::uint8_t c) {
    return c >= 0x40 && c <= 0x7E;
}
bool is_parameter_or_intermediate(std::uint8_t c) {
    return c >= 0x20 && c <= 0x3F;
}
bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

InputUnit key_unit(std::size_t length, KeyEvent event) {
    InputUnit unit;
    unit.kind = InputUnit::Kind::key;
    unit.length = length;
    unit.event = event;
    return unit;
}

InputUnit skip_unit(std::size_t length, SequenceTail tail = SequenceTail::none) {
    InputUnit unit;
    unit.kind = InputUnit::Kind::skip;
    unit.length = length;
    unit.tail = tail;
    return unit;
}

InputUnit string_unit(std::size_t length, SequenceTail tail = SequenceTail::none) {
    InputUnit unit = skip_unit(length, tail);
    unit.terminal_string = true;
    return unit;
}

InputUnit wait_unit() {
    return InputUnit{};
}

// An escape sequence whose first `length` bytes can no longer grow into a whole one. ESC
// alone is Esc and ESC with its introducer alone is that Alt key (ESC [ is Alt+[, as typed);
// anything longer is a broken sequence and gives nothing.
InputUnit unfinished_unit(std::string_view bytes, std::size_t length) {
    InputUnit unit = length == 1   ? key_unit(1, named_event(NamedKey::escape))
                     : length == 2 ? key_unit(2, character_event(byte_at(bytes, 1), kAlt))
                                   : skip_unit(length);
    unit.unfinished = true;
    return unit;
}

// Decimal parameters separated by ';', each with optional ':' sub-parameters, of which the
// first is kept (kitty puts the event type there).
struct Parameters {
    std::array<long, 4> values{};
    std::array<long, 4> first_sub{};
    std::size_t count = 0;
};

std::optional<Parameters> read_parameters(std::string_view text) {
    Parameters p;
    if (text.empty()) return p;
    p.count = 1;
    std::size_t sub = 0;
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (is_digit(c)) {
            if (sub > 1) continue;
            long& value = sub == 0 ? p.values[p.count - 1] : p.first_sub[p.count - 1];
            value = std::min(value * 10 + (c - '0'), kMaxParameter);
        } else if (c == ';') {
            if (p.count == p.values.size()) return std::nullopt;
            ++p.count;
            sub = 0;
        } else if (c == ':') {
            ++sub;
        } else {
            return std::nullopt;  // private markers and intermediates: not a key
        }
    }
    return p;
}

// xterm's modifier parameter is 1 + Shift 1 + Alt 2 + Ctrl 4. kitty adds Super 8, Hyper 16
// and Meta 32, which no BIOS key has (the key is unknown), and Caps Lock 64 and Num Lock 128,
// which do not change it.
constexpr long kForeignModifiers = 8 | 16 | 32;

std::optional<KeyEvent> with_modifiers(std::optional<KeyEvent> key, long parameter) {
    if (!key || parameter < 2) return key;
    const long bits = parameter - 1;
    if (bits & kForeignModifiers) return std::nullopt;
    const auto modifiers = static_cast<std::uint8_t>(bits & kAllModifiers);
    key->modifiers |= modifiers;
    key->explicit_modifiers = modifiers != 0;
    return key;
}

// rxvt's final bytes for Shift, Ctrl and Ctrl+Shift in place of '~'.
std::optional<std::uint8_t> tilde_suffix_modifiers(char final_byte) {
    struct Suffix {
        char final_byte;
        std::uint8_t modifiers;
    };
    static constexpr std::array kSuffixes = {Suffix{'~', 0}, Suffix{'$', kShift},
                                             Suffix{'^', kCtrl}, Suffix{'@', kCtrl | kShift}};
    for (const Suffix& s : kSuffixes)
        if (s.final_byte == final_byte) return s.modifiers;
    return std::nullopt;
}

std::optional<KeyEvent> csi_key(std::string_view text, char final_byte) {
    const auto p = read_parameters(text);
    if (!p || p->first_sub[1] == kReleaseEvent) return std::nullopt;
    if (final_byte == 'u') {  // kitty, fixterms, xterm's formatOtherKeys
        if (p->count > 3) return std::nullopt;
        return with_modifiers(code_point_key(p->values[0]), p->values[1]);
    }
    if (auto suffix = tilde_suffix_modifiers(final_byte)) {
        if (final_byte == '~' && p->count == 3 && p->values[0] == 27)  // modifyOtherKeys
            return with_modifiers(code_point_key(p->values[2]), p->values[1]);
        if (p->count > 2) return std::nullopt;
        auto key = tilde_key(p->values[0]);
        if (key) key->modifiers |= *suffix;
        return with_modifiers(key, p->values[1]);
    }
    // CSI X or CSI 1;m X; a first parameter other than 1 is something else (a cursor report).
    if (p->count > 2 || p->values[0] > 1) return std::nullopt;
    return with_modifiers(csi_final_key(final_byte), p->values[1]);
}

std::optional<KeyEvent> ss3_key(std::string_view text, char final_byte) {
    const auto p = read_parameters(text);
    if (!p || p->count > 2) return std::nullopt;
    long modifier = 0;
    if (p->count == 1) {
        modifier = p->values[0];  // Konsole: SS3 2P
    } else if (p->count == 2) {
        if (p->values[0] > 1) return std::nullopt;
        modifier = p->values[1];  // older VTE: SS3 1;2P
    }
    return with_modifiers(ss3_final_key(final_byte), modifier);
}

KeyEvent byte_event(std::uint8_t b, std::uint8_t erase_byte) {
    if (b == erase_byte) return named_event(NamedKey::backspace);
    if (b == 0x08 || b == 0x7F) return named_event(NamedKey::backspace, kCtrl);
    if (b == '\t') return named_event(NamedKey::tab);
    if (b == '\r') return named_event(NamedKey::enter);
    if (b == '\n') return named_event(NamedKey::enter, kCtrl);
    if (b == kEsc) return named_event(NamedKey::escape);
    if (b >= 0x01 && b <= 0x1A)
        return character_event(static_cast<std::uint8_t>('a' + b - 1), kCtrl);
    if (b >= 0x1C && b <= 0x1F) return character_event(static_cast<std::uint8_t>(b + 0x40), kCtrl);
    return character_event(b);
}

class Parser {
  public:
    Parser(const ParserSettings& settings, bool settled) : settings_(settings), settled_(settled) {}

    InputUnit unit(std::string_view bytes, SequenceTail tail) const {
        if (tail == SequenceTail::control) return control_tail(bytes);
        if (tail == SequenceTail::string) return string_tail(bytes);
        if (byte_at(bytes, 0) == kEsc) return escape(bytes);
        return plain(bytes);
    }

  private:
    InputUnit plain(std::string_view bytes) const {
        const std::uint8_t b = byte_at(bytes, 0);
        if (b < 0x80) return key_unit(1, byte_event(b, settings_.erase_byte));
        const Utf8Character c = decode_utf8(bytes);
        if (c.status == Utf8Character::Status::partial && !settled_) return wait_unit();
        // Bytes that are no UTF-8 still came from a key (8-bit meta in another locale): they
        // read as the stand-in character, and an Esc in front of them stands alone.
        if (c.status != Utf8Character::Status::complete) {
            InputUnit broken = key_unit(c.length, stand_in_event());
            broken.unfinished = true;
            return broken;
        }
        return key_unit(c.length, typed_event(c.code_point));
    }

    InputUnit escape(std::string_view bytes) const {
        if (bytes.size() == 1)
            return settled_ ? key_unit(1, named_event(NamedKey::escape)) : wait_unit();
        InputUnit unit;
        switch (byte_at(bytes, 1)) {
            case '[':
                unit = control_sequence(bytes);
                break;
            case 'O':
                unit = ss3(bytes);
                break;
            case ']':
            case 'P':
            case '_':
            case '^':
            case 'X':
                unit = string(bytes);
                break;
            case kEsc:
                unit = escape_pair(bytes);
                break;
            default:
                unit = prefixed(plain(bytes.substr(1)));
                break;
        }
        return with_terminfo(bytes, unit);
    }

    // The terminal's own terminfo entry wins over the built-in meaning of a whole sequence.
    InputUnit with_terminfo(std::string_view bytes, const InputUnit& unit) const {
        if (unit.kind == InputUnit::Kind::wait || unit.unfinished ||
            unit.tail != SequenceTail::none)
            return unit;
        const std::string_view sequence = bytes.substr(0, unit.length);
        const auto& keys = settings_.terminfo_keys;
        auto it = std::lower_bound(
            keys.begin(), keys.end(), sequence,
            [](const TerminfoKey& k, std::string_view s) { return std::string_view(k.first) < s; });
        if (it == keys.end() || it->first != sequence) return unit;
        return key_unit(unit.length, event_from_bios(it->second));
    }

    // ESC ESC: Alt+Esc, or an Esc typed before an escape sequence, or ESC as Alt in front of
    // a sequence (rxvt's Alt+F1 is ESC CSI 11~).
    InputUnit escape_pair(std::string_view bytes) const {
        if (bytes.size() == 2)
            return settled_ ? key_unit(2, named_event(NamedKey::escape, kAlt)) : wait_unit();
        if (byte_at(bytes, 2) == kEsc) return key_unit(1, named_event(NamedKey::escape));
        return prefixed(escape(bytes.substr(1)));
    }

    // ESC followed by `inner`. As tmux decides it: when the key after the ESC carries its own
    // modifiers, the ESC is an Esc key of its own; so it is in front of a terminal's reply or
    // of a sequence cut short, so that an Esc is never lost. Otherwise ESC makes it Alt.
    InputUnit prefixed(const InputUnit& inner) const {
        if (inner.kind == InputUnit::Kind::wait) return inner;
        const bool own_key = inner.unfinished || inner.terminal_string ||
                             inner.tail != SequenceTail::none ||
                             (inner.kind == InputUnit::Kind::key && inner.event.explicit_modifiers);
        if (own_key) return key_unit(1, named_event(NamedKey::escape));
        if (inner.kind == InputUnit::Kind::skip) return skip_unit(1 + inner.length);
        KeyEvent event = inner.event;
        // The Linux console sends Shift+Tab as ESC Tab; Alt+Tab never reaches a terminal.
        const bool plain_tab = event.kind == KeyEvent::Kind::named &&
                               event.code == static_cast<std::uint8_t>(NamedKey::tab) &&
                               event.modifiers == 0;
        event.modifiers |= plain_tab ? kShift : kAlt;
        event.explicit_modifiers = true;  // a second ESC in front is an Esc of its own
        return key_unit(1 + inner.length, event);
    }

    InputUnit control_sequence(std::string_view bytes) const {
        bool digits_only = true;
        for (std::size_t i = 2; i < bytes.size(); ++i) {
            const std::uint8_t c = byte_at(bytes, i);
            if (i == 2 && c == '[') return linux_function_key(bytes);
            // rxvt ends Shift+key with '$', an intermediate byte anywhere else.
            if (is_final_byte(c) || (c == '$' && digits_only)) {
                auto key = csi_key(bytes.substr(2, i - 2), static_cast<char>(c));
                return key ? key_unit(i + 1, *key) : skip_unit(i + 1);
            }
            if (!is_parameter_or_intermediate(c)) return unfinished_unit(bytes, i);
            if (!is_digit(c)) digits_only = false;
            if (i + 1 >= kMaxSequenceBytes) return skip_unit(i + 1, SequenceTail::control);
        }
        return settled_ ? unfinished_unit(bytes, bytes.size()) : wait_unit();
    }

    // The Linux console's F1-F5: ESC [ [ A-E. '[' would end a generic CSI.
    InputUnit linux_function_key(std::string_view bytes) const {
        if (bytes.size() == 3) return settled_ ? unfinished_unit(bytes, 3) : wait_unit();
        const std::uint8_t c = byte_at(bytes, 3);
        if (c >= 'A' && c <= 'E')
            return key_unit(
                4, named_event(static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + (c - 'A'))));
        if (is_final_byte(c)) return skip_unit(4);
        return unfinished_unit(bytes, 3);
    }

    InputUnit ss3(std::string_view bytes) const {
        for (std::size_t i = 2; i < bytes.size(); ++i) {
            const std::uint8_t c = byte_at(bytes, i);
            if (is_final_byte(c)) {
                auto key = ss3_key(bytes.substr(2, i - 2), static_cast<char>(c));
                return key ? key_unit(i + 1, *key) : skip_unit(i + 1);
            }
            if (!is_digit(c) && c != ';') return unfinished_unit(bytes, i);
            if (i + 1 >= kMaxSequenceBytes) return skip_unit(i + 1, SequenceTail::control);
        }
        return settled_ ? unfinished_unit(bytes, bytes.size()) : wait_unit();
    }

    // OSC, DCS, APC, PM, SOS: a body up to BEL or ST (ESC \).
    InputUnit string(std::string_view bytes) const {
        for (std::size_t i = 2; i < bytes.size(); ++i) {
            const std::uint8_t c = byte_at(bytes, i);
            if (c == kBel) return string_unit(i + 1);
            if (c == kEsc) {
                if (i + 1 == bytes.size()) break;  // the backslash of ST may still come
                if (bytes[i + 1] == '\\') return string_unit(i + 2);
                return unfinished_unit(bytes, i);
            }
            if (i + 1 >= kMaxSequenceBytes) return string_unit(i + 1, SequenceTail::string);
        }
        return settled_ ? unfinished_unit(bytes, bytes.size()) : wait_unit();
    }

    static InputUnit control_tail(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size() && is_parameter_or_intermediate(byte_at(bytes, i))) ++i;
        if (i == bytes.size()) return skip_unit(i, SequenceTail::control);
        if (is_final_byte(byte_at(bytes, i))) return skip_unit(i + 1);
        return skip_unit(i);  // a byte that cannot be in it is read again as itself
    }

    InputUnit string_tail(std::string_view bytes) const {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::uint8_t c = byte_at(bytes, i);
            if (c == kBel) return skip_unit(i + 1);
            if (c != kEsc) continue;
            if (i + 1 < bytes.size()) return skip_unit(bytes[i + 1] == '\\' ? i + 2 : i);
            if (i > 0) return skip_unit(i, SequenceTail::string);
            return settled_ ? skip_unit(1) : wait_unit();
        }
        return skip_unit(bytes.size(), SequenceTail::string);
    }

    const ParserSettings& settings_;
    bool settled_;
};

}  // namespace

InputUnit parse_unit(std::string_view bytes, bool settled, SequenceTail tail,
                     const ParserSettings& settings) {
    return Parser(settings, settled).unit(bytes, tail);
}

}  // namespace ferrule::keys
