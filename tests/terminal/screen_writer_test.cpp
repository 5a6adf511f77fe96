/*
 * Checks that ScreenWriter turns 80 x 25 frames of DOS character and attribute bytes into the
 * right terminal output, and sends little more than what changed. A test typically loads a
 * terminal's capabilities with caps_of, fills a Screen, paints its frame into a string and
 * examines the string. The writer remembers what it has painted, so tests of small changes paint
 * once, clear the string, edit the Screen and paint again. For random edits, ModelTerminal carries
 * out the bytes and expect_shows compares its cells with the Screen.
 */
#include "platform/terminal/screen_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace ferrule::terminal {
namespace {

// Bytes as a person reads them in a failure message: ESC as \E, other controls as ^X.
std::string visible(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0x9F would be negative and pass for a control code
        // without this cast.
        const auto b = static_cast<unsigned char>(ch);
        char hex[8];
        if (b == 0x1B) {
            out += "\\E";
        } else if (b < 0x20 || b == 0x7F) {
            out += '^';
            // Flipping bit 6 gives the usual caret letter: 0x07 becomes G and 0x7F becomes a
            // question mark.
            out += static_cast<char>(b ^ 0x40);
        } else if (b >= 0x80) {
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

// Most cases here are about the terminal's own sixteen colours.
const ColourSettings kOwnColours{.palette = Palette::terminal};

// A missing terminfo entry is recorded as a failure of the running test, and the caller goes on
// with empty capabilities. ASSERT cannot be used here, because it returns without a value.
TerminalCaps caps_of(const char* name, const ColourSettings& settings = kOwnColours) {
    auto caps = load_terminal_caps(name, settings);
    if (!caps) {
        ADD_FAILURE() << "no terminfo entry for " << name;
        return {};
    }
    return *caps;
}

// Screen contents in the DOS layout, two bytes for each cell: the character at the even offset and
// its attribute right after it. Rows and columns count from 1. A new Screen is blank, in the
// default attribute, with a visible cursor at 1,1.
struct Screen {
    ScreenBytes cells{};
    int row = 1, column = 1;
    bool cursor_visible = true;
    bool bright_backgrounds = false;

    Screen() {
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = kBlank;
            cells[i + 1] = kDefaultAttribute;
        }
    }
    // The text is code page 437 bytes, one for each cell, and not UTF-8. Nothing is clipped here,
    // so the caller has to keep the text within the screen.
    void put(int r, int c, std::string_view text, std::uint8_t attribute = kDefaultAttribute) {
        for (char ch : text) {
            const auto at = static_cast<std::size_t>(cell_offset(r, c++));
            cells[at] = static_cast<std::uint8_t>(ch);
            cells[at + 1] = attribute;
        }
    }
    // The frame is built anew at each call, so a paint sees the edits made since the last one.
    Frame frame() const { return Frame{cells, row, column, cursor_visible, bright_backgrounds, 0}; }
};

// What a terminal would show as text: `bytes` without escape sequences and shift codes.
std::string text_of(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        // Shift out and shift in switch the line-drawing set on and off on some terminals. They
        // occupy no cell, but the letters drawn between them stay in the result, so a horizontal
        // line comes out as q.
        if (ch == 0x0E || ch == 0x0F) continue;
        if (ch != 0x1B) {
            text += ch;
            continue;
        }
        if (++i >= bytes.size()) break;
        if (bytes[i] == '[') {
            // Parameters run up to a final byte between 0x40 and 0x7E. The index stops on that
            // byte and the outer loop steps past it, so \E[93mX leaves just X.
            while (++i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) {
            }
        } else if (bytes[i] == '(' || bytes[i] == ')') {
            // A character set selection has one more byte, as in \E(B, which must not be taken for
            // text.
            ++i;
        }
    }
    return text;
}

// Decodes UTF-8 and puts U+FFFD where a character is malformed or cut off, so a fault shows up in
// a comparison and is not dropped. The loop relies on a decoded length of at least 1 even then.
std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    while (!text.empty()) {
        const Utf8Character c = decode_utf8(text);
        out.push_back(c.status == Utf8Character::Status::complete ? c.code_point : U'\uFFFD');
        text.remove_prefix(c.length);
    }
    return out;
}

