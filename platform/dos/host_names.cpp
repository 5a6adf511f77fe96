#include "platform/dos/host_names.h"

#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace ferrule {

namespace {

struct Utf8Lead {
    std::uint8_t low, high;  // range of the lead byte
    int continuations;
    char32_t payload_mask;
    char32_t smallest;  // shorter forms of smaller characters are invalid
};

constexpr Utf8Lead kLeads[] = {
    {0xC2, 0xDF, 1, 0x1F, 0x80},
    {0xE0, 0xEF, 2, 0x0F, 0x800},
    {0xF0, 0xF4, 3, 0x07, 0x10000},
};

// The character at `pos` (advancing past it), or nullopt for an invalid byte (advancing one).
std::optional<char32_t> next_character(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    for (const Utf8Lead& form : kLeads) {
        if (lead < form.low || lead > form.high) continue;
        if (pos + static_cast<std::size_t>(form.continuations) >= text.size()) break;
        char32_t code = lead & form.payload_mask;
        for (int i = 1; i <= form.continuations; ++i) {
            const auto next = static_cast<std::uint8_t>(text[pos + static_cast<std::size_t>(i)]);
            if ((next & 0xC0) != 0x80) {
                ++pos;
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        if (code < form.smallest || surrogate || code > 0x10FFFF) break;
        pos += static_cast<std::size_t>(form.continuations) + 1;
        return code;
    }
    ++pos;
    return std::nullopt;
}

char display_byte(std::optional<char32_t> character) {
    if (!character) return '?';
    if (*character < 0x80) return static_cast<char>(*character);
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
        const std::size_t start = pos;
        const std::optional<char32_t> character = next_character(host_name, pos);
        // C0, DEL and C1 controls would steer a terminal that shows the text.
        const bool control =
            character && (*character < 0x20 || (*character >= 0x7F && *character < 0xA0));
        if (!character || control || (!utf8 && *character >= 0x80))
            out += '?';
        else
            out += host_name.substr(start, pos - start);
    }
}

std::string host_spelling(std::string_view name) {
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80)
            out += c;
        else
            append_utf8(out, cp437_glyph(byte));
    }
    return out;
}

}  // namespace ferrule
