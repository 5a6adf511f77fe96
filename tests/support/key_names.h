#pragma once
// Keys by name, as the bytes a terminal of each family sends for them.
//
// A name is a base key with optional modifiers in front: "F1", "Shift+F5", "Ctrl+Up",
// "Alt+x", "Ctrl+Alt+Del". Base keys: F1-F12, Up, Down, Left, Right, Home, End, Ins, Del,
// PgUp, PgDn, Enter, Tab, Backspace, Esc, Space, or one character (UTF-8), whose Shift form
// is given for letters only (type "!" rather than "Shift+1").

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ferrule::test {

enum class KeyFamily {
    xterm,          // also VTE terminals, alacritty, st; xterm with metaSendsEscape
    linux_console,  // with the kbd keymaps distributions load (terminfo "linux" follows them)
    rxvt,           // rxvt-unicode
    screen,         // GNU screen and tmux, which send xterm's forms except for Home/End
    kitty,          // kitty's "disambiguate" keyboard mode (CSI u), once a program asks for it
};

std::string_view family_name(KeyFamily family);

// A TERM value that names the family's terminal in terminfo.
std::string_view usual_term(KeyFamily family);

// The bytes `family` sends for key `name`. `application_cursor_keys`: the program has set
// DECCKM (keypad transmit mode), so unmodified cursor keys send their SS3 forms.
// Throws std::invalid_argument for a name it cannot read and for a key the family does not
// send (Alt+F1 on the Linux console switches consoles; urxvt has no Ctrl+Shift+F1).
std::string key_bytes(std::string_view name, KeyFamily family,
                      bool application_cursor_keys = false);

// Typed characters that code page 437 lacks, in UTF-8, and Alt+X as xterm's 8-bit meta sends
// it (inside tmux or GNU screen the request for Esc-prefixed Alt never reaches xterm).
inline const std::pair<const char*, std::string> kUntranslatableCharacters[] = {
    {"euro sign", "\xe2\x82\xac"},
    {"o with stroke (Alt+X as 8-bit meta)", "\xc3\xb8"},
    {"a CJK letter", "\xe4\xb8\xad"},
    {"an emoji", "\xf0\x9f\x98\x80"},
};

}  // namespace ferrule::test