// A model of an ANSI terminal of 25 x 80 in UTF-8: enough of cursor addressing, SGR and
// erasing to check that the writer's bytes leave the screen the frame describes.
class ModelTerminal {
  public:
    struct Cell {
        char32_t glyph = U' ';
        CellStyle style;
    };
    ModelTerminal() { erase(); }

    // Splits the bytes into runs of text and escape sequences and carries them out in order. An
    // ASSERT that fails in here or in put_text leaves just that function, so the caller has to
    // look for failures itself.
    void apply(std::string_view bytes) {
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != 0x1B) {
                text += bytes[i];
                continue;
            }
            // The text gathered so far is drawn before the sequence takes effect, since it belongs
            // to the old position and style.
            put_text(text);
            text.clear();
            ASSERT_LT(i + 1, bytes.size()) << "cut escape sequence";
            if (bytes[++i] == '(') {
                // The byte after the bracket names a character set. The model knows one set, so it
                // skips the byte; xterm's attribute reset, \E(B\E[m, contains such a selection.
                ++i;
                continue;
            }
            ASSERT_EQ(bytes[i], '[') << "unexpected escape in " << visible(bytes);
            std::size_t end = i + 1;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
            ASSERT_LT(end, bytes.size());
            // Passes on the parameters and the final byte apart: \E[10;20H becomes "10;20" and H.
            control(std::string(bytes.substr(i + 1, end - i - 1)), bytes[end]);
            i = end;
        }
        // The last run of text has no escape after it to cause it to be drawn.
        put_text(text);
    }
    // Takes a row and column from 1, as Screen does, while row_ and column_ count from 0.
    const Cell& at(int row, int column) const {
        return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
    }
    int row() const { return row_ + 1; }
    int column() const { return column_ + 1; }
    bool cursor_visible() const { return cursor_visible_; }

  private:
    void erase() {
        // Erased cells take the current style, as on terminals that erase with the background
        // colour. A clear sent while a colour is still on would therefore be noticed.
        for (Cell& cell : cells_) cell = Cell{U' ', style_};
    }
    void put_text(std::string_view text) {
        for (char32_t cp : code_points(text)) {
            ASSERT_GE(cp, U' ') << "control code written as text";
            // After column 80 is written, column_ stays at 80 and further text is dropped until a
            // cursor move.
            if (column_ >= kScreenColumns) continue;  // a real terminal would wrap or wait
            cells_[static_cast<std::size_t>(row_ * kScreenColumns + column_)] = Cell{cp, style_};
            ++column_;
        }
    }
    void control(const std::string& parameters, char final) {
        std::vector<int> numbers;
        // Of the private modes just the visible cursor is modelled: h shows it, any other final
        // byte hides it.
        if (!parameters.empty() && parameters[0] == '?') {
            if (parameters == "?25") cursor_visible_ = final == 'h';
            return;
        }
        int value = 0;
        // The added semicolon closes the last number, so 5;10 gives {5, 10}. Empty parameters give
        // {0}, which makes \E[m a reset and leaves numbers[0] valid below.
        for (char ch : parameters + ";") {
            if (ch == ';') {
                numbers.push_back(value);
                value = 0;
            } else {
                value = value * 10 + (ch - '0');
            }
        }
        if (final == 'H') {
            // Positions count from 1 on the wire, and a 0 or a missing number means 1.
            row_ = std::max(numbers[0], 1) - 1;
            column_ = numbers.size() > 1 ? std::max(numbers[1], 1) - 1 : 0;
        } else if (final == 'J') {
            // The parameter is not looked at: each J erases the whole screen and leaves the cursor
            // where it is.
            erase();
        } else if (final == 'm') {
            // Each number is taken by itself, so forms such as 38;5;n are not understood: the 5 in
            // them would turn on blinking. The model fits output in the sixteen colours alone.
            for (int n : numbers) sgr(n);
        }
    }
    // Colours are kept in SGR order from 0 to 15, the bright ones from 8: 93 gives 93 - 90 + 8 =
    // 11. Numbers not listed here change nothing.
    void sgr(int n) {
        if (n == 0) style_ = CellStyle{};
        if (n == 1) style_.bold = true;
        if (n == 5) style_.blink = true;
        if (n == 7) style_.reverse = true;
        if (n >= 30 && n <= 37) style_.foreground = n - 30;
        if (n >= 90 && n <= 97) style_.foreground = n - 90 + 8;
        if (n >= 40 && n <= 47) style_.background = n - 40;
        if (n >= 100 && n <= 107) style_.background = n - 100 + 8;
    }

    std::vector<Cell> cells_ = std::vector<Cell>(kScreenRows * kScreenColumns);
    // The pen: the style given to text and to erased cells from now on.
    CellStyle style_;
    int row_ = 0, column_ = 0;
    bool cursor_visible_ = true;
};

