/*
 * Filters text in one pass, with `kept_from` marking the start of the bytes not yet copied;
 * without_controls does the same into a new string.
 */
#include "platform/control_free_text.h"

#include <cstdint>

namespace ferrule {

void append_without_controls(std::string& out, std::string_view text) {
    std::size_t kept_from = 0;  // runs of bytes that stay as they are go in whole
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<std::uint8_t>(text[i + 1]) : 0u;
        // C2 80 to C2 9F is one control in two bytes and gives one "?", so i then skips the second
        // byte. A C2 that ends the text sees 0 as next and stays.
        const bool c1_control = byte == 0xC2 && next >= 0x80 && next < 0xA0;
        if (!c1_control && byte >= 0x20 && byte != 0x7F) continue;
        out.append(text, kept_from, i - kept_from);
        out += '?';
        if (c1_control) ++i;
        kept_from = i + 1;
    }
    out.append(text, kept_from, text.size() - kept_from);
}

std::string without_controls(std::string_view text) {
    std::string out;
    append_without_controls(out, text);
    return out;
}

}  // namespace ferrule
