// Acceptance tests of the terminal layer: the suite's console demo runs on a pseudo-terminal
// as a user would run it, and what the terminal shows, the keys the program gets and the
// state the terminal is left in are checked.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/pty_harness.h"

namespace ferrule::test {
namespace {

using std::chrono::milliseconds;

// The mode becomes the program's single argument, so a test can also pass an option such as --help
// here. Tests change the returned options before they build the harness from them.
HarnessOptions demo(std::string mode, std::string term = "xterm-256color") {
    HarnessOptions options;
    options.program = CONSOLE_DEMO_PATH;
    options.arguments = {std::move(mode)};
    options.term = std::move(term);
    return options;
}

// The status is an optional, dereferenced only once it holds a value, so failure messages can use
// this while the demo is still running.
std::string exit_text(const PtyHarness& h) {
    return h.exit_status() ? "the demo ended: " + describe(*h.exit_status()) : "the demo runs";
}

// The demo's screen is up once its mode shows on row 25.
::testing::AssertionResult up(PtyHarness& h, std::string_view mode) {
    // The demo draws at its own pace, so tests wait here before they read cells or send keys.
    // Callers wrap this in ASSERT_TRUE, because checks against a half-drawn screen would only add
    // misleading failures.
    if (h.wait_for_text(25, mode)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no \"" << mode << "\" on row 25 (" << exit_text(h) << "):\n"
           << h.screen().glyph_picture();
}

// The terminal as the user had it: modes, main screen, cursor shown, colours reset, cursor
// keys in their normal mode.
::testing::AssertionResult restored(const PtyHarness& h) {
    // This text is empty when no terminal mode differs. Each later check adds its own line, so one
    // failure lists everything left behind instead of stopping at the first problem.
    std::string problems = h.modes_changed();
    if (h.screen().alternate_screen()) problems += "still on the alternate screen\n";
    if (!h.screen().cursor_visible()) problems += "cursor hidden\n";
    if (!h.screen().pen_is_default()) problems += "colours or attributes not reset\n";
    if (h.screen().application_cursor_keys()) problems += "keypad transmit mode left on\n";
    if (problems.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems;
}

// Callers pass 0 to 255, which gives two digits. A plain char has to be cast to unsigned char
// first, since a negative value would print as eight digits and be cut to fit the buffer.
std::string hex_byte(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// --- Glyphs ---

TEST(TerminalGlyphs, EveryByteShowsItsCodePage437Glyph) {
    PtyHarness h(demo("glyphs"));
    ASSERT_TRUE(up(h, "glyphs"));
    // Byte b stands at row b / 16 + 1 and column b % 16 + 1: 0x41 is 65, so row 5, column 2. Byte
    // 0 is expected as a blank, whatever the table holds for it.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<std::uint32_t>(h.screen().cell(b / 16 + 1, b % 16 + 1).glyph),
                  static_cast<std::uint32_t>(b == 0 ? U' ' : kCp437Glyphs[b]))
            << "byte " << hex_byte(b);
    EXPECT_EQ(h.screen().bells(), 0) << "byte 7 went out as BEL";
}

TEST(TerminalGlyphs, ControlCharactersInTextAreGlyphsNotCommands) {
    PtyHarness h(demo("glyphs"));
    ASSERT_TRUE(up(h, "glyphs"));
    // What the demo wrote on row 18, a blank for byte 0.
    const std::string written("\x1b[31m\x07\r\n\b\t \x7f\x9b", 13);
    // The row is read back as code page 437 bytes: 13 bytes of text, then the one blank for byte
    // 0. The explicit length of 13 keeps the literal's size independent of its control characters.
    EXPECT_EQ(h.screen().row_cp437(18).substr(0, 14), written + " ")
        << h.screen().glyph_picture(17, 19);
    // Column 2 holds the bracket after the escape character. Had the sequence reached the terminal
    // as a command, the text after it would be red instead of DOS colour 7.
    EXPECT_EQ(h.screen().cell(18, 2).dos_foreground(), 7) << "the SGR text changed colours";
    EXPECT_EQ(h.screen().bells(), 0);
}

TEST(TerminalGlyphs, ANonUtf8LocaleGetsStandInsNeverRawBytes) {
    HarnessOptions options = demo("glyphs");
    // LC_ALL overrides the other locale variables, so the demo sees the C locale whatever the
    // environment of the test run says.
    options.set_environment = {{"LC_ALL", "C"}};
    PtyHarness h(options);
    ASSERT_TRUE(up(h, "glyphs"));
    // All offending bytes are gathered as hex before the comparison, so a failure lists every one
    // of them. The check reads the raw output stream, because the screen model only shows what the
    // bytes turned into.
    std::string high;
    for (char c : h.output())
        if (static_cast<unsigned char>(c) >= 0x80)
            high += hex_byte(static_cast<unsigned char>(c)) + ' ';
    EXPECT_EQ(high, "") << "bytes above 7F went out as text";
    for (int b = 0x20; b < 0x7F; ++b)
        EXPECT_EQ(static_cast<std::uint32_t>(h.screen().cell(b / 16 + 1, b % 16 + 1).glyph),
                  static_cast<std::uint32_t>(b))
            << "ASCII byte " << hex_byte(b);
    for (int b = 1; b < 0xFF; ++b)  // 0xFF is a no-break space: blank is its stand-in
        if (b < 0x20 || b >= 0x7F) {
            // Which character stands in is left open. It only must not be a blank or U+FFFD, the
            // replacement character that decoders put in place of invalid input.
            const char32_t shown = h.screen().cell(b / 16 + 1, b % 16 + 1).glyph;
            EXPECT_TRUE(shown != U'\uFFFD' && shown != U' ')
                << "byte " << hex_byte(b) << " has no stand-in";
        }
    EXPECT_EQ(h.screen().bells(), 0);
}

// --- Colours ---

// How a cell looks: DOS colour numbers and the attributes that stand in for colours.
struct Look {
    // Colours are DOS numbers from 0 to 15, where bit 0 is blue and bit 2 is red. The monochrome
    // test expects -1 for both, for cells in the terminal's default colours.
    int foreground, background;
    bool bold = false, blink = false, reverse = false;
};

// Looks are compared through this text, so a failure prints both sides in words. Attributes appear
// only when set: foreground 6 on 1 with bold reads "fg 6 bg 1 bold".
std::string describe(const Look& look) {
    return "fg " + std::to_string(look.foreground) + " bg " + std::to_string(look.background) +
           (look.bold ? " bold" : "") + (look.blink ? " blink" : "") +
           (look.reverse ? " reverse" : "");
}

Look look_of(const ScreenCell& cell) {
    return {cell.dos_foreground(), cell.dos_background(), cell.bold, cell.blink, cell.reverse};
}

// Runs one mode under one TERM and asks the callback what each of the 256 attributes should look
// like. ASSERT_TRUE returns from this helper only, not from the calling test, so a caller that
// adds code after the call would still run it.
void expect_attributes(const char* mode, const char* term,
                       const std::function<Look(int attribute)>& expected) {
    PtyHarness h(demo(mode, term));
    ASSERT_TRUE(up(h, mode));
    // Attribute a is shown at row a / 16 + 1, column a % 16 + 1: 0x1F is 31, so row 2, column 16.
    // Each cell holds an X, which proves that the cell was really drawn and is not an empty one
    // with matching colours.
    for (int a = 0; a < 256; ++a) {
        const ScreenCell cell = h.screen().cell(a / 16 + 1, a % 16 + 1);
        EXPECT_EQ(describe(look_of(cell)), describe(expected(a)))
            << "attribute " << hex_byte(a) << ", TERM=" << term << ", " << mode;
        EXPECT_EQ(cell.glyph, U'X') << "attribute " << hex_byte(a);
    }
}

TEST(TerminalColours, SixteenColoursWithBit7AsBlink) {
    // The low four bits are the foreground, the next three the background, and bit 7 is blink.
    // 0x9E gives foreground 14, background 1 and blink.
    expect_attributes("colours", "xterm-256color", [](int a) {
        return Look{a & 15, a >> 4 & 7, false, (a & 0x80) != 0, false};
    });
}

TEST(TerminalColours, SixteenColoursWithBrightBackgrounds) {
    // Here bit 7 belongs to the background, which runs to 15, and nothing may blink. 0x9E gives
    // foreground 14 on background 9.
    expect_attributes("bright", "xterm-256color", [](int a) {
        return Look{a & 15, a >> 4, false, false, false};
    });
}

TEST(TerminalColours, EightColoursShowBrightForegroundsAsBold) {
    // Only colours 0 to 7 exist here, so bit 3 of the foreground turns into bold. 0x9E gives
    // foreground 6 with bold, background 1 and blink.
    expect_attributes("colours", "xterm", [](int a) {
        return Look{a & 7, a >> 4 & 7, (a & 8) != 0, (a & 0x80) != 0, false};
    });
}

TEST(TerminalColours, EightColoursShowBrightBackgroundsAsTheirDarkHalf) {
    // Bit 7 leaves no trace in this mode: it may not blink, and the background keeps its low three
    // bits. 0x9E and 0x1E therefore both look like bold 6 on 1.
    expect_attributes("bright", "xterm", [](int a) {
        return Look{a & 7, a >> 4 & 7, (a & 8) != 0, false, false};
    });
}

// Which colours a colour terminal is painted in, read back as the terminal holds each cell:
// the VGA's exact colours where it shows any colour, the nearest fixed ones of 256, or the
// terminal's own sixteen; NO_COLOR set and not empty gives none at all.
TEST(TerminalColours, ThePaletteFollowsWhatTheTerminalCanShow) {
    // These are the forms a cell's colour can take: an RGB value, an index from
    // nearest_fixed_index, an index from 0 to 15, or the default colour.
    enum class Painted { exact, fixed, own, none };
    struct Case {
        const char* name;
        std::string term;
        std::vector<std::pair<std::string, std::string>> environment;
        Painted painted;
    };
    // The rows also fix which setting wins. COLORTERM=24bit beats a terminfo entry with 8 colours,
    // FERRULE_PALETTE overrides detection in both directions, and NO_COLOR beats COLORTERM. An
    // unknown COLORTERM value changes nothing.
    const Case cases[] = {
        {"COLORTERM=truecolor", "xterm-256color", {{"COLORTERM", "truecolor"}}, Painted::exact},
        {"COLORTERM=24bit, 8 colours in terminfo",
         "xterm",
         {{"COLORTERM", "24bit"}},
         Painted::exact},
        {"terminfo's RGB", "xterm-direct", {}, Painted::exact},
        {"256 colours", "xterm-256color", {}, Painted::fixed},
        {"256 colours in tmux", "tmux-256color", {}, Painted::fixed},
        {"16 colours", "xterm-16color", {}, Painted::own},
        {"COLORTERM of another program",
         "xterm-256color",
         {{"COLORTERM", "rxvt-xpm"}},
         Painted::fixed},
        {"FERRULE_PALETTE=terminal",
         "xterm-256color",
         {{"COLORTERM", "truecolor"}, {"FERRULE_PALETTE", "terminal"}},
         Painted::own},
        {"FERRULE_PALETTE=vga", "xterm-16color", {{"FERRULE_PALETTE", "vga"}}, Painted::exact},
        {"NO_COLOR",
         "xterm-256color",
         {{"COLORTERM", "truecolor"}, {"NO_COLOR", "1"}},
         Painted::none},
        {"NO_COLOR empty", "xterm-256color", {{"NO_COLOR", ""}}, Painted::fixed},
    };
    // The set drops duplicates, so 16 entries mean 16 different indices. If two DOS colours shared
    // an index, the fixed cases below could not tell when the demo mixed them up.
    std::set<int> fixed_indices;
    for (int dos = 0; dos < 16; ++dos) fixed_indices.insert(nearest_fixed_index(vga_rgb(dos)));
    ASSERT_EQ(fixed_indices.size(), 16u) << "two VGA colours share a fixed colour";

    // What the cell holds for DOS colour `dos`, as "index N" or "rgb RRGGBB".
    auto held = [](int colour, std::uint32_t rgb) {
        char text[16];
        // A cell's RGB value counts only when its colour is marked as direct. For an index or the
        // default colour it is ignored, which is why wanted can pass 0 for it.
        if (colour == kDirectColour)
            std::snprintf(text, sizeof text, "rgb %06X", static_cast<unsigned>(rgb));
        else
            std::snprintf(text, sizeof text, "index %d", colour);
        return std::string(text);
    };
    auto wanted = [&](Painted painted, int dos) {
        switch (painted) {
            case Painted::exact:
                return held(kDirectColour, vga_rgb(dos));
            case Painted::fixed:
                return held(nearest_fixed_index(vga_rgb(dos)), 0);
            case Painted::own:
                // DOS numbers have blue in bit 0 and red in bit 2, while terminals number them the
                // other way round. The expression swaps these two bits and keeps green and
                // brightness, bits 1 and 3: blue 1 becomes 4, bright red 12 becomes 9, and brown 6
                // becomes 3.
                return held((dos & 0b1010) | (dos & 1) << 2 | (dos >> 2 & 1), 0);
            case Painted::none:
                break;
        }
        // Only the case without colours arrives here; the other three return from inside the
        // switch.
        return held(kDefaultColour, 0);
    };
    for (const Case& c : cases) {
        HarnessOptions options = demo("colours", c.term);
        options.set_environment = c.environment;
        PtyHarness h(options);
        ASSERT_TRUE(up(h, "colours")) << c.name;
        for (int a = 0; a < 256; ++a) {
            const ScreenCell cell = h.screen().cell(a / 16 + 1, a % 16 + 1);
            const std::string where = std::string(c.name) + ", attribute " + hex_byte(a);
            // The cell is checked as the terminal stores it, not as a DOS number, because an exact
            // and a nearest colour could otherwise pass for each other.
            EXPECT_EQ(held(cell.foreground, cell.foreground_rgb), wanted(c.painted, a & 15))
                << where;
            // The background has three bits because this mode uses bit 7 for blink.
            EXPECT_EQ(held(cell.background, cell.background_rgb), wanted(c.painted, a >> 4 & 7))
                << where;
            // Without colours, bold may have to carry the brightness of the foreground, so it is
            // only ruled out where all sixteen colours can be painted.
            if (c.painted != Painted::none) {
                EXPECT_FALSE(cell.bold) << where << ": all sixteen colours are there";
            }
            // Blink does not depend on the palette, so it is expected even under NO_COLOR.
            EXPECT_EQ(cell.blink, (a & 0x80) != 0) << where;
        }
    }
}

// In the table, bold follows bit 3 of the attribute, blink follows bit 7, and reverse marks a
// background lighter than the foreground. 0x78 is bold and reversed; 0xF0 blinks and is reversed
// but is not bold, since its foreground is 0.
struct MonochromeCase {
    int attribute;
    bool bold, blink, reverse;
};

TEST(TerminalColours, MonochromeUsesBoldReverseAndBlink) {
    // Only attributes where "a background lighter than the foreground" is beyond doubt.
    const MonochromeCase cases[] = {
        {0x07, false, false, false}, {0x0F, true, false, false},  {0x70, false, false, true},
        {0x87, false, true, false},  {0x17, false, false, false}, {0x1F, true, false, false},
        {0x71, false, false, true},  {0x4E, true, false, false},  {0x78, true, false, true},
        {0xF0, false, true, true},   {0x08, true, false, false},  {0x00, false, false, false},
    };
    PtyHarness h(demo("colours", "vt100"));
    ASSERT_TRUE(up(h, "colours"));
    for (const auto& c : cases) {
        const ScreenCell cell = h.screen().cell(c.attribute / 16 + 1, c.attribute % 16 + 1);
        EXPECT_EQ(describe(look_of(cell)), describe(Look{-1, -1, c.bold, c.blink, c.reverse}))
            << "attribute " << hex_byte(c.attribute);
    }
    // The table above samples a few attributes, but no attribute at all may send a colour, so this
    // loop covers all 256.
    for (int a = 0; a < 256; ++a) {
        const ScreenCell cell = h.screen().cell(a / 16 + 1, a % 16 + 1);
        EXPECT_TRUE(cell.foreground == kDefaultColour && cell.background == kDefaultColour)
            << "a colour was sent to a terminal without colours, attribute " << hex_byte(a);
    }
}

// --- Cursor ---

TEST(TerminalCursor, FollowsTheConsoleCursor) {
    struct Step {
        // An empty key stands for the state right after start-up, before anything is pressed.
        std::string key;
        int row, column;
        bool visible;
    };
    // The steps run in one program and build on each other. Hiding the cursor must leave it in
    // place, so its position is checked while hidden too: first at 12,40, then at 20,70 after the
    // move.
    const Step steps[] = {
        {"", 12, 40, true},  {"h", 12, 40, false}, {"s", 12, 40, true},
        {"m", 20, 70, true}, {"h", 20, 70, false},
    };
    PtyHarness h(demo("cursor"));
    ASSERT_TRUE(up(h, "cursor"));
    for (const auto& step : steps) {
        if (!step.key.empty()) h.press(step.key);
        // The effect of a key reaches the screen some time later, so the state is polled. The
        // message is built after the wait has given up and shows where the cursor ended.
        EXPECT_TRUE(h.wait_until([&] {
            return h.screen().cursor_row() == step.row &&
                   h.screen().cursor_column() == step.column &&
                   h.screen().cursor_visible() == step.visible;
        })) << "after '"
            << step.key << "': cursor at " << h.screen().cursor_row() << ","
            << h.screen().cursor_column() << (h.screen().cursor_visible() ? " shown" : " hidden")
            << ", expected " << step.row << "," << step.column
            << (step.visible ? " shown" : " hidden");
    }
}

// --- Keys ---

struct KeyCase {
    // The key is written as press() takes it: a name with optional modifiers, such as Ctrl+F1, or
    // the character itself.
    std::string key;
    std::string shown;  // as the demo shows it: the character, or 00 and the scan code
};

// Reads the number after "count " on row 2. Without that prefix the result is 0, which serves as
// the state before the first key. std::stoi stops at the blanks that fill the rest of the row.
int key_count(const PtyHarness& h) {
    const std::string row = h.screen().row_text(2);
    return row.rfind("count ", 0) == 0 ? std::stoi(row.substr(6)) : 0;
}

// Takes what follows "key " on row 1 and cuts the blanks that fill the row, so a row of "key 00
// 3B" and blanks gives "00 3B".
std::string shown_key(const PtyHarness& h) {
    std::string row = h.screen().row_text(1);
    if (row.rfind("key ", 0) != 0) return "(none)";
    row = row.substr(4);
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// One demo run takes all the cases in turn, so a sequence that leaves something behind in the
// decoder also shows up in the next case. TERM and the harness's key encoding both come from the
// family and have to agree, or the demo would be tested with another terminal's sequences.
void expect_keys(KeyFamily family, const std::vector<KeyCase>& cases) {
    HarnessOptions options = demo("keys", std::string(usual_term(family)));
    options.keys = family;
    PtyHarness h(options);
    ASSERT_TRUE(up(h, "keys"));
    int count = 0;
    for (const auto& c : cases) {
        h.press(c.key);
        // Waiting for any rise of the count, not for a rise of exactly one, lets a press that
        // gives several keys reach the checks below and be reported with its number.
        const bool came = h.wait_until([&] { return key_count(h) > count; }, milliseconds{2000});
        if (!came) {
            ADD_FAILURE() << family_name(family) << " " << c.key << ": no key, expected "
                          << c.shown;
            // The count is left as it was, so the next case still waits for a rise above the last
            // key that came.
            continue;
        }
        EXPECT_EQ(shown_key(h), c.shown) << family_name(family) << " " << c.key;
        // A sequence that is split, say into Esc and some letters, raises the count by more than
        // one even if the last key shown happens to look right.
        EXPECT_EQ(key_count(h), count + 1)
            << family_name(family) << " " << c.key << " gave " << key_count(h) - count << " keys";
        // The count is read again instead of being raised by one, so surplus keys are blamed on
        // the case that caused them and not on the following ones.
        count = key_count(h);
    }
    // The demo ends by itself on q, so the status has to be 0, and the terminal must be restored
    // after every key family.
    h.press("q");
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    EXPECT_EQ(describe(*h.exit_status()), "exit 0");
    EXPECT_TRUE(restored(h));
}

// Extended keys show 00 and their PC scan code: F1 to F10 run from 3B to 44, with Shift from 54,
// with Ctrl from 5E and with Alt from 68. Ctrl+s only arrives if the terminal's flow control is
// off, since it is the usual stop character. The accented letter must arrive as its code page 437
// byte, 82. The closing Esc and F2 check that a lone Esc is not joined to the sequence after it.
TEST(TerminalKeys, Xterm) {
    expect_keys(KeyFamily::xterm, {
                                      {"F1", "00 3B"},
                                      {"F4", "00 3E"},
                                      {"F5", "00 3F"},
                                      {"F10", "00 44"},
                                      {"F11", "00 85"},
                                      {"F12", "00 86"},
                                      {"Shift+F1", "00 54"},
                                      {"Shift+F10", "00 5D"},
                                      {"Shift+F11", "00 87"},
                                      {"Ctrl+F1", "00 5E"},
                                      {"Ctrl+F10", "00 67"},
                                      {"Alt+F1", "00 68"},
                                      {"Alt+F10", "00 71"},
                                      {"Up", "00 48"},
                                      {"Down", "00 50"},
                                      {"Left", "00 4B"},
                                      {"Right", "00 4D"},
                                      {"Home", "00 47"},
                                      {"End", "00 4F"},
                                      {"PgUp", "00 49"},
                                      {"PgDn", "00 51"},
                                      {"Ins", "00 52"},
                                      {"Del", "00 53"},
                                      {"Ctrl+Left", "00 73"},
                                      {"Ctrl+Right", "00 74"},
                                      {"Ctrl+Home", "00 77"},
                                      {"Ctrl+End", "00 75"},
                                      {"Ctrl+PgUp", "00 84"},
                                      {"Ctrl+PgDn", "00 76"},
                                      {"Shift+Tab", "00 0F"},
                                      {"Alt+x", "00 2D"},
                                      {"Alt+q", "00 10"},
                                      {"Alt+m", "00 32"},
                                      {"Alt+a", "00 1E"},
                                      {"Enter", "0D"},
                                      {"Tab", "09"},
                                      {"Backspace", "08"},
                                      {"Esc", "1B"},
                                      {"a", "61"},
                                      {"A", "41"},
                                      {"Ctrl+a", "01"},
                                      {"Ctrl+y", "19"},
                                      {"Ctrl+s", "13"},
                                      {"\u00E9", "82"},
                                      {"Esc", "1B"},
                                      {"F2", "00 3C"},
                                  });
}

// The Linux console sends F1 to F5 with a second bracket, ESC [ [ A for F1. A decoder that took
// that bracket as the end of the sequence would leave a stray letter, which the count check in
// expect_keys would report.
TEST(TerminalKeys, LinuxConsole) {
    expect_keys(KeyFamily::linux_console, {
                                              {"F1", "00 3B"},
                                              {"F2", "00 3C"},
                                              {"F5", "00 3F"},
                                              {"F6", "00 40"},
                                              {"F12", "00 86"},
                                              {"Shift+F1", "00 54"},
                                              {"Shift+F3", "00 56"},
                                              {"Shift+F8", "00 5B"},
                                              {"Home", "00 47"},
                                              {"End", "00 4F"},
                                              {"Up", "00 48"},
                                              {"PgDn", "00 51"},
                                              {"Del", "00 53"},
                                              {"Shift+Tab", "00 0F"},
                                              {"Alt+x", "00 2D"},
                                              {"Esc", "1B"},
                                              {"Backspace", "08"},
                                          });
}

// Shift+Up is expected as plain Up, 00 48, because the scan codes have no shifted arrow of their
// own, while Ctrl+Up and Ctrl+Del do have one: 8D and 93.
TEST(TerminalKeys, Rxvt) {
    expect_keys(KeyFamily::rxvt,
                {
                    {"F1", "00 3B"},        {"F4", "00 3E"},        {"F5", "00 3F"},
                    {"Shift+F3", "00 56"},  {"Shift+F5", "00 58"},  {"Shift+F10", "00 5D"},
                    {"Shift+F11", "00 87"}, {"Shift+F12", "00 88"}, {"Ctrl+F1", "00 5E"},
                    {"Ctrl+F5", "00 62"},   {"Home", "00 47"},      {"End", "00 4F"},
                    {"Ctrl+Up", "00 8D"},   {"Shift+Up", "00 48"},  {"Ctrl+Del", "00 93"},
                    {"Shift+Tab", "00 0F"}, {"Alt+x", "00 2D"},     {"Esc", "1B"},
                    {"Right", "00 4D"},
                });
}

// Alt+x, Esc and Ins come in this order on purpose of contrast: a letter with Alt, then Esc on its
// own, then a key whose sequence begins with Esc. Each has to come out as exactly one key.
TEST(TerminalKeys, ScreenAndTmux) {
    expect_keys(KeyFamily::screen, {
                                       {"F1", "00 3B"},
                                       {"F5", "00 3F"},
                                       {"Home", "00 47"},
                                       {"End", "00 4F"},
                                       {"Shift+F1", "00 54"},
                                       {"Ctrl+Left", "00 73"},
                                       {"Up", "00 48"},
                                       {"Alt+x", "00 2D"},
                                       {"Esc", "1B"},
                                       {"Ins", "00 52"},
                                   });
}

// In this protocol Esc can arrive as a complete sequence of its own instead of a bare byte.
// Alt+Esc, which only this list tries, is expected as 00 and scan code 01, that of the Esc key.
TEST(TerminalKeys, KittyCsiU) {
    expect_keys(KeyFamily::kitty, {
                                      {"Esc", "1B"},
                                      {"Alt+x", "00 2D"},
                                      {"Ctrl+a", "01"},
                                      {"F1", "00 3B"},
                                      {"F3", "00 3D"},
                                      {"Shift+Tab", "00 0F"},
                                      {"Ctrl+F1", "00 5E"},
                                      {"Enter", "0D"},
                                      {"Alt+Esc", "00 01"},
                                      {"a", "61"},
                                  });
}

TEST(TerminalKeys, UnknownSequencesAreSwallowedWhole) {
    PtyHarness h(demo("keys"));
    ASSERT_TRUE(up(h, "keys"));
    // These are a number that names no key, an arrow with an unusual modifier, a colour reply
    // ended by BEL, and a private reply with a question mark. A decoder that gave up halfway would
    // pass the rest on as typed characters.
    for (const char* unknown : {"\x1b[99~", "\x1b[1;9A", "\x1b]11;rgb:0/0/0\x07", "\x1b[?5u"})
        h.send(unknown);
    // The letter marks the end of the input: keys come in order, so once it is counted the
    // sequences before it have been read.
    h.type("a");
    ASSERT_TRUE(h.wait_until([&] { return key_count(h) > 0; }));
    h.pause(milliseconds{100});  // any stray key from the sequences would have come with it
    EXPECT_EQ(key_count(h), 1) << h.screen().glyph_picture(1, 2);
    EXPECT_EQ(shown_key(h), "61");
}

TEST(TerminalKeys, KeysTypedAheadComeInOrder) {
    PtyHarness h(demo("keys"));
    ASSERT_TRUE(up(h, "keys"));
    // All three keys go out in one send, so the decoder has to split them itself. The current
    // cursor-key mode is passed along because it can change the bytes a key is sent as.
    h.send(key_bytes("F1", KeyFamily::xterm, h.screen().application_cursor_keys()) +
           key_bytes("F2", KeyFamily::xterm, h.screen().application_cursor_keys()) + "z");
    // The wait accepts more than three keys, so a surplus fails the exact check that follows
    // instead of running into the timeout.
    ASSERT_TRUE(h.wait_until([&] { return key_count(h) >= 3; })) << h.screen().glyph_picture(1, 2);
    EXPECT_EQ(key_count(h), 3);
    EXPECT_EQ(shown_key(h), "7A");
}

// --- Size ---

std::vector<std::string> non_blank_rows(const PtyHarness& h) {
    std::vector<std::string> rows;
    for (int row = 1; row <= h.screen().rows(); ++row) {
        const std::string text = h.screen().row_text(row);
        if (text.find_first_not_of(' ') != std::string::npos) rows.push_back(text);
    }
    return rows;
}

// The wording of the notice is free: it must be the only row with text and contain the wanted and
// the actual size. Numbers are looked for one by one, so with 24 x 80 a single "80" satisfies both
// the wanted and the actual width.
bool shows_size_notice(const PtyHarness& h, int rows, int columns) {
    const auto shown = non_blank_rows(h);
    if (shown.size() != 1) return false;
    for (const std::string& number :
         {std::string("80"), std::string("25"), std::to_string(rows), std::to_string(columns)})
        if (shown[0].find(number) == std::string::npos) return false;
    return true;
}

TEST(TerminalSize, ResizeShowsTheNoticeThenRepaintsTheWholeScreen) {
    PtyHarness h(demo("colours"));
    ASSERT_TRUE(up(h, "colours"));
    const std::string glyphs = h.screen().glyph_picture();
    const std::string attributes = h.screen().attribute_picture();

    // The arguments are rows, then columns, so this is a terminal of 60 x 20.
    h.resize(20, 60);
    EXPECT_TRUE(h.wait_until([&] { return shows_size_notice(h, 20, 60); }))
        << "expected one line asking for 80 x 25 and giving 60 x 20:\n"
        << h.screen().glyph_picture();

    h.resize(25, 80);
    // Both pictures must match in full, which shows that the notice is gone and that cells
    // unchanged since the first drawing were painted again too.
    EXPECT_TRUE(h.wait_until([&] {
        return h.screen().glyph_picture() == glyphs && h.screen().attribute_picture() == attributes;
    })) << "after the resize back:\n"
        << h.screen().glyph_picture() << "\nexpected:\n"
        << glyphs;
    h.press("Esc");
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    EXPECT_TRUE(restored(h));
}

TEST(TerminalSize, TooSmallAtTheStartShowsTheNotice) {
    // The first two sizes miss by a single row or a single column, so each limit is tested by
    // itself.
    const std::pair<int, int> sizes[] = {{24, 80}, {25, 79}, {20, 60}, {10, 40}};
    for (const auto& size : sizes) {
        // Plain variables: clang 14 cannot capture structured bindings in a lambda.
        const int rows = size.first;
        const int columns = size.second;
        HarnessOptions options = demo("glyphs");
        options.rows = rows;
        options.columns = columns;
        PtyHarness h(options);
        // up() cannot be used here, because the notice replaces the screen whose row 25 it would
        // look for.
        EXPECT_TRUE(h.wait_until([&] { return shows_size_notice(h, rows, columns); }))
            << rows << " x " << columns << ":\n"
            << h.screen().glyph_picture();
        // Keys have to work while the notice is up, or the user could not leave the program
        // without enlarging the terminal.
        h.press("Esc");
        ASSERT_TRUE(h.wait_for_exit()) << rows << " x " << columns << ": " << exit_text(h);
        EXPECT_TRUE(restored(h)) << rows << " x " << columns;
    }
}

TEST(TerminalSize, ALargerTerminalShowsTheScreenAtTheTopLeft) {
    HarnessOptions options = demo("glyphs");
    options.rows = 30;
    options.columns = 100;
    PtyHarness h(options);
    ASSERT_TRUE(up(h, "glyphs"));
    // Bytes 1 and FF sit at 1,2 and 16,16 as they do in a terminal of 80 x 25, so the screen is
    // not centred. The loop below then covers the rest: columns 81 to 100 on rows 1 to 25, and
    // whole rows from 26 to 30.
    EXPECT_EQ(h.screen().cell(1, 2).cp437(), 1);
    EXPECT_EQ(h.screen().cell(16, 16).cp437(), 0xFF);
    for (int row = 1; row <= 30; ++row)
        for (int column = row > 25 ? 1 : 81; column <= 100; ++column)
            EXPECT_EQ(h.screen().cell(row, column).glyph, U' ')
                << "outside the screen at " << row << "," << column;
}

// --- Ending ---

TEST(TerminalLife, CtrlCEndsWithStatus130) {
    PtyHarness h(demo("keys"));
    ASSERT_TRUE(up(h, "keys"));
    h.press("Ctrl+c");
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    // 130 is 128 plus 2, the number of SIGINT. It has to be an ordinary exit code, not death by
    // the signal.
    EXPECT_EQ(describe(*h.exit_status()), "exit 130");
    EXPECT_TRUE(restored(h));
    EXPECT_EQ(key_count(h), 0) << "Ctrl+C was also given as a key";
}

TEST(TerminalLife, SigintIsABreakToo) {
    PtyHarness h(demo("idle"));
    ASSERT_TRUE(up(h, "idle"));
    // The signal goes straight to the program without any key being typed, so this covers a path
    // that Ctrl+C handled as input would not.
    h.signal(SIGINT);
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    EXPECT_EQ(describe(*h.exit_status()), "exit 130");
    EXPECT_TRUE(restored(h));
}

TEST(TerminalLife, NormalEndRestoresTheTerminal) {
    // Terminal types differ in the sequences they use for colours, cursor and keypad, so the way
    // back is checked under each of them.
    for (const char* term : {"xterm-256color", "xterm", "vt100", "linux", "rxvt-unicode-256color",
                             "screen-256color", "tmux-256color"}) {
        PtyHarness h(demo("colours", term));
        ASSERT_TRUE(up(h, "colours")) << "TERM=" << term;
        h.press("Esc");
        ASSERT_TRUE(h.wait_for_exit()) << "TERM=" << term << ": " << exit_text(h);
        EXPECT_EQ(describe(*h.exit_status()), "exit 0") << "TERM=" << term;
        EXPECT_TRUE(restored(h)) << "TERM=" << term;
    }
}

TEST(TerminalLife, TerminatingSignalsRestoreTheTerminal) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        PtyHarness h(demo("colours"));
        ASSERT_TRUE(up(h, "colours"));
        h.signal(sig);
        ASSERT_TRUE(h.wait_for_exit()) << strsignal(sig) << ": " << exit_text(h);
        const ExitStatus status = *h.exit_status();
        // Both ways of ending are accepted: dying of the signal, or exiting with 128 plus its
        // number, which is 143 for SIGTERM and 129 for SIGHUP.
        EXPECT_TRUE(status.signal == sig || status.code == 128 + sig)
            << strsignal(sig) << " gave " << describe(status);
        EXPECT_TRUE(restored(h)) << strsignal(sig);
    }
}

TEST(TerminalLife, CrashesRestoreTheTerminal) {
    struct Crash {
        const char* mode;
        int signal;  // the status is this signal, or any failure when 0
    };
    for (const Crash crash : {Crash{"throw", 0}, Crash{"abort", SIGABRT}}) {
        PtyHarness h(demo(crash.mode));
        ASSERT_TRUE(up(h, crash.mode));
        // The demo crashes on this key, after up() has seen its screen, so there is a changed
        // terminal to restore.
        h.type("x");
        ASSERT_TRUE(h.wait_for_exit()) << crash.mode << ": " << exit_text(h);
        const ExitStatus status = *h.exit_status();
        // For the exception only success is ruled out. The parentheses around ExitStatus{0, 0} are
        // needed because the preprocessor would otherwise split the macro's arguments at the comma
        // inside the braces.
        if (crash.signal != 0)
            EXPECT_EQ(status.signal, crash.signal) << crash.mode << " gave " << describe(status);
        else
            EXPECT_NE(status, (ExitStatus{0, 0})) << crash.mode;
        EXPECT_TRUE(restored(h)) << crash.mode;
    }
}

TEST(TerminalLife, SuspendRestoresAndResumeRepaints) {
    PtyHarness h(demo("colours"));
    ASSERT_TRUE(up(h, "colours"));
    // Both pictures are taken before the stop, as the reference for the repaint.
    const std::string glyphs = h.screen().glyph_picture();
    const std::string attributes = h.screen().attribute_picture();

    h.signal(SIGTSTP);
    ASSERT_TRUE(h.wait_until([&] { return h.stopped(); })) << "SIGTSTP did not stop it";
    // The last output can still be on its way when the stop is noticed, so the restored state is
    // polled as well. The cast is needed because an AssertionResult converts to bool only
    // explicitly.
    EXPECT_TRUE(h.wait_until([&] { return static_cast<bool>(restored(h)); }))
        << "while suspended: " << restored(h).message();

    h.signal(SIGCONT);
    // The alternate screen is part of the condition, since the right picture painted over the
    // user's main screen would be wrong too.
    EXPECT_TRUE(h.wait_until([&] {
        return h.screen().alternate_screen() && h.screen().glyph_picture() == glyphs &&
               h.screen().attribute_picture() == attributes;
    })) << "after the resume:\n"
        << h.screen().glyph_picture();
    h.press("Esc");
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    EXPECT_TRUE(restored(h));
}

TEST(TerminalLife, CtrlZSuspendsAndResumeRepaints) {
    PtyHarness h(demo("keys"));
    ASSERT_TRUE(up(h, "keys"));
    h.press("a");
    // The picture must already contain this key, or the repaint after the resume would be compared
    // with an older screen.
    ASSERT_TRUE(h.wait_until([&] { return key_count(h) == 1; }));
    const std::string glyphs = h.screen().glyph_picture();

    h.press("Ctrl+z");
    ASSERT_TRUE(h.wait_until([&] { return h.stopped(); })) << "Ctrl+Z did not suspend";
    EXPECT_TRUE(h.wait_until([&] { return static_cast<bool>(restored(h)); }))
        << "while suspended: " << restored(h).message();

    h.signal(SIGCONT);
    EXPECT_TRUE(h.wait_until([&] {
        return h.screen().alternate_screen() && h.screen().glyph_picture() == glyphs;
    })) << "after the resume:\n"
        << h.screen().glyph_picture();
    h.press("b");
    EXPECT_TRUE(h.wait_until([&] { return key_count(h) == 2; }))
        << "Ctrl+Z was also given as a key, or keys stopped after the resume";
    // Together with a count of 2 this shows that b was the second key: had Ctrl+Z been counted, b
    // would have been the third.
    EXPECT_EQ(shown_key(h), "62");
    h.press("q");
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    EXPECT_TRUE(restored(h));
}

TEST(TerminalLife, RunTimeErrorIsReportedOnStandardErrorAfterRestore) {
    PtyHarness h(demo("error"));
    ASSERT_TRUE(up(h, "error"));
    h.type("x");
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    EXPECT_EQ(describe(*h.exit_status()), "exit 1");
    EXPECT_TRUE(restored(h));
    // After the alternate screen is left, the report comes once, on the user's screen.
    const std::string& out = h.output();
    // The search runs backwards to find the last time the alternate screen was left, so only what
    // follows the final restore is examined. The check for npos has to stay fatal, since substr
    // would throw on it.
    const auto left = out.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << "the alternate screen was never left";
    const std::string after = out.substr(left);
    // The number after the colon is left open. The expression needs a name because the iterators
    // below keep a pointer to it and do not accept a temporary.
    const std::regex report("Error 5 at pgm-ctr: [0-9]+");
    EXPECT_EQ(std::distance(std::sregex_iterator(after.begin(), after.end(), report),
                            std::sregex_iterator()),
              1)
        << "after restore: " << after;
    // The text among the output bytes does not prove that the user can read it, so the report is
    // also looked for on the screen itself.
    EXPECT_TRUE(h.wait_for_text_anywhere("Error 5 at pgm-ctr: ")) << h.screen().glyph_picture();
    EXPECT_NE(after.find("console_demo: argument out of range"), std::string::npos)
        << "the cause in words: " << after;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro when the sanitizer is on.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang is asked through __has_feature. The question stands in an #if of its own, because a
// compiler without __has_feature could not parse the call even behind a defined() check on the
// same line.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(TerminalLife, OutOfMemoryIsRunTimeError14AfterRestore) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator ends the program itself";
    HarnessOptions options = demo("memory");
    // Captured apart from the terminal, standard error can be compared as a whole: regex_match
    // must cover the entire text, so a single extra line would fail the test.
    options.capture_stderr = true;
    PtyHarness h(options);
    ASSERT_TRUE(up(h, "memory"));
    h.type("x");
    ASSERT_TRUE(h.wait_for_exit(milliseconds{20000})) << exit_text(h);
    EXPECT_EQ(describe(*h.exit_status()), "exit 1");
    EXPECT_TRUE(restored(h));
    EXPECT_TRUE(std::regex_match(h.error_output(),
                                 std::regex("Error 14 at pgm-ctr: [0-9]+\nconsole_demo: out of "
                                            "memory\n")))
        << h.error_output();
}

TEST(TerminalLife, RefusesWhenStandardInputIsNotATerminal) {
    HarnessOptions options = demo("glyphs");
    options.stdin_from_null = true;
    options.capture_stderr = true;
    PtyHarness h(options);
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    EXPECT_NE(describe(*h.exit_status()), "exit 0");
    const std::string& message = h.error_output();
    // The first newline being the last character means exactly one line. The check for an empty
    // message is needed: size() - 1 would wrap around to npos, which is also what find returns,
    // and silence would pass.
    EXPECT_TRUE(!message.empty() && message.find('\n') == message.size() - 1)
        << "expected one line on standard error, got: " << message;
    // The program has to refuse before it sends anything, which is why this test waits for the
    // exit and not for a screen.
    EXPECT_EQ(h.output(), "") << "the terminal was touched";
    EXPECT_EQ(h.modes_changed(), "");
}

TEST(TerminalLife, HelpAndVersionDoNotTouchTheTerminal) {
    const std::pair<const char*, const char*> cases[] = {
        {"--help", "usage: console_demo"}, {"/?", "usage: console_demo"}, {"--version", "1.0.0"}};
    for (const auto& [option, text] : cases) {
        // The option takes the place of the mode. The program ends by itself, so no key is sent
        // and no screen awaited.
        HarnessOptions options = demo(option);
        PtyHarness h(options);
        ASSERT_TRUE(h.wait_for_exit()) << option << ": " << exit_text(h);
        EXPECT_EQ(describe(*h.exit_status()), "exit 0") << option;
        EXPECT_NE(h.output().find(text), std::string::npos) << option << ": " << h.output();
        // A single escape character would already mean that the terminal was being controlled,
        // which would also spoil the text when it is piped elsewhere.
        EXPECT_EQ(h.output().find('\x1b'), std::string::npos)
            << option << " sent escape sequences: " << h.output();
        EXPECT_EQ(h.modes_changed(), "") << option;
    }
}

// An Esc delay nobody could mean (here 23 days, and one past any number) waits a few seconds.
TEST(TerminalKeys, AnEscDelayPastAFewSecondsIsCut) {
    // ESCDELAY is in milliseconds. The second value has 20 digits and does not fit in 64 bits, so
    // the conversion of the number is tested along with the limit.
    for (const char* delay : {"2000000000", "99999999999999999999"}) {
        HarnessOptions options = demo("keys");
        options.set_environment = {{"ESCDELAY", delay}};
        PtyHarness h(options);
        ASSERT_TRUE(up(h, "keys")) << "ESCDELAY=" << delay;
        h.send("\x1b");
        // The Esc must still be held back after one second, which shows that the large value was
        // cut and not dropped. The next wait gives it up to nine seconds more.
        EXPECT_FALSE(h.wait_for_text(1, "key 1B", milliseconds{1000}))
            << "ESCDELAY=" << delay << ": the delay was not kept at all";
        EXPECT_TRUE(h.wait_for_text(1, "key 1B", milliseconds{9000}))
            << "ESCDELAY=" << delay << ": Esc still waits";
        h.press("q");
        ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
    }
}

TEST(TerminalIdle, PollingForKeysCostsNoCpuAndSendsNothing) {
    PtyHarness h(demo("idle"));
    ASSERT_TRUE(up(h, "idle"));
    h.pause(milliseconds{200});  // let start-up work settle
    const double before = h.cpu_seconds();
    // The size is kept as a number, since the output may grow during the pause. Afterwards it is
    // also the offset from which unexpected bytes are printed.
    const std::size_t sent = h.output().size();
    h.pause(milliseconds{2000});
    const double used = h.cpu_seconds() - before;
    // 0.1 seconds in 2 is 5 % of one processor, far below what a loop polling without sleeping
    // would use.
    EXPECT_LT(used, 0.1) << "CPU seconds over 2 s of polling";
    EXPECT_EQ(h.output().size(), sent)
        << "output while nothing changed: " << h.output().substr(sent);
    h.press("Esc");
    ASSERT_TRUE(h.wait_for_exit()) << exit_text(h);
}

}  // namespace
}  // namespace ferrule::test