// Every cell of the model shows what `screen` holds, as a 16-colour terminal shows it.
void expect_shows(const ModelTerminal& model, const Screen& screen, const std::string& context) {
    // Counts the cells that differ, so that a badly wrong screen reports its first five and not up
    // to 2000.
    int wrong = 0;
    for (int r = 1; r <= kScreenRows; ++r)
        for (int c = 1; c <= kScreenColumns; ++c) {
            const auto at = static_cast<std::size_t>(cell_offset(r, c));
            const auto& cell = model.at(r, c);
            const char32_t glyph = cp437_glyph(screen.cells[at]);
            // The expected style is taken at sixteen colours, which is the depth the model can
            // record.
            const CellStyle style =
                style_for(screen.cells[at + 1], ColourDepth::sixteen, screen.bright_backgrounds);
            if ((cell.glyph != glyph || cell.style != style) && ++wrong <= 5)
                ADD_FAILURE() << context << ": cell " << r << "," << c << " shows U+" << std::hex
                              << std::uint32_t{cell.glyph} << " fg " << std::dec
                              << cell.style.foreground << " bg " << cell.style.background
                              << ", expected U+" << std::hex << std::uint32_t{glyph} << " fg "
                              << std::dec << style.foreground << " bg " << style.background;
        }
    // While the cursor is hidden its position does not matter, and the writer may leave it where
    // the last text ended.
    if (screen.cursor_visible) {
        EXPECT_EQ(model.row(), screen.row) << context << ": cursor row";
        EXPECT_EQ(model.column(), screen.column) << context << ": cursor column";
    }
    EXPECT_EQ(model.cursor_visible(), screen.cursor_visible) << context << ": cursor shown";
}

TEST(ScreenWriter, FirstPaintClearsAndPaintsEveryCell) {
    const TerminalCaps caps = caps_of("xterm-256color");
    ScreenWriter writer(caps, true);
    std::string out;
    writer.paint(Screen().frame(), out);
    // The reset has to come before the clear, because many terminals fill the cleared cells with
    // the current background.
    EXPECT_EQ(out.substr(0, caps.reset_attributes.size() + caps.clear_all.size()),
              caps.reset_attributes + caps.clear_all)
        << visible(out.substr(0, 40));
    // The blanks are sent as well, although the clear has emptied the screen: 25 x 80 = 2000
    // characters.
    EXPECT_EQ(text_of(out), std::string(2000, ' '));
}

TEST(ScreenWriter, UnchangedFrameSendsNothing) {
    for (const char* name : {"xterm-256color", "xterm", "linux", "vt100", "tmux-256color"})
        for (bool utf8 : {true, false})
            for (bool cursor_visible : {true, false}) {
                const TerminalCaps caps = caps_of(name);
                ScreenWriter writer(caps, utf8);
                Screen screen;
                // The text mixes bytes that are control codes in ASCII, line-drawing bytes and
                // letters, in an attribute with bit 7 set, so an error in remembering any of them
                // would send something again.
                screen.put(3, 5, "\x01\x07\xC4\xB3 text", 0x9E);
                screen.cursor_visible = cursor_visible;
                screen.row = 12;
                std::string out;
                writer.paint(screen.frame(), out);
                out.clear();
                // Nothing at all may go out here, not even a cursor move or another request to
                // hide the cursor.
                writer.paint(screen.frame(), out);
                EXPECT_EQ(visible(out), "")
                    << name << (utf8 ? " UTF-8" : " ASCII")
                    << (cursor_visible ? " cursor shown" : " cursor hidden");
            }
}

