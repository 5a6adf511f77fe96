#pragma once
// Turns the bytes a terminal sends into BIOS keys. Pure: bytes and the time they came in go
// in, keys come out; nothing here reads the terminal or a clock.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend.h"

namespace ferrule {

class KeyDecoder {
public:
    // `esc_delay_ms`: how long a lone Esc waits for the rest of a sequence.
    // `terminfo_keys`: sequences the terminal's terminfo entry names, with the key each is;
    // they are accepted besides the built-in forms of the common terminal families.
    explicit KeyDecoder(int esc_delay_ms,
                        std::vector<std::pair<std::string, BiosKey>> terminfo_keys = {});

    // Bytes read from the terminal at `now_ms` (any monotonic millisecond clock).
    void feed(std::string_view bytes, std::int64_t now_ms);

    // The next key that can be decided at `now_ms`, in the order typed.
    std::optional<BiosKey> next(std::int64_t now_ms);

    // Milliseconds from `now_ms` until an undecided sequence decides by time alone, or -1
    // when nothing is waiting on time.
    int wait_ms(std::int64_t now_ms) const;

    // The byte termios calls VERASE: it is Backspace (8); the other one of 8 and 127 is
    // Ctrl+Backspace.
    void set_erase_byte(std::uint8_t erase);

private:
    // Implementation state is the decoder's own.
    struct State;
};

}  // namespace ferrule
