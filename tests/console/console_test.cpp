/*
 * Runs console calls against a display held in memory and compares the cells, attributes, cursor,
 * keys and exit status they leave with fixed expectations. Each test hands its steps to
 * run_on_backend, which runs them as a program on a MemoryBackend and returns its status; the
 * display can still be examined afterwards. What must be seen while the program runs, such as the
 * window-relative cursor, is copied to locals inside the steps. Four tests are tables whose cases
 * each get a new display, so no window, colour or key carries over.
 */
#include "platform/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/memory_backend.h"
#include "tests/support/screen_picture.h"

namespace ferrule {
namespace {

using test::MemoryBackend;

// A row of the screen, or part of it, as the test expects it.
struct RowText {
    // Row and column count from 1 on the whole screen, whatever window the steps set.
    int row;
    int column;
    // Its length is also the number of cells compared, so trailing spaces assert blank cells.
    std::string text;
};

struct LayoutCase {
    const char* name;
    std::function<void()> steps;
    std::vector<RowText> rows;
    int cursor_row;  // as cursor_row() gives it, relative to the window
    int cursor_column;
};

// Marks every cell of the screen, so that a test can see which cells an operation changed.
void fill_with_dots() {
    set_view(1, 1, 80, 25);
    for (int r = 1; r <= 25; ++r) {
        locate(r, 1);
        // The last row stops one short of the bottom-right corner, the cell after which a further
        // character would scroll.
        write_text(std::string(r == 25 ? 79 : 80, '.'));
    }
}

TEST(ConsoleLayout, WindowWrapScrollAndLocate) {
    const std::vector<LayoutCase> cases = {
        {"a text filling the bottom row, then end_line, leaves an empty row",
         [] {
             // Two scrolls happen here: one because row 3 is full, one for end_line. The text
             // therefore climbs from row 3 to row 1.
             set_view(1, 1, 10, 3);
             locate(3, 1);
             write_text("ABCDEFGHIJ");
             end_line();
         },
         {{1, 1, "ABCDEFGHIJ"}, {2, 1, "          "}, {3, 1, "          "}},
         3,
         1},
        {"the bottom-right cell is written without scrolling",
         [] {
             fill_with_dots();
             locate(1, 1);
             write_text("top");
             // The cursor stays on the corner cell after the write, so column 80 is expected, not
             // 81 or 1.
             locate(25, 80);
             write_text("X");
         },
         {{1, 1, "top....."}, {25, 78, "..X"}},
         25,
         80},
        {"the character after the bottom-right cell scrolls first",
         [] {
             set_view(1, 1, 10, 2);
             locate(1, 1);
             write_text("first");
             // X waits in the corner until Y arrives; then "first" scrolls off the top, X rises to
             // row 1 and Y opens row 2.
             locate(2, 10);
             write_text("X");
             write_text("Y");
         },
         {{1, 1, "         X"}, {2, 1, "Y         "}},
         2,
         2},
        {"a window of one row wraps onto itself",
         [] {
             // After ten characters the single row scrolls away, leaving K and L in columns 1 and
             // 2 and the cursor at 3.
             set_view(1, 5, 10, 5);
             write_text("ABCDEFGHIJKL");
         },
         {{5, 1, "KL        "}},
         1,
         3},
        {"a window set with swapped corners",
         [] {
             fill_with_dots();
             // The corners are put in order: columns 3 to 10, rows 3 to 5. Row 3 thus shows two
             // dots, eight window cells, then dots again.
             set_view(10, 5, 3, 3);
             clear_screen();
             write_text("in");
         },
         {{2, 1, "............"}, {3, 1, "..in      .."}, {5, 1, "..        .."}, {6, 1, "...."}},
         1,
         3},
        {"row 25 below a window that ends higher is the screen's row 25",
         [] {
             set_view(4, 3, 76, 22);
             // Both coordinates are the screen's here: "status" starts at screen column 4, where
             // counting from the window's left edge would give column 7.
             locate(25, 4);
             write_text("status");
         },
         {{25, 1, "   status "}},
         25,
         10},
        {"a text longer than the window's width wraps",
         [] {
             // Seven characters cannot fit any row of five, so the text is split: five on row 1,
             // two on row 2.
             set_view(1, 1, 5, 3);
             write_text("ABCDEFG");
         },
         {{1, 1, "ABCDE"}, {2, 1, "FG   "}},
         2,
         3},
        {"a text that fits the width but not the rest of the row starts a new row",
         [] {
             set_view(1, 1, 10, 3);
             // Six and five make 11, one more than the width, so the second text moves whole to
             // row 2 and columns 7 to 10 stay blank.
             write_text("ABCDEF");
             write_text("GHIJK");
         },
         {{1, 1, "ABCDEF    "}, {2, 1, "GHIJK     "}},
         2,
         6},
        {"a character in the right column moves to the next row",
         [] {
             set_view(1, 1, 4, 3);
             // D fills the right column, which already moves the cursor to row 2; end_line then
             // moves it to row 3, leaving row 2 empty.
             write_text("ABCD");
             end_line();
             write_text("E");
         },
         {{1, 1, "ABCD"}, {2, 1, "    "}, {3, 1, "E   "}},
         3,
         2},
        {"control codes are written as glyphs",
         [] { write_text(std::string("\x07\x0D\x0A\x00\x1B", 5)); },
         {{1, 1, std::string("\x07\x0D\x0A\x00\x1B ", 6)}},
         1,
         6},
        {"scrolling moves only the window",
         [] {
             fill_with_dots();
             // The window is columns 3 to 6 of rows 2 and 3. The last end_line scrolls "cd" up to
             // row 2, and the dots around it must not move.
             set_view(3, 2, 6, 3);
             clear_screen();
             write_text("ab");
             end_line();
             write_text("cd");
             end_line();
         },
         {{1, 1, "........"}, {2, 1, "..cd  ...."}, {3, 1, "..    ...."}, {4, 1, "........"}},
         2,
         1},
        {"locate counts from the window's top left",
         [] {
             set_view(4, 5, 75, 22);
             locate(1, 3);
             write_text("T");
             // An absent coordinate keeps its value. S goes to row 1, column 1 and leaves the
             // cursor at column 2, so locate(18) puts B there: screen row 22, column 5.
             locate(std::nullopt, 1);
             write_text("S");
             locate(18);
             write_text("B");
         },
         {{5, 4, "S T"}, {22, 4, " B"}},
         18,
         3},
    };
    for (const LayoutCase& c : cases) {
        MemoryBackend display;
        int row = 0, column = 0;
        // The cursor is read before the program ends, while the case's window is still in force.
        run_on_backend(display, BreakMode::deferred, [&] {
            c.steps();
            row = cursor_row();
            column = cursor_column();
        });
        for (const RowText& expected : c.rows)
            EXPECT_EQ(test::row_text(display.cells(), expected.row, expected.column,
                                     static_cast<int>(expected.text.size())),
                      expected.text)
                << c.name << ", row " << expected.row << "\n"
                << test::glyph_picture(display.cells(), 1, 6);
        EXPECT_EQ(row, c.cursor_row) << c.name;
        EXPECT_EQ(column, c.cursor_column) << c.name;
    }
}

TEST(ConsoleLayout, ScrollingBlanksTheNewRowInTheCurrentColours) {
    MemoryBackend display;
    run_on_backend(display, BreakMode::deferred, [] {
        set_view(1, 1, 80, 2);
        set_colors(14, 1);
        locate(2, 1);
        write_text("x");
        // Colours change between the text and the scroll, to tell them apart: x keeps 14 on 1
        // (0x1E) as it moves up, and the new row gets 15 on 4 (0x4F).
        set_colors(15, 4);
        end_line();
    });
    EXPECT_EQ(display.character(1, 1), 'x');
    EXPECT_EQ(display.attribute(1, 1), 0x1E);
    EXPECT_EQ(test::row_text(display.cells(), 2), std::string(80, ' '));
    EXPECT_EQ(display.attribute(2, 1), 0x4F);
    EXPECT_EQ(display.attribute(2, 80), 0x4F);
    EXPECT_EQ(display.attribute(3, 1), 0x07) << "the row below the window is left alone";
}

TEST(ConsoleLayout, ClearScreenFillsTheWindowOnly) {
    MemoryBackend display;
    run_on_backend(display, BreakMode::deferred, [] {
        set_colors(15, 1);
        // set_view takes column before row, while locate and the display's accessors take row
        // before column.
        set_view(4, 5, 75, 22);
        clear_screen();
    });
    EXPECT_EQ(display.attribute(5, 4), 0x1F);
    EXPECT_EQ(display.attribute(22, 75), 0x1F);
    // The next four cells each lie one step outside an edge: left, top, bottom and right.
    EXPECT_EQ(display.attribute(5, 3), 0x07);
    EXPECT_EQ(display.attribute(4, 4), 0x07);
    EXPECT_EQ(display.attribute(23, 75), 0x07);
    EXPECT_EQ(display.attribute(22, 76), 0x07);
    // The display counts from the screen's corner, so the window's top-left cell is row 5, column
    // 4.
    EXPECT_EQ(display.cursor_row(), 5);
    EXPECT_EQ(display.cursor_column(), 4);
}

struct ColourCase {
    const char* name;
    std::function<void()> steps;
    // Low four bits hold the foreground, bits 4 to 6 the background and bit 7 blinking. Foreground
    // 31 on 1 is 15 with blinking: 0x80 + 0x10 + 0x0F = 0x9F.
    std::uint8_t attribute;
};

TEST(ConsoleColours, AttributeOfWrittenText) {
    const std::vector<ColourCase> cases = {
        {"white on blue", [] { set_colors(15, 1); }, 0x1F},
        {"foreground 16-31 blinks", [] { set_colors(31, 1); }, 0x9F},
        {"foreground 16 is blinking black", [] { set_colors(16, 7); }, 0xF0},
        {"backgrounds 8-15 act as 0-7", [] { set_colors(14, 9); }, 0x1E},
        {"background 15 acts as 7", [] { set_colors(0, 15); }, 0x70},
        {"foreground alone keeps the background",
         [] {
             set_colors(2, 4);
             set_colors(11);
         },
         0x4B},
        {"background alone keeps the foreground",
         [] {
             set_colors(12, 4);
             set_colors(std::nullopt, 3);
         },
         0x3C},
        {"a plain foreground ends blinking",
         [] {
             // 20 is colour 4 with blinking. Setting plain 4 must clear bit 7 as well, giving 0x14
             // rather than 0x94.
             set_colors(20, 1);
             set_colors(4);
         },
         0x14},
        {"the border alone changes no text colour",
         [] {
             // The third argument is the border. Leaving the first two absent keeps 7 on 3, which
             // is 0x37.
             set_colors(7, 3, 3);
             set_colors(std::nullopt, std::nullopt, 0);
         },
         0x37},
    };
    for (const ColourCase& c : cases) {
        MemoryBackend display;
        run_on_backend(display, BreakMode::deferred, [&] {
            c.steps();
            write_text("A");
        });
        EXPECT_EQ(display.attribute(1, 1), c.attribute) << c.name;
    }
}

TEST(ConsoleColours, BorderAndBrightBackgroundsReachTheDisplay) {
    MemoryBackend display;
    // Starts as true so that the check for false fails if the steps never reach the assignment.
    bool bright_before = true;
    run_on_backend(display, BreakMode::deferred, [&] {
        set_colors(std::nullopt, std::nullopt, 3);
        read_key();
        bright_before = display.bright_backgrounds();
        enable_bright_backgrounds();
    });
    EXPECT_FALSE(bright_before) << "until switched, bit 7 blinks";
    EXPECT_TRUE(display.bright_backgrounds());
    EXPECT_EQ(display.border(), 3);
}

struct ErrorCase {
    const char* name;
    std::function<void(int&)> steps;  // sets the line the error is raised at, then raises it
};

// Inside a macro __LINE__ is the line where the macro is used, so the stored number and the call
// share one line. Commas within the call's own parentheses do not split the argument.
#define AT_THIS_LINE(call) \
    [](int& line) {        \
        line = __LINE__;   \
        call;              \
    }

TEST(ConsoleErrors, OutOfRangeArgumentsStopWithError5) {
    const std::vector<ErrorCase> cases = {
        {"window column 0", AT_THIS_LINE(set_view(0, 1, 80, 25))},
        {"window column 81", AT_THIS_LINE(set_view(1, 1, 81, 25))},
        {"window row 0", AT_THIS_LINE(set_view(1, 0, 80, 25))},
        {"window row 26", AT_THIS_LINE(set_view(1, 1, 80, 26))},
        {"foreground 32", AT_THIS_LINE(set_colors(32))},
        {"foreground -1", AT_THIS_LINE(set_colors(-1))},
        {"background 16", AT_THIS_LINE(set_colors(1, 16))},
        {"border 16", AT_THIS_LINE(set_colors(std::nullopt, std::nullopt, 16))},
        {"row 0", AT_THIS_LINE(locate(0, 1))},
        {"column 0", AT_THIS_LINE(locate(1, 0))},
        {"column 81", AT_THIS_LINE(locate(1, 81))},
        {"row past a window",
         [](int& line) {
             // Row 21 is the first below this window; row 25 would not do, as it is accepted even
             // outside the window.
             set_view(1, 1, 80, 20);
             // The failing call must stay on the very next line, or the expected number no longer
             // matches the report.
             line = __LINE__ + 1;
             locate(21, 1);
         }},
        {"column past a window",
         [](int& line) {
             // Columns 10 to 20 make a window 11 wide, so 12 is the first column outside it.
             set_view(10, 1, 20, 20);
             line = __LINE__ + 1;
             locate(1, 12);
         }},
        {"row 25 inside a full-screen window is fine, 26 is not",
         [](int& line) {
             // Were this call refused, `line` would still be 0 and the report would not match.
             locate(25, 1);
             line = __LINE__ + 1;
             locate(26, 1);
         }},
    };
    for (const ErrorCase& c : cases) {
        MemoryBackend display;
        std::string report;
        int line = 0;
        const int status = run_on_backend(
            display, BreakMode::deferred, [&] { c.steps(line); }, &report);
        EXPECT_EQ(status, kRuntimeErrorStatus) << c.name;
        EXPECT_EQ(report, "Error 5 at pgm-ctr: " + std::to_string(line)) << c.name;
    }
}

TEST(ConsoleErrors, ReportStandsOnANewLineOfTheWindowIn7On0) {
    MemoryBackend display;
    std::string report;
    const int status = run_on_backend(
        display, BreakMode::deferred,
        [] {
            set_view(4, 5, 75, 22);
            set_colors(14, 1);
            write_text("page");
            // The foreground is out of range, so this call raises the error while the colours are
            // 14 on 1 and the cursor stands after "page".
            set_colors(99);
        },
        &report);
    EXPECT_NE(status, 0);
    const std::string expected = report;
    ASSERT_EQ(expected.rfind("Error 5 at pgm-ctr: ", 0), 0u) << expected;
    EXPECT_EQ(test::row_text(display.cells(), 5, 4, 4), "page");
    EXPECT_EQ(test::row_text(display.cells(), 6, 4, static_cast<int>(expected.size())), expected);
    EXPECT_EQ(display.attribute(6, 4), 0x07);
    // The report starts at column 4, so its last character is at 3 plus its length; first and last
    // must both be 7 on 0, not the program's colours.
    EXPECT_EQ(display.attribute(6, 3 + static_cast<int>(expected.size())), 0x07);
}

TEST(ConsoleKeys, ExtendedKeysAreCharacterZeroThenTheScanCode) {
    MemoryBackend display;
    display.type_extended(59);
    display.type_text("a");
    // A key with a character yields that character alone; its scan code 28 does not appear in the
    // string.
    display.type(BiosKey{13, 28});
    display.type_extended(72);
    std::vector<std::string> keys;
    std::string waited;
    run_on_backend(display, BreakMode::deferred, [&] {
        for (int i = 0; i < 3; ++i) keys.push_back(read_key());
        waited = wait_key();
    });
    // The length is given because a plain literal would end at the zero character and lose the
    // scan code.
    EXPECT_EQ(keys, (std::vector<std::string>{std::string("\0\x3B", 2), "a", "\r"}));
    EXPECT_EQ(waited, std::string(1, '\0')) << "wait_key gives only the first character";
}

TEST(ConsoleKeys, PollingWithoutWorkWaitsButWorkAnswersAtOnce) {
    MemoryBackend display;
    run_on_backend(display, BreakMode::deferred, [&] {
        EXPECT_EQ(read_key(), "");
        write_text("x");  // work on the console between polls
        EXPECT_EQ(read_key(), "") << "a poll after work must not wait";
        EXPECT_EQ(read_key_now(), "") << "a poll between work the console does not see";
        // No key is scripted, so a poll that waits shows itself as ScriptExhausted. It is caught
        // within the steps, so the exception does not leave them.
        EXPECT_THROW(read_key(), test::ScriptExhausted) << "a poll after nothing may wait";
    });
}

struct BreakCase {
    const char* name;
    BreakMode mode;
    std::function<void(MemoryBackend&)> script;
    std::function<void()> steps;
    int status;
    // Blanks at the end, or alone, show that the text after the break was not written.
    std::string row1;  // what stands at the start of row 1 at the end
};

TEST(ConsoleBreak, CtrlBreakEndsTheProgramAsItsModeSays) {
    const std::vector<BreakCase> cases = {
        {"deferred: ends at the next key taken, which is not given", BreakMode::deferred,
         [](MemoryBackend& d) {
             d.type(kBreakKey);
             d.type_extended(60);
         },
         [] {
             // The loop has no exit of its own: the break has to end the program, and before "KEY"
             // is written for the key queued behind it.
             for (;;) {
                 std::string key = read_key();
                 if (!key.empty()) write_text("KEY");
             }
         },
         kBreakStatus, "   "},
        {"deferred: ends at the next text output", BreakMode::deferred,
         [](MemoryBackend& d) { d.type(kBreakKey); },
         [] {
             write_text("before");
             // Polls until the break has been noticed. Being deferred, it lets the program go on
             // to the next write_text, which ends it before "after" appears.
             while (read_key().empty() && !console().break_requested()) {
             }
             write_text("after");
         },
         kBreakStatus, "before "},
        {"deferred: a wait for a key ends at once", BreakMode::deferred,
         [](MemoryBackend& d) { d.type(kBreakKey); },
         [] {
             wait_key();
             write_text("after");
         },
         kBreakStatus, "     "},
        {"immediate: ends at once", BreakMode::immediate,
         [](MemoryBackend& d) {
             d.type(kBreakKey);
             // This key would let the loop finish and "after" be written if the break did not end
             // the program first.
             d.type_text("x");
         },
         [] {
             while (read_key().empty()) {
             }
             write_text("after");
         },
         kBreakStatus, "     "},
    };
    for (const BreakCase& c : cases) {
        MemoryBackend display;
        c.script(display);
        const int status = run_on_backend(display, c.mode, c.steps);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(test::row_text(display.cells(), 1, 1, static_cast<int>(c.row1.size())), c.row1)
            << c.name;
    }
}

TEST(ConsoleVideo, EachDisplayShowsItsOwnSegment) {
    for (bool monochrome : {false, true}) {
        MemoryBackend display(monochrome);
        int mode = 0;
        run_on_backend(display, BreakMode::deferred, [&] {
            mode = video_mode();
            // Both segments are written whichever display is attached, and the one not displayed
            // must leave no trace. A cell is its character byte followed by its attribute byte,
            // hence the + 1 below.
            text_screen_memory(kColourSegment)[cell_offset(1, 1)] = 'C';
            text_screen_memory(kMonochromeSegment)[cell_offset(1, 2)] = 'M';
            text_screen_memory(kColourSegment)[cell_offset(25, 80) + 1] = 0x1F;
        });
        EXPECT_EQ(mode, monochrome ? 7 : 3);
        EXPECT_EQ(display.character(1, 1), monochrome ? ' ' : 'C') << monochrome;
        EXPECT_EQ(display.character(1, 2), monochrome ? 'M' : ' ') << monochrome;
        EXPECT_EQ(display.attribute(25, 80), monochrome ? 0x07 : 0x1F) << monochrome;
    }
}

TEST(ConsoleVideo, DirectStoresAndConsoleOutputShareOneMemory) {
    MemoryBackend display;
    std::uint8_t seen = 0;
    run_on_backend(display, BreakMode::deferred, [&] {
        locate(2, 3);
        write_text("Q");
        seen = text_screen_memory(kColourSegment)[cell_offset(2, 3)];
        // A direct store does not move the cursor, which stands at column 4 after Q, so S lands on
        // this R.
        text_screen_memory(kColourSegment)[cell_offset(2, 4)] = 'R';
        write_text("S");
    });
    EXPECT_EQ(seen, 'Q');
    EXPECT_EQ(test::row_text(display.cells(), 2, 3, 2), "QS") << "the console overwrote R";
}

TEST(ConsoleCursor, VisibilityAndPositionReachTheDisplay) {
    MemoryBackend display;
    run_on_backend(display, BreakMode::deferred, [] {
        set_view(4, 3, 76, 22);
        locate(2, 5);
        set_cursor_visible(false);
    });
    EXPECT_FALSE(display.cursor_visible());
    // Window row 2 below a top of 3 is screen row 4, and window column 5 from a left edge of 4 is
    // screen column 8.
    EXPECT_EQ(display.cursor_row(), 4);
    EXPECT_EQ(display.cursor_column(), 8);
}

}  // namespace
}  // namespace ferrule