// One edit to a blank Screen that has already been painted, and the exact bytes that the next
// paint must send.
struct ChangeCase {
    const char* name;
    void (*change)(Screen&);
    std::string expected;
};

// The sequences follow from the state after the first paint: cursor at 1,1 and the default colours
// on. A change at 1,1 therefore needs no move before it, and one at 1,2 is reached by writing the
// blank at 1,1 again. A visible cursor has to return to its place, hence the closing \E[1;1H.
const ChangeCase kChangeCases[] = {
    {"one letter", [](Screen& s) { s.put(10, 20, "X"); }, "\x1b[10;20HX\x1b[1;1H"},
    {"one letter in new colours", [](Screen& s) { s.put(10, 20, "X", 0x1E); },
     "\x1b[10;20H\x1b[93m\x1b[44mX\x1b[1;1H"},
    {"two letters one cell apart",
     [](Screen& s) {
         // The unchanged blank between the two is sent again, since one byte is shorter than a
         // cursor move.
         s.put(5, 10, "A");
         s.put(5, 12, "C");
     },
     "\x1b[5;10HA C\x1b[1;1H"},
    {"two letters far apart",
     [](Screen& s) {
         // Here 29 unchanged cells lie between the letters, and the move \E[5;40H takes 7 bytes.
         s.put(5, 10, "A");
         s.put(5, 40, "C");
     },
     "\x1b[5;10HA\x1b[5;40HC\x1b[1;1H"},
    {"a bell byte shows a bullet", [](Screen& s) { s.put(3, 3, "\x07"); },
     "\x1b[3;3H\xE2\x80\xA2\x1b[1;1H"},
    {"an escape byte shows an arrow", [](Screen& s) { s.put(3, 3, "\x1b"); },
     "\x1b[3;3H\xE2\x86\x90\x1b[1;1H"},
    {"byte 0 shows a blank", [](Screen& s) { s.put(1, 1, std::string_view("\0", 1)); },
     " \x1b[1;1H"},
    {"line drawing", [](Screen& s) { s.put(2, 2, "\xC4\xC2"); },
     "\x1b[2;2H\xE2\x94\x80\xE2\x94\xAC\x1b[1;1H"},
    {"cursor moved",
     [](Screen& s) {
         // No cell differs, so the move alone goes out.
         s.row = 7;
         s.column = 3;
     },
     "\x1b[7;3H"},
    {"cursor hidden", [](Screen& s) { s.cursor_visible = false; }, "\x1b[?25l"},
    {"blinking", [](Screen& s) { s.put(1, 2, "B", 0x9F); }, " \x1b[5m\x1b[97m\x1b[44mB\x1b[1;1H"},
    {"colours back after blinking",
     [](Screen& s) {
         // Blinking ends with a full reset, which also drops the colours, so C needs 37 and 40
         // sent again although they are the default attribute's own.
         s.put(1, 2, "B", 0x9F);
         s.put(1, 3, "C");
     },
     " \x1b[5m\x1b[97m\x1b[44mB\x1b(B\x1b[m\x1b[37m\x1b[40mC\x1b[1;1H"},
};

TEST(ScreenWriter, SmallChangesSendOnlyThemselves) {
    const TerminalCaps caps = caps_of("xterm-256color");
    for (const ChangeCase& c : kChangeCases) {
        // A new writer for each case keeps what one case has painted out of the next.
        ScreenWriter writer(caps, true);
        Screen screen;
        std::string out;
        writer.paint(screen.frame(), out);
        c.change(screen);
        out.clear();
        writer.paint(screen.frame(), out);
        EXPECT_EQ(visible(out), visible(c.expected)) << c.name;
    }
}

// An attribute painted at 1,1 and what must precede the letter on a given terminal. The low four
// bits are the foreground and bits 4 to 6 the background; bit 7 means blinking, or a bright
// background when bright_backgrounds is set. So 0x9F is blinking white on blue, or steady white on
// bright blue.
struct StyleCase {
    const char* terminal;
    std::uint8_t attribute;
    bool bright_backgrounds;
    std::string expected;  // what goes out before the letter
    ColourSettings settings = kOwnColours;
};

