/*
 * Turns UTF-8 bytes into a code point and back, one character at a time. The decoder takes the
 * number of continuation bytes and the top bits from the lead byte, then adds six bits per further
 * byte; the encoder picks the length from the size of the code point.
 */
#include "platform/utf8.h"

namespace ferrule {

Utf8Character decode_utf8(std::string_view bytes) {
    using Status = Utf8Character::Status;
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (lead < 0x80) return {Status::complete, 1, lead};
    std::size_t continuation = 0;
    char32_t code_point = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range excludes overlong forms,
                                           // surrogates and code points past U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
        code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        code_point = lead & 0x0Fu;
        // E0 80 would start a value below 0x800, which fits in two bytes; ED A0 would start
        // U+D800, a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        code_point = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {Status::invalid, 1, 0};
    }
    for (std::size_t i = 1; i <= continuation; ++i) {
        // E2 82 alone ends here as partial with length 2, while E2 41 is invalid with length 1, so
        // that 41 can be decoded as a character of its own.
        if (i == bytes.size()) return {Status::partial, i, 0};
        const auto c = static_cast<std::uint8_t>(bytes[i]);
        if (c < low || c > high) return {Status::invalid, i, 0};
        // Only the second byte has a narrowed range; the later ones may be anything from 80 to BF.
        low = 0x80;
        high = 0xBF;
        // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
        code_point = (code_point << 6) | (c & 0x3Fu);
    }
    return {Status::complete, continuation + 1, code_point};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace ferrule
