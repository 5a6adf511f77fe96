/*
 * Builds the 80 by 25 screen the help viewer should show and reports where a terminal's screen
 * departs from it. The expected screen is painted in layers, so the order of the calls decides
 * what stays visible: frame rectangles, key bar, key labels, title bar, and last the page, which
 * with_page clears and rewrites. differences then walks the rows asked for, lets matches judge
 * each pair of cells and words both sides with describe. For a monochrome terminal the expected
 * colours first go through a style table.
 */
#include "tests/helpview/expected_screen.h"

#include <sstream>

#include <gtest/gtest.h>

#include "platform/utf8.h"

namespace ferrule::helpview::test {

namespace {

// The fixed screen, painted in this order; later rectangles cover earlier ones.
struct Rectangle {
    int top, bottom, left, right;
    char32_t glyph;
    int foreground, background;
};

// Row 1 is left out because the key bar fills it. The shaded background must come first, since it
// spans all other rows and would cover whatever was painted before it.
constexpr Rectangle kFrame[] = {
    {2, 25, 1, 80, U'░', 15, 1},                                // shaded background
    {4, 4, 4, 75, U'▀', 15, 1},                                 // top edge
    {23, 23, 4, 75, U'▄', 15, 1},                               // bottom edge
    {4, 23, 3, 3, U'█', 15, 1},                                 // sides, corners included
    {4, 23, 76, 76, U'█', 15, 1}, {5, 22, 4, 75, U' ', 15, 1},  // the blank page area
    {4, 23, 77, 78, U'░', 7, 0},                                // shadow on the right
    {24, 24, 5, 78, U'░', 7, 0},                                // shadow below
};

// Exactly 80 characters, one for each column of row 1. The gaps before the words leave room for
// the labels: columns 10 and 11 are blank for F2, and Run starts at column 12.
constexpr std::u32string_view kKeyBar =
    U"   Help    Run    Dos    View    Find    Profile    Dupes    Move    Del│       ";

struct Label {
    std::u32string_view text;
    int column;
};

constexpr Label kLabels[] = {{U"F1", 2},  {U"F2", 10}, {U"F3", 17}, {U"F4", 24}, {U"F5", 32},
                             {U"F6", 40}, {U"F7", 51}, {U"F8", 60}, {U"F9", 68}, {U" Esc ", 75}};

// The parentheses matter: braces would make a string of two characters, 30 and a blank. Two of
// these around the 14 characters of the title give 74, columns 3 to 76, the full width of the
// frame without its shadow.
const std::u32string kThirty(30, U' ');

std::string utf8(char32_t glyph) {
    std::string out;
    append_utf8(out, glyph);
    return out;
}

// How a terminal without colours shows the colours of this screen: bright foregrounds bold,
// a background lighter than its foreground in reverse video.
struct Style {
    int foreground, background;
    bool bold, reverse;
};

// Each colour pair painted below needs an entry here, and so does an untouched cell, 7 on 0, which
// shares the shadow's. No pair occurs twice, so the order of the entries has no effect.
constexpr Style kMonochromeStyles[] = {
    {15, 1, true, false},  // frame, page text
    {14, 1, true, false},  // page titles
    {7, 0, false, false},  // shadow
    {15, 4, true, false},  // title bar
    {0, 15, false, true},  // key bar
    {12, 15, true, true},  // key labels
};

Style monochrome_style(const ExpectedCell& cell) {
    for (const Style& style : kMonochromeStyles)
        if (style.foreground == cell.foreground && style.background == cell.background)
            return style;
    // ADD_FAILURE marks the test as failed but carries on, so the caller still gets a style: the
    // empty one, plain and not reversed.
    ADD_FAILURE() << "no monochrome style for " << cell.foreground << " on " << cell.background;
    return {};
}

std::string describe(const ferrule::test::ScreenCell& cell, Rendering rendering) {
    std::ostringstream out;
    out << '\'' << utf8(cell.glyph) << "' ";
    if (rendering == Rendering::colour)
        out << cell.dos_foreground() << " on " << cell.dos_background();
    else
        out << (cell.bold ? "bold" : "plain") << (cell.reverse ? " reverse" : "");
    return out.str();
}

std::string describe(const ExpectedCell& cell, Rendering rendering) {
    std::ostringstream out;
    out << '\'' << utf8(cell.glyph) << "' ";
    if (rendering == Rendering::colour) {
        out << cell.foreground << " on " << cell.background;
    } else {
        const Style style = monochrome_style(cell);
        out << (style.bold ? "bold" : "plain") << (style.reverse ? " reverse" : "");
    }
    return out.str();
}

// The glyph is compared first, so a wrong character settles it without a style lookup. A blinking
// cell never matches, and in monochrome the shown colours are not looked at.
bool matches(const ferrule::test::ScreenCell& shown, const ExpectedCell& expected,
             Rendering rendering) {
    if (shown.glyph != expected.glyph) return false;
    if (rendering == Rendering::colour)
        return shown.dos_foreground() == expected.foreground &&
               shown.dos_background() == expected.background && !shown.blink;
    const Style style = monochrome_style(expected);
    return shown.bold == style.bold && shown.reverse == style.reverse && !shown.blink;
}

}  // namespace

// Bounds are inclusive, and a range whose end lies before its start paints nothing. Rows must stay
// within 1 to 25 and columns within 1 to 80, as at does not check them.
void ExpectedScreen::fill(int top, int bottom, int left, int right, char32_t glyph, int foreground,
                          int background) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) at(r, c) = {glyph, foreground, background};
}