const ColourSettings kChosenColours{};
const ColourSettings kDirectColours{.direct_colour = true, .palette = std::nullopt};
const ColourSettings kVgaColours{.palette = Palette::exact};
// Direct colour is asked for as well, to show that no_colour wins over it.
const ColourSettings kNoColours{.no_colour = true, .direct_colour = true, .palette = std::nullopt};

// Only what differs from light grey on black, already on, is expected. DOS 0x1E is yellow on blue,
// 93 and 44 with sixteen colours; with eight, the bright half of the foreground becomes bold,
// giving 1, 33 and 44. A bright background loses its brightness there, so 0x9F sends 44, and no 37
// because that colour is already on. Without colours, 0x70 becomes reverse, a bright foreground
// bold, and 0x17 sends nothing.
const StyleCase kStyleCases[] = {
    {"xterm-256color", 0x1E, false, "\x1b[93m\x1b[44m"},
    {"xterm-256color", 0x9F, false, "\x1b[5m\x1b[97m\x1b[44m"},
    {"xterm-256color", 0x9F, true, "\x1b[97m\x1b[104m"},
    {"xterm-256color", 0x70, false, "\x1b[30m\x1b[47m"},
    {"xterm-16color", 0x9F, true, "\x1b[97m\x1b[104m"},
    {"xterm-16color", 0x4C, false, "\x1b[91m\x1b[41m"},
    {"xterm", 0x1E, false, "\x1b[1m\x1b[33m\x1b[44m"},
    {"xterm", 0x9F, true, "\x1b[1m\x1b[44m"},
    {"xterm", 0xC7, true, "\x1b[41m"},
    {"linux", 0x1E, false, "\x1b[1m\x1b[33m\x1b[44m"},
    {"linux", 0x8F, false, "\x1b[1m\x1b[5m"},
    {"vt100", 0x70, false, "\x1b[7m"},
    {"vt100", 0x0F, false, "\x1b[1m"},
    {"vt100", 0x87, false, "\x1b[5m"},
    {"vt100", 0x1F, false, "\x1b[1m"},
    {"vt100", 0x17, false, ""},
    // The VGA's colours: nearest of the fixed 256 (yellow FFFF55 is 227, blue 0000AA 19,
    // brown AA5500 130 (on the black already there), dark grey 555555 and light grey AAAAAA the
    // greys 240 and 248), or exact.
    {"xterm-256color", 0x1E, false, "\x1b[38;5;227m\x1b[48;5;19m", kChosenColours},
    {"xterm-256color", 0x06, false, "\x1b[38;5;130m", kChosenColours},
    {"xterm-256color", 0x78, false, "\x1b[38;5;240m\x1b[48;5;248m", kChosenColours},
    {"xterm-256color", 0x1E, false, "\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m", kDirectColours},
    {"xterm-direct", 0x06, false, "\x1b[38;2;170;85;0m", kChosenColours},
    {"xterm", 0x9F, true, "\x1b[38;2;255;255;255m\x1b[48;2;85;85;255m", kVgaColours},
    {"xterm-256color",
     0x1E,
     false,
     "\x1b[93m\x1b[44m",
     {.direct_colour = true, .palette = Palette::terminal}},
    {"xterm-16color", 0x1E, false, "\x1b[93m\x1b[44m", kChosenColours},
    {"xterm-256color", 0x70, false, "\x1b[7m", kNoColours},
    {"xterm-256color", 0x1F, false, "\x1b[1m", kNoColours},
};

TEST(ScreenWriter, AttributesBecomeTheTerminalsColoursAndModes) {
    for (const StyleCase& c : kStyleCases) {
        const TerminalCaps caps = caps_of(c.terminal, c.settings);
        ScreenWriter writer(caps, true);
        Screen screen;
        screen.bright_backgrounds = c.bright_backgrounds;
        // With the cursor hidden no move follows the letter, so the expected bytes can end with
        // it.
        screen.cursor_visible = false;
        std::string out;
        writer.paint(screen.frame(), out);
        screen.put(1, 1, "A", c.attribute);
        out.clear();
        writer.paint(screen.frame(), out);
        // The first paint did not bring the hidden cursor back to 1,1, so a move comes first here,
        // unlike in kChangeCases. The arguments of move count from 0.
        EXPECT_EQ(visible(out), visible(caps.move(0, 0) + c.expected + "A"))
            << c.terminal << ", attribute 0x" << std::hex << int{c.attribute}
            << (c.bright_backgrounds ? " with bright backgrounds" : "");
    }
}

