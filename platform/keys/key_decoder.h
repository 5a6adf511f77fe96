#pragma once
// Turns the bytes a terminal sends into BIOS keys. Pure: bytes and the time they came in go
// in, keys come out; nothing here reads the terminal or a clock.
//
// Esc. A terminal sends the Esc key as the byte that also starts every escape sequence and
// every ESC-prefixed Alt key, so a lone ESC is an Esc key only once `esc_delay_ms` of silence
// has followed it. Bytes that come within the delay of each other belong together: ESC then
// a key is Alt+key (ESC a is Alt+A, ESC ESC is Alt+Esc); ESC then a whole sequence is that
// key. Where the key after an ESC spells out its own modifiers (CSI 1;3D), the ESC is an Esc
// key of its own, as tmux decides it; so it is in front of a terminal's reply (OSC, DCS...)
// or of a sequence cut short, so that no Esc is lost. A complete sequence that means no key
// is swallowed whole, never read as Esc plus its bytes. A sequence cut short by the delay is
// dropped, except ESC [ and ESC O alone, which are Alt+[ and Alt+O as typed (likewise ESC ]
// and the other string introducers); a control byte or non-ASCII byte inside a sequence ends
// it and is then read as itself. Sequences longer than kMaxSequenceBytes are thrown away up
// to their end. Ctrl+C and Ctrl+Z are plain keys 3 and 26 here: the backend acts on them.
//
// Terminal limits (no parser can tell these apart; the built-in reading is the first named):
// - urxvt, PuTTY and the Linux console's built-in keymap send Shift+F1/F2 as F11/F12, and
//   Shift+F3-F10 as CSI 25~-34~ (read as Shift+F3-F10); the Linux console's kbd keymaps use
//   CSI 25~-29~ for Shift+F1-F4 instead, and a terminfo entry that says so wins.
// - urxvt sends Ctrl+F11 and Ctrl+Shift+F1 both as CSI 23^ (read as Ctrl+F11).
// - A cursor position report CSI 1;m R looks like Ctrl/Shift/Alt+F3; the Linux console's
//   Pause key (CSI P) looks like F1. Nothing here asks for cursor reports.
// - Ctrl+H is Backspace or Ctrl+Backspace, Ctrl+I is Tab, Ctrl+M is Enter and Ctrl+[ is Esc:
//   a terminal sends the same bytes.
// - ESC Tab is Shift+Tab (the Linux console's), not Alt+Tab.
// - Typed text is UTF-8. A character code page 437 lacks, one that is the glyph of a control
//   byte (an arrow, a note), and bytes that are no UTF-8 each read as "?" with scan code 0:
//   every character typed is a key, none is lost.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/keys/sequence_parser.h"

namespace ferrule::keys {

class KeyDecoder {
  public:
    // `esc_delay_ms`: how long a lone Esc waits for the rest of a sequence.
    // `terminfo_keys`: sequences the terminal's terminfo entry names, with the key each is;
    // they are accepted besides the built-in forms of the common terminal families.
    // Only sequences starting with ESC are taken; single bytes keep their own meaning.
    explicit KeyDecoder(int esc_delay_ms,
                        std::vector<std::pair<std::string, BiosKey>> terminfo_keys = {});

    // Bytes read from the terminal at `now_ms` (any monotonic millisecond clock).
    void feed(std::string_view bytes, std::int64_t now_ms);

    // The next key that can be decided at `now_ms`, in the order typed.
    std::optional<BiosKey> next(std::int64_t now_ms);

    // Milliseconds from `now_ms` until an undecided sequence decides by time alone, or -1
    // when nothing is waiting on time. 0 when next() has a key now.
    int wait_ms(std::int64_t now_ms) const;

    // The byte termios calls VERASE: it is Backspace (8); the other one of 8 and 127 is
    // Ctrl+Backspace. Other values are ignored (a terminal's Backspace is one of the two).
    void set_erase_byte(std::uint8_t erase);

  private:
    InputUnit decide(std::size_t at, SequenceTail tail, std::int64_t now_ms) const;
    void drop_taken_bytes();

    int esc_delay_ms_;
    std::vector<TerminfoKey> terminfo_keys_;  // sorted by sequence
    std::uint8_t erase_byte_ = 127;
    std::string pending_;  // bytes fed, undecided from head_ on
    std::size_t head_ = 0;
    // Offsets in pending_ where bytes came after a silence of the Esc delay: no sequence
    // reaches across one.
    std::vector<std::size_t> silences_;
    std::int64_t last_bytes_ms_ = 0;
    bool any_bytes_ = false;
    SequenceTail tail_ = SequenceTail::none;
};

}  // namespace ferrule::keys