// Each code point takes one column, and the text is neither wrapped nor clipped. A page line
// starts at column 4, so 72 characters reach column 75 and one more would overwrite the right side
// of the frame.
void ExpectedScreen::write(int row, int column, std::u32string_view text, int foreground,
                           int background) {
    for (char32_t glyph : text) at(row, column++) = {glyph, foreground, background};
}

// Tests look pages up by key number minus one, so F2 must stay at index 1. The texts are compared
// glyph by glyph, blanks included. A page has room for 16 body lines, rows 7 to 22, and the F1
// page uses them all.
const std::vector<Page>& help_pages() {
    static const std::vector<Page> pages = {
        {"F1",
         U"F1 ═► General:",
         {
             {U"  To select:"},
             {U"   Use the Letter, ↑ ↓, PgUp, PgDn, Home, and End action keys."},
             {U"  Hi-lite bar at:"},
             {U"   ► * ◄ = [Enter] select working directory."},
             {U"   ► A ◄ = [Enter] select directory A:\\"},
             {U"   ► C ◄ = [Enter] select directory C:\\"},
             {U"   ► DIR = [Enter] select sub-directory."},
             {U"   FileName ═► Press F2..F9 to run, find, profile, find dupes,"},
             {U"   move, or delete file."},
             {U""},
             {U"  ■ To SEARCH for a file or sub-directory, press first letter"},
             {U"    of filename. Hi-lite bar then moves to first file beginning"},
             {U"    with that letter. Continue to press letter key until file is"},
             {U"    found or select another directory to search."},
             {U"  ■ Press [SPACEBAR] or [ENTER] to move to ► * ◄ from file list."},
             {U"    < See also, F5 Find >"},
         }},
        {"F2",
         U"F2 ═► Run:",
         {
             {U"  ■ To RUN a program, move Hi-Lite bar to filename. Press F2."},
             {U"    Use Associate File to pass an argument."},
             {U"    Ex: Filename  > XCOPY.EXE"},
             {U"        Associate > A:\\*.* B:"},
             {U"        [Enter]"},
             {U"        { Copies all files on the A drive to B drive }"},
         }},
        {"F3",
         U"F3 ═► Dos:",
         {
             {U"   Press F3 to execute a DOS command or exit to DOS."},
             {U"   Use the ↑ ↓ keys to select option."},
         }},
        {"F4",
         U"F4 ═► View:",
         {
             {U"  ■ To VIEW a file, move Hi-Lite bar to select file, then press F4."},
         }},
        {"F5",
         U"F5 ═► Find:",
         {
             {U"   Press F5, enter filename.ext[??*.*] at prompt and Ferrule will"},
             {U"   search the disk for you. If the FIRST occurance of the filename"},
             {U"   is found, Ferrule will change to that directory and Hi-Lite the"},
             {U"   filename. Filename is now the selected file."},
         }},
        {"F6",
         U"F6 ═► Profile:",
         {
             {U"   Move Hi-Lite bar to select file.  Press F6 to view file's"},
             {U"   attribute, size, date/time stamp; Directory information, disk"},
             {U"   size and free disk space."},
         }},
        {"F7",
         U"F7 ═► Dupes:",
         {
             {U"   To locate duplicate files on the current drive, move Hi-Lite"},
             {U"   bar to select file, press F7.  If any duplicate files are found,"},
             {U"   you will be asked whether or not to delete duplicate file."},
             {U"   Press Y to delete file or N to skip file and continue searching."},
         }},
        {"F8",
         U"F8 ═► Move:",
         {
             {U"   To move a file to a new location, move Hi-Lite bar to select"},
             {U"   file, press F8.   Use the ↑ ↓ keys to select whether to move or"},
             {U"   copy the file. [ Enter ]  At the prompt, type in new location's"},
             {U"   path. [ i.e., \\DIRECTORY\\SUB-DIRECTORY\\NEW-SUBDIRECTORY ] [ Enter ]"},
             {U"         [ A:\\ ] [ Enter ]"},
         }},
        {"F9",
         U"F9 ═► Del:",
         {
             {U"   To delete a file, move Hi-Lite bar to select file, press F9."},
             {U"   Press Y to delete the file or N to cancel."},
         }},
    };
    return pages;
}

