/*
 * Keeps a model of the terminal (cells, cursor position, style, character set) and appends only
 * the bytes that take it from there to the next frame. Painting walks the cells in order, moves to
 * each one that differs, then sets style, character set and glyph, and each step skips output the
 * model shows to be redundant. The model is right only if the appended bytes reach the terminal in
 * order; after other output, invalidate() must come before the next paint.
 */
#include "platform/terminal/screen_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/cp437.h"
#include "platform/terminal/glyph_output.h"
#include "platform/utf8.h"

namespace ferrule::terminal {

std::string size_notice(int rows, int columns, int width) {
    const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
    // Ordered longest first, since the first that fits is taken. For 40 columns and 20 rows the
    // lengths are 58, 39 and 23, so a width of 40 picks the second.
    const std::string texts[] = {
        "Please make the terminal at least 80 x 25 (it is " + size + ").",
        "Needs at least 80 x 25 (it is " + size + ").",
        "80 x 25 needed, " + size,
    };
    // At least 1, so a zero or negative width cannot turn into a huge unsigned number.
    const auto room = static_cast<std::size_t>(std::max(width, 1));
    for (const std::string& text : texts)
        if (text.size() <= room) return text;
    return texts[2].substr(0, room);
}

// Works out the bytes for all 256 characters once, so painting is a table lookup. In UTF-8 no
// glyph is marked as line drawing, so the character set is never switched.
ScreenWriter::ScreenWriter(const TerminalCaps& caps, bool utf8) : caps_(caps) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        Glyph& glyph = glyphs_[b];
        if (utf8) {
            std::string text;
            append_utf8(text, cp437_glyph(b));
            std::copy(text.begin(), text.end(), glyph.bytes.begin());
            glyph.size = text.size();
            continue;
        }
        const char letter = line_drawing_stand_in(b);
        const char drawn = letter ? caps.line_drawing[static_cast<unsigned char>(letter)] : 0;
        glyph.bytes[0] = drawn ? drawn : ascii_stand_in(b);
        glyph.size = 1;
        glyph.line_drawing = drawn != 0;
    }
}

void ScreenWriter::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    invalidate();
}

// Sends nothing. Line drawing can be assumed off because paint() ends by turning it off.
void ScreenWriter::invalidate() {
    shown_valid_ = false;
    style_known_ = false;
    line_drawing_ = false;
    cursor_row_ = cursor_column_ = -1;
    cursor_ = CursorState::unknown;
}

void ScreenWriter::paint(const Frame& frame, std::string& out) {
    // Hidden first, so that the cursor does not travel visibly over the cells being painted.
    if (!frame.cursor_visible) set_cursor(CursorState::hidden, out);
    // The same attribute byte can look different once bright backgrounds change, so comparing
    // bytes is not enough; all cells are rewritten, but without a clear.
    const bool everything = !shown_valid_ || frame.bright_backgrounds != shown_bright_;
    if (!shown_valid_) start_over(out);
    for (int row = 0; row < kScreenRows; ++row) {
        const auto row_start = static_cast<std::size_t>(cell_offset(row + 1, 1));
        // Two bytes a cell, character and attribute: an unchanged row is passed over with one
        // comparison.
        if (!everything &&
            std::memcmp(&frame.cells[row_start], &shown_[row_start], kScreenColumns * 2) == 0)
            continue;
        for (int column = 0; column < kScreenColumns; ++column) {
            const auto at = static_cast<std::size_t>(cell_offset(row + 1, column + 1));
            const bool same =
                frame.cells[at] == shown_[at] && frame.cells[at + 1] == shown_[at + 1];
            if ((same && !everything) || skipped(row, column)) continue;
            go_to(row, column, frame, out);
            put_cell(frame.cells[at], frame.cells[at + 1], frame.bright_backgrounds, out);
        }
    }
    shown_ = frame.cells;
    shown_valid_ = true;
    shown_bright_ = frame.bright_backgrounds;
    if (frame.cursor_visible) {
        // The frame counts from 1, the writer from 0: column 81 is clamped to 80 and becomes 79.
        // The move precedes showing the cursor, so it appears in its final place.
        go_to(std::clamp(frame.cursor_row, 1, kScreenRows) - 1,
              std::clamp(frame.cursor_column, 1, kScreenColumns) - 1, frame, out);
        set_cursor(CursorState::shown, out);
    }
    // Comes last because go_to() above may still rewrite cells in the line-drawing set.
    set_line_drawing(false, out);
}

void ScreenWriter::paint_notice(std::string& out) {
    start_over(out);
    // One line that fits: the last column is left free where writing it would scroll.
    const int width = columns_ - (caps_.margin_scrolls && rows_ == 1 ? 1 : 0);
    out += caps_.move(0, 0);
    out += size_notice(rows_, columns_, width);
    // The notice has replaced the cells recorded in shown_, so they must not be compared with the
    // next frame.
    shown_valid_ = false;
    cursor_row_ = cursor_column_ = -1;
}

