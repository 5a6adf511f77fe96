/*
 * Turns host file names into the code page 437 or printable forms, and code page 437 names back
 * into host spelling. The display and printable conversions decode character by character through
 * one helper, so an invalid byte costs one "?" and decoding resumes at the next byte. Nothing is
 * kept between calls; the append functions add to the end of the caller's string.
 */
#include "platform/dos/host_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/control_free_text.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace ferrule::dos {

namespace {

// The character at `pos` (advancing past it), or nullopt for a byte that begins no valid
// character (advancing one).
std::optional<char32_t> next_character(std::string_view text, std::size_t& pos) {
    const Utf8Character c = decode_utf8(text.substr(pos));
    if (c.status != Utf8Character::Status::complete) {
        ++pos;
        return std::nullopt;
    }
    pos += c.length;
    return c.code_point;
}

char display_byte(std::optional<char32_t> character) {
    if (!character) return '?';
    if (*character < 0x80) return static_cast<char>(*character);
    // é (U+00E9) gives 0x82; a negative result means the code page has no such character.
    const int byte = cp437_from_unicode(*character);
    return byte < 0 ? '?' : static_cast<char>(byte);
}

}  // namespace

bool is_ascii(std::string_view host_name) {
    for (char c : host_name)
        if (static_cast<std::uint8_t>(c) >= 0x80) return false;
    return true;
}

void append_display_name(std::string& out, std::string_view host_name) {
    if (is_ascii(host_name)) {
        out += host_name;
        return;
    }
    std::size_t pos = 0;
    while (pos < host_name.size()) out += display_byte(next_character(host_name, pos));
}

std::string display_name(std::string_view host_name) {
    std::string out;
    append_display_name(out, host_name);
    return out;
}

void append_printable_name(std::string& out, std::string_view host_name, bool utf8) {
    std::size_t pos = 0;
    while (pos < host_name.size()) {
        // Printable ASCII, nearly every name, goes over in runs: a deep path is long.
        const std::size_t start = pos;
        while (pos < host_name.size() && host_name[pos] >= 0x20 && host_name[pos] < 0x7F) ++pos;
        out.append(host_name.substr(start, pos - start));
        // The run may have reached the end, where no character is left to decode.
        if (pos == host_name.size()) break;
        // Remembers where the character began, so that all its bytes can be copied after `pos` has
        // moved past it.
        const std::size_t other = pos;
        const std::optional<char32_t> character = next_character(host_name, pos);
        // C0, DEL and C1 controls would steer a terminal that shows the text.
        const bool control =
            character && (*character < 0x20 || (*character >= 0x7F && *character < 0xA0));
        if (!character || control || (!utf8 && *character >= 0x80))
            out += '?';
        else
            out += host_name.substr(other, pos - other);
    }
}

void append_whole_name(std::string& out, std::string_view host_name, char separator) {
    // Text already in `out` keeps its slashes. A "/" byte never occurs inside a multi-byte UTF-8
    // character, so replacing byte by byte cannot damage one.
    const std::size_t start = out.size();
    append_without_controls(out, host_name);
    if (separator != '/')
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '/', separator);
}

std::string host_spelling(std::string_view name) {
    std::string out;
    // Byte 0x82 becomes é, the two bytes C3 A9, so the result can be longer than `name`.
    for (char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80)
            out += c;
        else
            append_utf8(out, cp437_glyph(byte));
    }
    return out;
}

}  // namespace ferrule::dos