// Kept out of help_pages, where the index follows from the function key. The last line has the
// colour of the titles, 14, instead of the default 15.
const Page& applets_page() {
    static const Page page = {"Esc",
                              U"Applets:",
                              {
                                  {U"  ■ Perpetual calendar ═► press Alt + C"},
                                  {U"  *"},
                                  {U"  *"},
                                  {U"  *"},
                                  {U""},
                                  {U"    Press any key to exit Help.", 14},
                              }};
    return page;
}

ExpectedScreen start_up_screen() {
    ExpectedScreen screen;
    for (const Rectangle& r : kFrame)
        screen.fill(r.top, r.bottom, r.left, r.right, r.glyph, r.foreground, r.background);
    screen.write(1, 1, kKeyBar, 0, 15);
    // The labels go over the bar just written. The blanks in the Esc label count too: columns 75
    // to 79 all change to 12 on 15.
    for (const Label& label : kLabels) screen.write(1, label.column, label.text, 12, 15);
    screen.write(3, 3, kThirty + U"Ferrule • Help" + kThirty, 15, 4);
    return with_page(screen, help_pages().front());
}

ExpectedScreen with_page(ExpectedScreen screen, const Page& page) {
    // Page row r is screen row r + 4, page column c screen column c + 3.
    screen.fill(5, 22, 4, 75, U' ', 15, 1);
    // Page row 1, column 3 is screen row 5, column 6. The body begins at page row 3, so screen row
    // 6 stays blank; an empty line paints nothing but still takes up its row.
    screen.write(5, 6, page.title, 14, 1);
    int row = 7;
    for (const PageLine& line : page.body) screen.write(row++, 4, line.text, line.foreground, 1);
    return screen;
}

std::string differences(const ferrule::test::TerminalScreen& shown, const ExpectedScreen& expected,
                        Rendering rendering, int first, int last) {
    std::ostringstream out;
    int count = 0;
    for (int r = first; r <= last; ++r)
        for (int c = 1; c <= 80; ++c) {
            const ferrule::test::ScreenCell cell = shown.cell(r, c);
            if (matches(cell, expected.at(r, c), rendering)) continue;
            // Counting goes on after 25 lines so that the last line can give the total: with 30
            // wrong cells, 25 are described and then "... 30 cells differ" follows.
            if (++count > 25) continue;
            out << "row " << r << " column " << c << ": shows " << describe(cell, rendering)
                << ", expected " << describe(expected.at(r, c), rendering) << '\n';
        }
    if (count > 25) out << "... " << count << " cells differ\n";
    return out.str();
}

}  // namespace ferrule::helpview::test
