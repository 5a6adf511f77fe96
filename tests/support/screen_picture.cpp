/*
 * Turns the bytes of a text screen into strings a test can compare, reading each cell as a glyph
 * byte followed by its attribute byte.
 */
#include "tests/support/screen_picture.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace ferrule::test {

std::string glyph_picture(const ScreenBytes& cells, int first, int last) {
    std::string out;
    for (int r = first; r <= last; ++r) {
        for (int c = 1; c <= kScreenColumns; ++c)
            append_utf8(out, cp437_glyph(cells[cell_offset(r, c)]));
        out += '\n';
    }
    return out;
}

std::string attribute_picture(const ScreenBytes& cells, int first, int last) {
    std::string out;
    // Two digits and the terminating NUL.
    char hex[3];
    for (int r = first; r <= last; ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) {
            std::snprintf(hex, sizeof hex, "%02X", cells[cell_offset(r, c) + 1]);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

// The end of the row cuts the text short: from column 78 a length of 10 gives 3 bytes, for columns
// 78 to 80.
std::string row_text(const ScreenBytes& cells, int row, int column, int length) {
    std::string out;
    for (int c = column; c < column + length && c <= kScreenColumns; ++c)
        out += static_cast<char>(cells[cell_offset(row, c)]);
    return out;
}

}  // namespace ferrule::test
