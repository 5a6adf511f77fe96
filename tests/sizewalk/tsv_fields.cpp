/*
 * Writes host paths as fields that hold no raw TAB or newline and reads them back, so output can
 * be split into lines and fields first and each path unescaped after.
 */
#include "tests/sizewalk/tsv_fields.h"

#include <cstdio>

namespace ferrule::sizewalk::test {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string tsv_escaped(std::string_view host_path) {
    std::string out;
    for (const char c : host_path) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass the test for below
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> tsv_unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // A backslash in last place has nothing to escape, so the whole field is refused.
        if (++i == field.size()) return std::nullopt;
        if (field[i] == 't') {
            out += '\t';
        } else if (field[i] == 'n') {
            out += '\n';
        } else if (field[i] == '\\') {
            out += '\\';
        } else if (field[i] == 'x' && i + 2 < field.size() && hex_value(field[i + 1]) >= 0 &&
                   hex_value(field[i + 2]) >= 0) {
            // Both digits are present and valid here: "\x09" gives 0 * 16 + 9, a TAB.
            out += static_cast<char>(hex_value(field[i + 1]) * 16 + hex_value(field[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // With no separator left, end is npos and substr cuts the oversized count to the rest:
        // "a\n" gives "a" and "", empty text one empty piece.
        pieces.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

}  // namespace ferrule::sizewalk::test
