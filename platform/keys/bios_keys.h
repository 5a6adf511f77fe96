#pragma once
// Keys as the decoder sees them (a named key or a code page 437 character, with modifiers) and
// the BIOS code each one becomes.

#include <cstdint>

#include "platform/backend.h"

namespace ferrule::keys {

// The keys that have BIOS codes of their own, in the order of the code table.
enum class NamedKey : std::uint8_t {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    tab,
    enter,
    backspace,
    escape,
};

// Modifier bits, numbered as xterm's modifier parameter minus one.
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;
inline constexpr std::uint8_t kAllModifiers = kShift | kAlt | kCtrl;

struct KeyEvent {
    enum class Kind : std::uint8_t { character, named, fixed };
    Kind kind = Kind::character;
    std::uint8_t code = 0;  // the CP437 byte, or the NamedKey
    std::uint8_t modifiers = 0;
    // The sequence fixed its modifiers itself (xterm's `;m`, kitty's CSI u, an ESC prefix), so
    // an Esc in front of it cannot be its Alt.
    bool explicit_modifiers = false;
    BiosKey fixed{};  // Kind::fixed: the code as given, modifiers do not apply
};

constexpr KeyEvent character_event(std::uint8_t c, std::uint8_t modifiers = 0) {
    return {KeyEvent::Kind::character, c, modifiers, false, {}};
}

constexpr KeyEvent named_event(NamedKey key, std::uint8_t modifiers = 0) {
    return {KeyEvent::Kind::named, static_cast<std::uint8_t>(key), modifiers, false, {}};
}

// The BIOS code of `event`. Where several modifiers are held, Alt counts before Ctrl and
// Ctrl before Shift, as the PC keyboard handler ranks them. Never Ctrl+Break's {0, 0}:
// that one is the backend's to give.
BiosKey bios_key(const KeyEvent& event);

// The event whose BIOS code is `key` (for sequences that come with a ready BIOS code), so
// that an Esc in front of it can still make it an Alt key.
KeyEvent event_from_bios(BiosKey key);

// The scan code of the US-layout key that types ASCII `c`, or 0.
std::uint8_t us_scan_code(std::uint8_t c);

}  // namespace ferrule::keys
