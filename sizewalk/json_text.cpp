#include "sizewalk/json_text.h"

#include <cstdint>

namespace ferrule::sizewalk {

void append_json_string(std::string& out, std::string_view bytes) {
    constexpr std::string_view kHex = "0123456789abcdef";
    out += '"';
    for (const char c : bytes) {
        // Unsigned, because where char is signed a byte such as 0xC3 is negative and would pass
        // the test for being below 0x20.
        const auto byte = static_cast<std::uint8_t>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace ferrule::sizewalk
