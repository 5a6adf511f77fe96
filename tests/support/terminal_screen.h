#pragma once
// The screen a terminal shows for a program's output: a libvterm terminal that the output is
// fed into, read back cell by cell. Rows and columns count from 1, as on the PC screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace ferrule::test {

// A cell's colour as the terminal holds it: an index of its palette (0-15 in ANSI order,
// up to 255), or one of these.
inline constexpr int kDefaultColour = -1;  // SGR 39/49: the terminal's own colour
inline constexpr int kDirectColour = -2;   // 24-bit RGB

struct ScreenCell {
    char32_t glyph = U' ';  // a blank for a cell never written
    int foreground = kDefaultColour;
    int background = kDefaultColour;
    // The colours as 0xRRGGBB where they are kDirectColour, else 0.
    std::uint32_t foreground_rgb = 0;
    std::uint32_t background_rgb = 0;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;

    // The DOS colour numbers the cell shows, in whichever palette it was painted: palette
    // colours 0-15 (red and blue swapped back), the fixed colour of a 256-colour terminal
    // nearest to a VGA colour, or a VGA colour exactly; -1 for any other colour.
    int dos_foreground() const;
    int dos_background() const;
    // The code page 437 byte whose glyph this is, or -1.
    int cp437() const;
};

// The DOS colour number of ANSI palette index `ansi` (0-15), or -1 for any other value.
int dos_colour(int ansi);

// The VGA's DOS colour `dos` as 0xRRGGBB, and its nearest among the fixed colours 16-255 of
// xterm's 256 (by squared distance in red, green and blue): the test's own reckoning.
std::uint32_t vga_rgb(int dos);
int nearest_fixed_index(std::uint32_t rgb);

class TerminalScreen {
  public:
    // `answer` receives the terminal's replies to the program's queries (device attributes,
    // cursor position reports); they belong on the program's input. Without
    // `alternate_screen` the terminal ignores the switch to it, as GNU screen does with
    // altscreen off: everything stays on the one screen.
    TerminalScreen(int rows, int columns, std::function<void(std::string_view)> answer,
                   bool alternate_screen = true);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    void feed(std::string_view output);
    void resize(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    ScreenCell cell(int row, int column) const;
    // A whole row, one glyph per column: as UTF-8, and as code page 437 bytes ('?' where a
    // glyph has no byte).
    std::string row_text(int row) const;
    std::string row_cp437(int row) const;
    // Rows `first` to `last` (0: the last row) as lines of row_text.
    std::string glyph_picture(int first = 1, int last = 0) const;
    // Two characters per cell, background then foreground as DOS colour hex digits ('.' for
    // the terminal's default colour, '?' for any other non-DOS colour), cells separated by
    // nothing, one line per row; then each cell's style in a second block of lines as one
    // hex digit: 1 bold, 2 blink, 4 reverse, 8 underline.
    std::string attribute_picture(int first = 1, int last = 0) const;
    // "" when every cell is a blank in the terminal's own colours and attributes, as a screen
    // clear leaves it; else where the first other cell is ("row 3, column 4").
    std::string first_painted_cell() const;

    int cursor_row() const { return cursor_row_; }
    int cursor_column() const { return cursor_column_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool alternate_screen() const { return alternate_screen_; }
    // BEL characters the terminal met outside escape sequences.
    int bells() const { return bells_; }

    // Whether the cursor keys send their application (SS3) forms (DECCKM, set by keypad
    // transmit mode).
    bool application_cursor_keys() const;
    // Whether the pen is the terminal's default: default colours, no bold, blink, reverse or
    // underline (what a program leaves after resetting its colours).
    bool pen_is_default() const;

  private:
    struct VTermFree {
        void operator()(VTerm* vt) const;
    };
    struct Callbacks;  // libvterm's, in the implementation
    friend struct Callbacks;

    std::unique_ptr<VTerm, VTermFree> vt_;
    VTermScreen* screen_ = nullptr;  // owned by vt_
    std::function<void(std::string_view)> answer_;
    int rows_, columns_;
    int cursor_row_ = 1, cursor_column_ = 1;
    bool cursor_visible_ = true;
    bool alternate_screen_ = false;
    int bells_ = 0;
    mutable std::string* capture_ = nullptr;  // diverts the terminal's output while probing
};

}  // namespace ferrule::test
