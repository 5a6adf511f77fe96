#pragma once
// The help viewer's screen as its description gives it, built cell by cell in the test, and
// a comparison with what the terminal shows.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/terminal_screen.h"

namespace ferrule::helpview::test {

struct ExpectedCell {
    char32_t glyph = U' ';
    int foreground = 7;  // DOS colours
    int background = 0;
};

class ExpectedScreen {
  public:
    ExpectedCell& at(int row, int column) { return cells_[(row - 1) * 80 + column - 1]; }
    const ExpectedCell& at(int row, int column) const {
        return cells_[(row - 1) * 80 + column - 1];
    }

    void fill(int top, int bottom, int left, int right, char32_t glyph, int foreground,
              int background);
    void write(int row, int column, std::u32string_view text, int foreground, int background);

  private:
    std::array<ExpectedCell, 25 * 80> cells_{};
};

// A text line of a page and its colour.
struct PageLine {
    std::u32string text;
    int foreground = 15;
};

struct Page {
    std::string key;  // as the harness names it
    std::u32string title;
    std::vector<PageLine> body;  // from page row 3; an empty text is an empty row
};

// The pages in key order F1 to F9, then the Applets page.
const std::vector<Page>& help_pages();
const Page& applets_page();

// The screen right after start-up: frame, key bar, title bar and the F1 page.
ExpectedScreen start_up_screen();

// `screen` with the page area replaced by `page`.
ExpectedScreen with_page(ExpectedScreen screen, const Page& page);

// How the terminal renders an attribute: its colours on a colour terminal; on a monochrome
// one, no colours but bold and reverse.
enum class Rendering { colour, monochrome };

// The cells of rows `first` to `last` that differ, one line each (at most a screenful), or "".
std::string differences(const ferrule::test::TerminalScreen& shown, const ExpectedScreen& expected,
                        Rendering rendering, int first = 1, int last = 25);

}  // namespace ferrule::helpview::test
