#pragma once
// Code page 437, the PC's character set: the glyph each byte shows on the screen and the
// byte that stands for a typed Unicode character.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrule {

// The Unicode character drawn for each byte, control range included (1 is a smiling face,
// 7 a bullet); byte 0 draws a blank like the VGA font.
extern const std::array<char32_t, 256> kCp437Glyphs;

inline char32_t cp437_glyph(std::uint8_t byte) {
    return kCp437Glyphs[byte];
}

// The byte whose glyph is `code_point`, or -1 when code page 437 has no such glyph.
// Printable ASCII maps to itself; U+0000 has no byte (0 shows a blank, but the blank is 32).
int cp437_from_unicode(char32_t code_point);

// Appends code page 437 text as text that is safe to print: each byte as its glyph in UTF-8
// when `utf8`, else ASCII with "?" for the rest; control codes and DEL as "?".
void append_printable_text(std::string& out, std::string_view cp437_text, bool utf8);

}  // namespace ferrule