TEST(ScreenWriter, BoldEndsWithAResetAndTheColoursAgain) {
    const TerminalCaps caps = caps_of("xterm");
    ScreenWriter writer(caps, true);
    Screen screen;
    std::string out;
    writer.paint(screen.frame(), out);
    // On eight colours 0x0F is bold over the light grey that is already on. B must not be bold,
    // and the reset that ends bold also ends the colours, so 37 and 40 follow it. B is the next
    // cell and needs no move.
    screen.put(4, 1, "A", 0x0F);
    screen.put(4, 2, "B", 0x07);
    out.clear();
    writer.paint(screen.frame(), out);
    EXPECT_EQ(visible(out), visible("\x1b[4;1H\x1b[1mA\x1b(B\x1b[m\x1b[37m\x1b[40mB\x1b[1;1H"));
}

TEST(ScreenWriter, SwitchingBitSevenRepaintsTheScreen) {
    const TerminalCaps caps = caps_of("xterm-256color");
    ScreenWriter writer(caps, true);
    Screen screen;
    screen.put(2, 2, "B", 0x9F);
    std::string out;
    writer.paint(screen.frame(), out);
    // No cell byte changes, just the meaning of bit 7, so a comparison of bytes alone would miss
    // that B has to change from blinking on blue to steady on bright blue.
    screen.bright_backgrounds = true;
    out.clear();
    writer.paint(screen.frame(), out);
    EXPECT_NE(out.find("\x1b[104mB"), std::string::npos) << visible(out);
    EXPECT_EQ(out.find("\x1b[5m"), std::string::npos) << visible(out);
}

