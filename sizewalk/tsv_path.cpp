/*
 * Escapes a path in one forward pass, copying unescaped stretches in bulk and breaking them at the
 * bytes the predicate picks out, backslash among them so that the result can be undone.
 */
#include "sizewalk/tsv_path.h"

#include <cstddef>
#include <cstdint>

namespace ferrule::sizewalk {

namespace {

bool needs_escape(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F || byte == '\\';
}

}  // namespace

void append_tsv_path(std::string& out, std::string_view host_path) {
    constexpr std::string_view kHexDigits = "0123456789abcdef";
    std::size_t kept_from = 0;  // runs of bytes that stay as they are go in whole: paths are long
    for (std::size_t i = 0; i < host_path.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(host_path[i]);
        if (!needs_escape(byte)) continue;
        out.append(host_path, kept_from, i - kept_from);
        kept_from = i + 1;
        out += '\\';
        if (byte == '\t') {
            out += 't';
        } else if (byte == '\n') {
            out += 'n';
        } else if (byte == '\\') {
            out += '\\';
        } else {
            out += 'x';
            // The high half goes first: byte 0x1B gives "1" and then "b". The byte is unsigned, so
            // both indexes stay within 0 to 15.
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        }
    }
    out.append(host_path, kept_from, host_path.size() - kept_from);
}

}  // namespace ferrule::sizewalk
