/*
 * Runs a program's output through a libvterm terminal and reads the resulting screen back in DOS
 * terms. Bytes go in through feed, and during that call libvterm calls back with cursor moves,
 * property changes, bells and replies, which land in the object's fields or go to the answer
 * function. Cells are fetched on demand by cell, which turns libvterm's 0-based positions and
 * tagged colours into plain values; the row texts and pictures are built on it. The colour
 * functions map palette, fixed and RGB colours back to the 16 DOS numbers.
 */
#include "tests/support/terminal_screen.h"

#include <vterm.h>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace ferrule::test {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The default test comes first because libvterm marks a default colour with a flag on top of its
// indexed or RGB type, so the later tests could match it too.
int palette_index(const VTermColor& colour, bool is_default) {
    if (is_default) return kDefaultColour;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return kDirectColour;
}

std::uint32_t rgb_of(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_RGB(&colour)) return 0;
    return std::uint32_t{colour.rgb.red} << 16 | std::uint32_t{colour.rgb.green} << 8 |
           colour.rgb.blue;
}

// xterm's values of its colours 16-255.
std::uint32_t fixed_rgb(int index) {
    if (index >= 232) {
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return grey * 0x010101;
    }
    static constexpr std::uint32_t kLevels[] = {0, 95, 135, 175, 215, 255};
    // A 6x6x6 cube with red as the highest digit: index 130 gives n = 114, digits 3, 1, 0 and so
    // 0xAF5F00.
    const int n = index - 16;
    return kLevels[n / 36] << 16 | kLevels[n / 6 % 6] << 8 | kLevels[n % 6];
}

// `rgb` counts only for a direct colour, which must match exactly. An index from 16 up matches the
// DOS colour whose nearest fixed colour it is: 130 is the nearest to 0xAA5500, so it gives 6.
int dos_of(int colour, std::uint32_t rgb) {
    if (colour >= 0 && colour < 16) return dos_colour(colour);
    for (int dos = 0; dos < 16; ++dos) {
        if (colour >= 16 && colour == nearest_fixed_index(vga_rgb(dos))) return dos;
        if (colour == kDirectColour && rgb == vga_rgb(dos)) return dos;
    }
    return -1;
}

char colour_digit(int colour, std::uint32_t rgb) {
    if (colour == kDefaultColour) return '.';
    const int dos = dos_of(colour, rgb);
    return dos < 0 ? '?' : kHexDigits[dos];
}

}  // namespace

int dos_colour(int ansi) {
    if (ansi < 0 || ansi > 15) return -1;
    // Green and bright keep their bits while bits 0 and 2 trade places: 1 (red) becomes 4, and 12
    // (bright blue) becomes 9.
    return (ansi & 0b1010) | (ansi & 1) << 2 | (ansi >> 2 & 1);
}

std::uint32_t vga_rgb(int dos) {
    static constexpr std::uint32_t kVga[] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    return kVga[dos & 15];
}

// A tie keeps the lower index. For 0xAAAAAA the cube's 175 is off by 5 in each channel, a sum of
// 75, and the grey 168 by 2, a sum of 12, so index 248 wins.
int nearest_fixed_index(std::uint32_t rgb) {
    auto distance = [rgb](std::uint32_t other) {
        long sum = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const long d = long(rgb >> shift & 0xFF) - long(other >> shift & 0xFF);
            sum += d * d;
        }
        return sum;
    };
    int best = 16;
    for (int index = 17; index < 256; ++index)
        if (distance(fixed_rgb(index)) < distance(fixed_rgb(best))) best = index;
    return best;
}

int ScreenCell::dos_foreground() const {
    return dos_of(foreground, foreground_rgb);
}
int ScreenCell::dos_background() const {
    return dos_of(background, background_rgb);
}
int ScreenCell::cp437() const {
    return cp437_from_unicode(glyph);
}

struct TerminalScreen::Callbacks {
    // `user` is the object given at registration, so it must keep its address; the class cannot be
    // copied.
    static TerminalScreen& of(void* user) { return *static_cast<TerminalScreen*>(user); }

    // A probe in progress takes the bytes ahead of the answer function; with neither, they are
    // dropped.
    static void output(const char* bytes, std::size_t length, void* user) {
        TerminalScreen& self = of(user);
        if (self.capture_ != nullptr)
            self.capture_->append(bytes, length);
        else if (self.answer_)
            self.answer_(std::string_view(bytes, length));
    }
    static int move_cursor(VTermPos position, VTermPos, int, void* user) {
        of(user).cursor_row_ = position.row + 1;
        of(user).cursor_column_ = position.col + 1;
        return 1;
    }
    static int term_prop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) of(user).cursor_visible_ = value->boolean != 0;
        if (prop == VTERM_PROP_ALTSCREEN) of(user).alternate_screen_ = value->boolean != 0;
        return 1;
    }
    static int bell(void* user) {
        ++of(user).bells_;
        return 1;
    }

    // Named members on a zeroed struct: libvterm adds callbacks from one release to the next.
    static const VTermScreenCallbacks& screen() {
        // libvterm keeps a pointer to this table, not a copy, so it has to outlive each terminal.
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks c{};
            c.movecursor = move_cursor;
            c.settermprop = term_prop;
            c.bell = bell;
            return c;
        }();
        return callbacks;
    }
};

