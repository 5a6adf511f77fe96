#pragma once
// What the built-in escape sequences of the common terminal families mean, as tables. The
// grammar (where a sequence ends, its parameters) is the sequence parser's; these only name
// the key behind a final byte or a number.

#include <cstdint>
#include <optional>

#include "platform/keys/bios_keys.h"

namespace ferrule::keys {

// CSI n ~ (xterm, VTE, screen, tmux, rxvt, the Linux console, kitty); the modifiers are
// those the number itself implies (rxvt's F13 and up are Shift+F3 and up).
std::optional<KeyEvent> tilde_key(long number);

// CSI X and CSI 1;m X: cursor keys, Home/End, F1-F4, CSI Z, rxvt's shifted arrows.
std::optional<KeyEvent> csi_final_key(char final_byte);

// SS3 X: cursor keys in application mode, F1-F4, rxvt's Ctrl+arrows, the keypad in
// application mode.
std::optional<KeyEvent> ss3_final_key(char final_byte);

// A key given as a Unicode code point (kitty's CSI u, xterm's modifyOtherKeys): Esc, Enter,
// Tab, Backspace, kitty's keypad keys, or a typed character (see typed_event). nullopt for
// kitty's other function keys (private-use code points) and what is no character at all.
std::optional<KeyEvent> code_point_key(long code_point);

// The code page 437 byte a typed Unicode character stands for, or nullopt when it has none
// or when it is the glyph of a control byte (a typed arrow glyph must not become Esc).
std::optional<std::uint8_t> typed_character(char32_t code_point);

// The key a typed character is. One that code page 437 cannot give is still a key, so that
// a wait for any key ends on it: the stand-in "?" with scan code 0, whatever the modifiers
// (xterm's 8-bit meta turns Alt+x into such a character).
KeyEvent typed_event(char32_t code_point);
KeyEvent stand_in_event();

}  // namespace ferrule::keys
