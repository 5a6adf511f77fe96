#pragma once
// The grammar of terminal input: where the unit at the front of the undecided bytes ends
// (one byte, one UTF-8 character, one escape sequence) and which key it is, if any.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/keys/bios_keys.h"

namespace ferrule::keys {

// The longest escape sequence kept whole; the rest of a longer one is thrown away as it
// comes in (see Tail).
inline constexpr std::size_t kMaxSequenceBytes = 64;

// What is left of a sequence that grew past kMaxSequenceBytes: the bytes still to throw away.
enum class SequenceTail : std::uint8_t {
    none,
    control,  // parameter bytes up to a CSI's final byte
    string,   // an OSC/DCS/APC/PM/SOS body up to BEL or ESC backslash
};

struct InputUnit {
    enum class Kind : std::uint8_t { key, skip, wait };
    Kind kind = Kind::wait;  // wait: nothing can be decided until more bytes or time come
    std::size_t length = 0;  // bytes taken
    KeyEvent event{};        // Kind::key
    SequenceTail tail = SequenceTail::none;
    // A sequence cut short (by silence, or by a byte that cannot continue it): an Esc in
    // front of it stands alone.
    bool unfinished = false;
    bool terminal_string = false;  // an OSC/DCS/APC/PM/SOS string: a reply, never a key
};

using TerminfoKey = std::pair<std::string, BiosKey>;

struct ParserSettings {
    std::span<const TerminfoKey> terminfo_keys;  // sorted by sequence, ESC-led only
    std::uint8_t erase_byte = 127;
};

// The unit at the front of `bytes` (not empty). `settled`: no byte can join them any more
// (a silence of the Esc delay has passed or follows them), so an unfinished sequence is
// decided now instead of waiting. `tail`: a too-long sequence is still being thrown away.
InputUnit parse_unit(std::string_view bytes, bool settled, SequenceTail tail,
                     const ParserSettings& settings);

}  // namespace ferrule::keys