void TerminalScreen::VTermFree::operator()(VTerm* vt) const {
    vterm_free(vt);
}

TerminalScreen::TerminalScreen(int rows, int columns, std::function<void(std::string_view)> answer,
                               bool alternate_screen)
    : vt_(vterm_new(rows, columns)), answer_(std::move(answer)), rows_(rows), columns_(columns) {
    vterm_set_utf8(vt_.get(), 1);
    vterm_output_set_callback(vt_.get(), Callbacks::output, this);
    // Bold stays bold: tests see the attributes exactly as sent.
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_.get()), 0);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_enable_altscreen(screen_, alternate_screen ? 1 : 0);
    vterm_screen_set_callbacks(screen_, &Callbacks::screen(), this);
    // libvterm wants the screen reset before its first use; coming last, the reset already reports
    // through the callbacks.
    vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::feed(std::string_view output) {
    vterm_input_write(vt_.get(), output.data(), output.size());
}

void TerminalScreen::resize(int rows, int columns) {
    vterm_set_size(vt_.get(), rows, columns);
    rows_ = rows;
    columns_ = columns;
}

ScreenCell TerminalScreen::cell(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    ScreenCell cell;
    // libvterm gives 0 for a cell without a character, and the blank stays; combining marks after
    // the first code point are left out.
    if (raw.chars[0] != 0) cell.glyph = raw.chars[0];
    cell.foreground = palette_index(raw.fg, VTERM_COLOR_IS_DEFAULT_FG(&raw.fg));
    cell.background = palette_index(raw.bg, VTERM_COLOR_IS_DEFAULT_BG(&raw.bg));
    if (cell.foreground == kDirectColour) cell.foreground_rgb = rgb_of(raw.fg);
    if (cell.background == kDirectColour) cell.background_rgb = rgb_of(raw.bg);
    cell.bold = raw.attrs.bold != 0;
    cell.underline = raw.attrs.underline != 0;
    cell.blink = raw.attrs.blink != 0;
    cell.reverse = raw.attrs.reverse != 0;
    return cell;
}

std::string TerminalScreen::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) append_utf8(text, cell(row, column).glyph);
    return text;
}

std::string TerminalScreen::row_cp437(int row) const {
    std::string bytes;
    for (int column = 1; column <= columns_; ++column) {
        const int byte = cell(row, column).cp437();
        bytes += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return bytes;
}

std::string TerminalScreen::glyph_picture(int first, int last) const {
    if (last == 0) last = rows_;
    std::string picture;
    for (int row = first; row <= last; ++row) picture += row_text(row) + '\n';
    return picture;
}

// White on blue in bold (SGR 1;37;44) reads "17" in the first block and "1" in the second; bold
// with reverse is 5.
std::string TerminalScreen::attribute_picture(int first, int last) const {
    if (last == 0) last = rows_;
    std::string colours, styles;
    for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= columns_; ++column) {
            const ScreenCell c = cell(row, column);
            colours += colour_digit(c.background, c.background_rgb);
            colours += colour_digit(c.foreground, c.foreground_rgb);
            styles += kHexDigits[(c.bold ? 1 : 0) | (c.blink ? 2 : 0) | (c.reverse ? 4 : 0) |
                                 (c.underline ? 8 : 0)];
        }
        colours += '\n';
        styles += '\n';
    }
    return colours + '\n' + styles;
}

std::string TerminalScreen::first_painted_cell() const {
    for (int row = 1; row <= rows_; ++row)
        for (int column = 1; column <= columns_; ++column) {
            const ScreenCell c = cell(row, column);
            if (c.glyph != U' ' || c.foreground != kDefaultColour ||
                c.background != kDefaultColour || c.bold || c.blink || c.reverse || c.underline)
                return "row " + std::to_string(row) + ", column " + std::to_string(column);
        }
    return "";
}

bool TerminalScreen::application_cursor_keys() const {
    // libvterm keeps DECCKM to itself; ask it which form it would send for Up.
    std::string probe;
    // Diverted so that the probe's key bytes do not reach the answer function as if they were a
    // reply. The pointer must be cleared again before `probe` goes out of scope.
    capture_ = &probe;
    vterm_keyboard_key(vt_.get(), VTERM_KEY_UP, VTERM_MOD_NONE);
    capture_ = nullptr;
    // In normal mode the bytes are ESC [ A instead.
    return probe == "\x1bOA";
}

bool TerminalScreen::pen_is_default() const {
    VTermState* state = vterm_obtain_state(vt_.get());
    VTermValue value{};
    auto flag = [&](VTermAttr attr) {
        vterm_state_get_penattr(state, attr, &value);
        return value.boolean != 0;
    };
    if (flag(VTERM_ATTR_BOLD) || flag(VTERM_ATTR_BLINK) || flag(VTERM_ATTR_REVERSE)) return false;
    // Underline is a number, not a flag, as libvterm tells several styles apart; 0 is none.
    vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value);
    if (value.number != 0) return false;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    // Tests the default marker, not the value: a pen set explicitly to the same colour is not
    // default.
    if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) return false;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    return VTERM_COLOR_IS_DEFAULT_BG(&value.color);
}

}  // namespace ferrule::test
