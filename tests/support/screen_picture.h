#pragma once
// The screen read back as two pictures: its glyphs as UTF-8 text and its attributes as hex
// digits, one line per row, so a failing comparison shows both what and how.

#include <string>

#include "platform/screen_memory.h"

namespace ferrule::test {

// Rows `first` to `last` of the glyph picture, each row a line of 80 glyphs.
std::string glyph_picture(const ScreenBytes& cells, int first = 1, int last = kScreenRows);

// Rows `first` to `last` of the attribute picture: two hex digits per cell.
std::string attribute_picture(const ScreenBytes& cells, int first = 1, int last = kScreenRows);

// The characters of `row` from `column` on, `length` of them, as code page 437 bytes.
std::string row_text(const ScreenBytes& cells, int row, int column = 1,
                     int length = kScreenColumns);

}  // namespace ferrule::test
