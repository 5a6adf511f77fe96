#pragma once
// UTF-8, the host's character encoding: one character read from the front of some bytes, and
// one written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrule {

struct Utf8Character {
    // `partial`: the bytes end inside a character that may still be completed.
    enum class Status : std::uint8_t { complete, partial, invalid };
    Status status = Status::invalid;
    std::size_t length = 1;  // bytes it takes; for an invalid one, the bytes that belong to
                             // no character (at least 1)
    char32_t code_point = 0;
};

// The character at the front of `bytes` (not empty). Overlong forms, surrogates and code
// points past U+10FFFF are invalid.
Utf8Character decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of `code_point` to `out`.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace ferrule