TEST(ScreenWriter, AllGlyphsGoOutAsTheirUnicodeCharacters) {
    const TerminalCaps caps = caps_of("xterm-256color");
    ScreenWriter writer(caps, true);
    Screen screen;
    // Cells take two bytes, so character b goes to offset 2b, the b-th cell in reading order, and
    // the attributes stay as they are.
    for (int byte = 0; byte < 256; ++byte)
        screen.cells[static_cast<std::size_t>(byte * 2)] = static_cast<std::uint8_t>(byte);
    std::string out;
    writer.paint(screen.frame(), out);
    const std::vector<char32_t> shown = code_points(text_of(out));
    // The count is in characters and not bytes, since many of the glyphs take two or three bytes
    // in UTF-8.
    ASSERT_EQ(shown.size(), 2000u);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(shown[static_cast<std::size_t>(byte)],
                  kCp437Glyphs[static_cast<std::size_t>(byte)])
            << "byte 0x" << std::hex << byte;
    // These three are written out because the loop above would not notice a mistake in
    // kCp437Glyphs itself.
    EXPECT_EQ(shown[0], U' ');
    EXPECT_EQ(shown[7], U'\u2022');
    EXPECT_EQ(shown[0x1B], U'\u2190');
    for (char ch : text_of(out))
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            << "control byte 0x" << std::hex << int{ch} << " in the text";
    // Searches the sequences too, since a BEL anywhere in the output could ring.
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST(ScreenWriter, WithoutUtf8OnlyAsciiAndLineDrawingGoOut) {
    for (const char* name : {"xterm-256color", "linux", "vt100", "tmux-256color"}) {
        const TerminalCaps caps = caps_of(name);
        ScreenWriter writer(caps, false);
        Screen screen;
        for (int byte = 0; byte < 256; ++byte)
            screen.cells[static_cast<std::size_t>(byte * 2)] = static_cast<std::uint8_t>(byte);
        std::string out;
        writer.paint(screen.frame(), out);
        // This holds for the whole output, escape sequences included.
        for (char ch : out)
            EXPECT_LT(static_cast<unsigned char>(ch), 0x80)
                << name << ": byte 0x" << std::hex << int{static_cast<unsigned char>(ch)};
        const std::string text = text_of(out);
        // Without UTF-8 each cell is a single byte, so the size counts cells and text[b] is what
        // byte b became.
        EXPECT_EQ(text.size(), 2000u) << name;
        for (char ch : text)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << name << ": byte 0x" << std::hex << int{ch};
        // A horizontal line (0xC4) is drawn from the line-drawing set.
        EXPECT_EQ(text[0xC4], caps.line_drawing['q']) << name;
        // The letter checked above is a line only while the line-drawing set is on, so the switch
        // to it must have been sent.
        EXPECT_NE(out.find(caps.enter_line_drawing), std::string::npos) << name;
    }
}

TEST(ScreenWriter, WithoutLineDrawingBoxesAreAscii) {
    TerminalCaps caps = caps_of("xterm-256color");
    // Works on a copy of the capabilities and empties the table, as for a terminal that has no
    // line-drawing set.
    caps.line_drawing = {};
    ScreenWriter writer(caps, false);
    Screen screen;
    // Two corners with a line between them, a vertical line, an e with an acute accent and a face:
    // corners become plus signs, the letter loses its accent and the face turns into an o.
    screen.put(1, 1, "\xDA\xC4\xBF\xB3\x82\x01");
    std::string out;
    writer.paint(screen.frame(), out);
    EXPECT_EQ(text_of(out).substr(0, 6), "+-+|eo");
}

TEST(ScreenWriter, BottomRightCellIsLeftAloneWhereWritingItScrolls) {
    TerminalCaps caps = caps_of("xterm-256color");
    caps.margin_scrolls = true;
    // On a terminal of exactly 25 x 80 the frame's last cell is the terminal's own corner and is
    // left out, giving 1999 characters. At 30 x 100 the same cell lies inside the screen and all
    // 2000 go out.
    for (const auto& [rows, columns, cells] : {std::tuple{25, 80, 1999u}, {30, 100, 2000u}}) {
        ScreenWriter writer(caps, true);
        writer.resize(rows, columns);
        Screen screen;
        screen.put(25, 80, "Z");
        std::string out;
        writer.paint(screen.frame(), out);
        EXPECT_EQ(text_of(out).size(), cells) << rows << " x " << columns;
    }
}

// Rows come first here, while the notice names the columns first: {20, 60} reads 60 x 20.
struct NoticeCase {
    int rows, columns;
    std::string expected;
};

// The longest wording that fits the width is chosen. The first has 58 characters, so it still fits
// at 58 columns and gives way at 57; the second has 39 and the third 23. At 10 columns even the
// third is too long and is cut after its tenth character.
const NoticeCase kNoticeCases[] = {
    {20, 60, "Please make the terminal at least 80 x 25 (it is 60 x 20)."},
    {24, 80, "Please make the terminal at least 80 x 25 (it is 80 x 24)."},
    {25, 58, "Please make the terminal at least 80 x 25 (it is 58 x 25)."},
    {25, 57, "Needs at least 80 x 25 (it is 57 x 25)."},
    {10, 40, "Needs at least 80 x 25 (it is 40 x 10)."},
    {10, 30, "80 x 25 needed, 30 x 10"},
    {3, 10, "80 x 25 ne"},
};

TEST(ScreenWriter, SmallTerminalGetsOneLineOfNoticeThatFits) {
    const TerminalCaps caps = caps_of("xterm-256color");
    for (const NoticeCase& c : kNoticeCases) {
        ScreenWriter writer(caps, true);
        writer.resize(c.rows, c.columns);
        std::string out;
        writer.paint_notice(out);
        EXPECT_EQ(visible(out),
                  visible(caps.reset_attributes + caps.clear_all + caps.move(0, 0) + c.expected))
            << c.rows << " x " << c.columns;
    }
}

TEST(ScreenWriter, RepaintsAllWhenLargeEnoughAgain) {
    const TerminalCaps caps = caps_of("xterm-256color");
    ScreenWriter writer(caps, true);
    std::string out;
    writer.paint(Screen().frame(), out);
    writer.resize(20, 60);
    // The notice clears the screen, so what the writer remembered of the first paint no longer
    // holds. The next frame equals the first, and a writer that still trusted its memory would
    // send nothing.
    writer.paint_notice(out);
    out.clear();
    writer.resize(25, 80);
    writer.paint(Screen().frame(), out);
    EXPECT_NE(out.find(caps.clear_all), std::string::npos) << "no repaint after the notice";
    EXPECT_EQ(text_of(out), std::string(2000, ' '));
}

// Pages of text, as the help viewer switches between them, cost little.
TEST(ScreenWriter, PageSwitchSendsAFewKilobytesAtMost) {
    const TerminalCaps caps = caps_of("xterm-256color");
    ScreenWriter writer(caps, true);
    const std::string words =
        "The walk counts every entry of a directory and sums their sizes; a directory below "
        "it is walked in turn, depth first, and gets a line of its own on the report. ";
    Screen first, second;
    // Each page has 18 rows of 72 letters. The start is below 60 and words has 160 characters, so
    // no row comes out short. Row 15 starts at 45 on both pages and stays the same; the other rows
    // shift.
    for (int row = 5; row <= 22; ++row) {
        first.put(row, 4, words.substr(static_cast<std::size_t>(row * 3) % 60, 72), 0x1F);
        second.put(row, 4, words.substr(static_cast<std::size_t>(row * 7) % 60, 72), 0x1F);
    }
    std::string out;
    writer.paint(first.frame(), out);
    out.clear();
    writer.paint(second.frame(), out);
    // At most 17 x 72 = 1224 cells differ, so the limit allows little beyond the letters
    // themselves. The lower bound catches a writer that skips part of the page.
    EXPECT_LT(out.size(), 2048u);
    EXPECT_GT(out.size(), 500u);
}

// Random edits of cells, colours, cursor and bit 7: after each paint the model terminal
// shows exactly the frame.
TEST(ScreenWriter, ModelTerminalFollowsRandomEdits) {
    // The terminal's own sixteen colours are used because ModelTerminal cannot read the longer
    // colour sequences.
    const TerminalCaps caps = caps_of("xterm-256color");
    // Writer, model and screen live through all the steps, so a cell left wrong by one paint stays
    // wrong for the checks after it.
    ScreenWriter writer(caps, true);
    ModelTerminal model;
    Screen screen;
    // The fixed seed repeats the same edits in each run, so the step named in a failure can be
    // reached again.
    std::mt19937 random(20250101);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int step = 0; step < 300; ++step) {
        // About one step in four makes hundreds of edits and the others at most twelve, so both
        // long runs and scattered cells occur. With no edits, a step may still move or hide the
        // cursor.
        const int edits = pick(0, 3) == 0 ? pick(100, 900) : pick(0, 12);
        for (int k = 0; k < edits; ++k) {
            const int row = pick(1, kScreenRows), column = pick(1, kScreenColumns);
            // Three edits in four share one attribute, which leaves neighbours in equal colours;
            // the rest take any value, bit 7 included.
            const std::uint8_t attribute =
                pick(0, 3) == 0 ? static_cast<std::uint8_t>(pick(0, 255)) : std::uint8_t{0x1E};
            // Mostly one of three letters, so an edit often writes what the cell already holds;
            // otherwise any byte, control codes included.
            const char ch = static_cast<char>(pick(0, 3) == 0 ? pick(0, 255) : pick('a', 'c'));
            screen.put(row, column, std::string_view(&ch, 1), attribute);
        }
        if (pick(0, 4) == 0) {
            screen.row = pick(1, kScreenRows);
            screen.column = pick(1, kScreenColumns);
        }
        if (pick(0, 9) == 0) screen.cursor_visible = !screen.cursor_visible;
        // This makes the writer repaint the screen, which would cover up an earlier mistake, so it
        // happens in about one step in thirty.
        if (pick(0, 29) == 0) screen.bright_backgrounds = !screen.bright_backgrounds;
        std::string out;
        writer.paint(screen.frame(), out);
        model.apply(out);
        expect_shows(model, screen,
                     "step " + std::to_string(step) + ": " + visible(out.substr(0, 60)));
        // Stops at the first step that fails, since the same wrong cells would be reported again
        // at each later one. It also ends the loop after an ASSERT inside the model, which does
        // not return from this test.
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace ferrule::terminal
