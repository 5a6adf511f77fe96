#pragma once
// Turns frames of the 80 x 25 screen into the bytes that bring a terminal up to date. It
// remembers what the terminal shows and sends only the cells that changed, then places the
// cursor. Pure: the bytes are appended to a string; writing them is the caller's job.

#include <array>
#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/terminal/colour_map.h"
#include "platform/terminal/terminal_caps.h"

namespace ferrule::terminal {

class ScreenWriter {
  public:
    // `caps` must outlive the writer. `utf8`: the locale's character set is UTF-8, so glyphs
    // go out as Unicode; otherwise as ASCII and line-drawing stand-ins.
    ScreenWriter(const TerminalCaps& caps, bool utf8);

    // The terminal's size. The next paint repaints everything.
    void resize(int rows, int columns);
    // Forgets what the terminal shows: the next paint clears it and repaints everything.
    void invalidate();

    // Appends what changes the terminal from what it shows to `frame`.
    void paint(const Frame& frame, std::string& out);

    // Appends a clear screen and a one-line request for a terminal of at least 80 x 25, for
    // when the terminal is smaller. The next paint repaints everything.
    void paint_notice(std::string& out);

  private:
    struct Glyph {
        std::array<char, 4> bytes{};
        std::size_t size = 0;
        bool line_drawing = false;
    };
    enum class CursorState { unknown, shown, hidden };

    void start_over(std::string& out);
    bool skipped(int row, int column) const;
    void go_to(int row, int column, const Frame& frame, std::string& out);
    bool rewrite_gap(int row, int from, int to, const Frame& frame, std::string& out);
    void put_cell(std::uint8_t character, std::uint8_t attribute, bool bright_backgrounds,
                  std::string& out);
    void set_style(const CellStyle& wanted, std::string& out);
    void set_line_drawing(bool on, std::string& out);
    void set_cursor(CursorState wanted, std::string& out);

    const TerminalCaps& caps_;
    std::array<Glyph, 256> glyphs_{};
    int rows_ = kScreenRows;
    int columns_ = kScreenColumns;
    bool shown_valid_ = false;
    ScreenBytes shown_{};
    bool shown_bright_ = false;
    bool style_known_ = false;
    CellStyle style_{};
    bool line_drawing_ = false;
    int cursor_row_ = -1;  // 0-based; -1 when unknown
    int cursor_column_ = -1;
    CursorState cursor_ = CursorState::unknown;
};

// The request shown on a terminal smaller than 80 x 25, naming the size it has: the
// longest wording that fits in `width` characters, cut to fit when none does.
std::string size_notice(int rows, int columns, int width);

}  // namespace ferrule::terminal