void ScreenWriter::start_over(std::string& out) {
    set_line_drawing(false, out);
    out += caps_.reset_attributes;
    out += caps_.clear_all;
    style_ = CellStyle{};
    style_known_ = true;
    // Clearing also homes the cursor. With no clear sequence the position stays unknown, which
    // forces an explicit move before the first cell.
    const bool homed = !caps_.clear_all.empty();
    cursor_row_ = cursor_column_ = homed ? 0 : -1;
}

// With auto margins but no newline glitch, the bottom right cell of an 80 x 25 terminal
// cannot be written without scrolling the whole screen up.
bool ScreenWriter::skipped(int row, int column) const {
    return caps_.margin_scrolls && rows_ == kScreenRows && columns_ == kScreenColumns &&
           row == kScreenRows - 1 && column == kScreenColumns - 1;
}

void ScreenWriter::go_to(int row, int column, const Frame& frame, std::string& out) {
    if (cursor_row_ == row && cursor_column_ == column) return;
    if (cursor_row_ == row && cursor_column_ >= 0 && cursor_column_ < column &&
        rewrite_gap(row, cursor_column_, column, frame, out))
        return;
    out += caps_.move(row, column);
    cursor_row_ = row;
    cursor_column_ = column;
}

// Over a short gap of cells the terminal already shows, writing them again is cheaper than
// moving the cursor, as long as it needs no change of colours or character set.
bool ScreenWriter::rewrite_gap(int row, int from, int to, const Frame& frame, std::string& out) {
    // Counts bytes, not cells: against a 7-byte move, three ASCII cells (3 bytes) are rewritten,
    // but three box-drawing characters in UTF-8 (9 bytes) are not.
    std::size_t cost = 0;
    const std::size_t budget = caps_.move(row, to).size();
    for (int column = from; column < to; ++column) {
        const auto at = static_cast<std::size_t>(cell_offset(row + 1, column + 1));
        const Glyph& glyph = glyphs_[frame.cells[at]];
        cost += glyph.size;
        if (cost > budget || glyph.line_drawing != line_drawing_ || !style_known_ ||
            style_for(frame.cells[at + 1], caps_.depth, frame.bright_backgrounds) != style_)
            return false;
    }
    // A second pass, so that a gap refused halfway has left nothing in `out`.
    for (int column = from; column < to; ++column) {
        const auto at = static_cast<std::size_t>(cell_offset(row + 1, column + 1));
        const Glyph& glyph = glyphs_[frame.cells[at]];
        out.append(glyph.bytes.data(), glyph.size);
    }
    cursor_column_ = to;
    return true;
}

void ScreenWriter::put_cell(std::uint8_t character, std::uint8_t attribute, bool bright_backgrounds,
                            std::string& out) {
    // Style goes before character set, because a style change switches line drawing off.
    set_style(style_for(attribute, caps_.depth, bright_backgrounds), out);
    const Glyph& glyph = glyphs_[character];
    set_line_drawing(glyph.line_drawing, out);
    out.append(glyph.bytes.data(), glyph.size);
    // After the last column the terminal either wraps or waits to; its cursor is not known.
    if (++cursor_column_ >= kScreenColumns) cursor_row_ = cursor_column_ = -1;
}

void ScreenWriter::set_style(const CellStyle& wanted, std::string& out) {
    if (style_known_ && wanted == style_) return;
    // Attribute changes may end line-drawing mode as a side effect; end it first.
    set_line_drawing(false, out);
    // An attribute is taken away only by resetting all of them. The reset loses the colours too,
    // so style_ is emptied and the comparisons below send again what is still wanted.
    const bool dropped = !style_known_ || (style_.bold && !wanted.bold) ||
                         (style_.blink && !wanted.blink) || (style_.reverse && !wanted.reverse);
    if (dropped) {
        out += caps_.reset_attributes;
        style_ = CellStyle{};
    }
    if (wanted.bold && !style_.bold) out += caps_.bold;
    if (wanted.blink && !style_.blink) out += caps_.blink;
    if (wanted.reverse && !style_.reverse) out += caps_.reverse;
    // A negative colour has no table entry, so the sign is tested before the cast to an index.
    if (wanted.foreground >= 0 && wanted.foreground != style_.foreground)
        out += caps_.foreground[static_cast<std::size_t>(wanted.foreground)];
    if (wanted.background >= 0 && wanted.background != style_.background)
        out += caps_.background[static_cast<std::size_t>(wanted.background)];
    style_ = wanted;
    style_known_ = true;
}

void ScreenWriter::set_line_drawing(bool on, std::string& out) {
    if (on == line_drawing_) return;
    out += on ? caps_.enter_line_drawing : caps_.leave_line_drawing;
    line_drawing_ = on;
}

void ScreenWriter::set_cursor(CursorState wanted, std::string& out) {
    // The unknown state never equals a wanted one, so the first request after invalidate() is
    // always sent.
    if (cursor_ == wanted) return;
    out += wanted == CursorState::shown ? caps_.show_cursor : caps_.hide_cursor;
    cursor_ = wanted;
}

}  // namespace ferrule::terminal
