// The report screen as a user meets it: the real program on a pseudo-terminal, its fixed
// screen compared cell by cell with one built here from the layout's description.

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/utf8.h"
#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"

namespace ferrule::sizewalk::test {
namespace {

using ferrule::test::PtyHarness;

constexpr int kAnyColour = -1;

// A default cell switches its whole check off through the zero glyph. Once a glyph is set,
// kAnyColour is honoured for the foreground only, so a checked cell needs a real background.
struct ExpectedCell {
    char32_t glyph = 0;  // 0: not checked
    int foreground = kAnyColour;
    int background = kAnyColour;
};

// The screen a test expects, painted in layers: each fill or write replaces what lay there before,
// so the order of calls decides the result. Rows and columns count from 1 as on the terminal, so
// row 25, column 80 is index 24 * 80 + 79 = 1999, the last of the 2000 cells. Nothing checks the
// range.
class ExpectedScreen {
  public:
    ExpectedCell& at(int row, int column) { return cells_[(row - 1) * 80 + column - 1]; }
    const ExpectedCell& at(int row, int column) const {
        return cells_[(row - 1) * 80 + column - 1];
    }
    void fill(int top, int bottom, int left, int right, ExpectedCell cell) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) at(r, c) = cell;
    }
    // Each char32_t takes one cell, and the text does not wrap at column 80.
    void write(int row, int column, std::u32string_view text, int foreground, int background) {
        for (char32_t glyph : text) at(row, column++) = {glyph, foreground, background};
    }

  private:
    std::vector<ExpectedCell> cells_ = std::vector<ExpectedCell>(25 * 80);
};

const std::u32string kTitle =
    U" Folder Tallies ∙ Ferrule Utilities for Linux, " SIZEWALK_RELEASE U" ";

// Everything but the report window and the status line from column 4 to 63: desktop, box
// with its edges and title, shadow and key hint.
ExpectedScreen fixed_screen() {
    ExpectedScreen screen;
    screen.fill(1, 25, 1, 80, {U' ', 7, 3});    // desktop
    screen.fill(1, 23, 1, 78, {U' ', 7, 1});    // box
    screen.fill(1, 1, 1, 78, {U'▀', 15, 1});    // top edge
    screen.fill(23, 23, 1, 78, {U'▄', 15, 1});  // bottom edge
    // Painted after the top and bottom edges, so the four corners become full blocks rather than
    // half ones.
    screen.fill(1, 23, 1, 1, {U'█', 15, 1});    // sides and corners
    screen.fill(1, 23, 78, 78, {U'█', 15, 1});  //
    screen.write(1, 14, kTitle, 15, 1);         // title
    // The shadow lies one cell right of and below the box: column 79 starts at row 2, and row 24
    // starts at column 2.
    screen.fill(2, 23, 79, 79, {U'█', 0, 3});   // shadow, right
    screen.fill(24, 24, 2, 79, {U'▀', 0, 3});   // shadow, below
    screen.write(25, 69, U"Esc∙Exit", 0, 3);    // key hint
    // Default cells cut a hole in the box painted above, so what the report writes there is left
    // out of the comparison and each test checks it separately.
    screen.fill(3, 22, 4, 76, {});              // report window
    // A test must paint its own prompt over these columns, or the status line goes unchecked.
    screen.fill(25, 25, 4, 63, {});             // status line
    return screen;
}

std::string utf8(char32_t glyph) {
    std::string out;
    append_utf8(out, glyph);
    return out;
}

// One line per cell that differs, or "".
std::string differences(const ferrule::test::TerminalScreen& shown,
                        const ExpectedScreen& expected) {
    std::ostringstream out;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            const ExpectedCell& want = expected.at(r, c);
            if (want.glyph == 0) continue;
            const ferrule::test::ScreenCell got = shown.cell(r, c);
            // Blinking fails a checked cell even when glyph and colours agree.
            const bool same =
                got.glyph == want.glyph &&
                (want.foreground == kAnyColour || got.dos_foreground() == want.foreground) &&
                got.dos_background() == want.background && !got.blink;
            if (!same)
                out << "row " << r << " column " << c << ": '" << utf8(got.glyph) << "' "
                    << got.dos_foreground() << " on " << got.dos_background() << ", wanted '"
                    << utf8(want.glyph) << "' " << want.foreground << " on " << want.background
                    << "\n";
        }
    return out.str();
}

// Each test gets a fresh directory tree served as drive W with the label WORK. The tree belongs to
// the fixture, so it outlives the harness a test creates in its body.
class ReportScreen : public ::testing::Test {
  protected:
    ferrule::test::HarnessOptions options(int directories) {
        // The directories D1, D2 and so on stay empty; their number alone decides whether the
        // report needs a second page.
        for (int i = 1; i <= directories; ++i) make_directory(tree.root(), "D" + std::to_string(i));
        return sizewalk_options({"w:"},
                                {{"FERRULE_DRIVE_W", tree.root()}, {"FERRULE_LABEL_W", "WORK"}});
    }
    ferrule::test::TempTree tree;
};

TEST_F(ReportScreen, FixedScreenAndExitPromptCellByCell) {
    PtyHarness h(options(0));
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    ExpectedScreen expected = fixed_screen();
    expected.write(25, 4, U"  Press any key to exit.", 14, 3);
    // The prompt has 24 characters from column 4, so it ends at column 27 and the blank starts at
    // 28. A blank shows no foreground, so only its background is fixed.
    expected.fill(25, 25, 28, 63, {U' ', kAnyColour, 3});  // the status line's blank
    // Polls until the whole screen agrees, since the prompt text being there does not prove that
    // every other cell has arrived. The differences are worked out again for the message if it
    // never does.
    const bool drawn = h.wait_until([&] { return differences(h.screen(), expected).empty(); });
    EXPECT_TRUE(drawn) << differences(h.screen(), expected) << h.screen().glyph_picture();
    EXPECT_FALSE(h.screen().cursor_visible());
    EXPECT_EQ(h.screen().bells(), 0) << "the bullets are glyphs, not bells";

    const std::vector<std::string> rows = window_rows(h.screen());
    EXPECT_EQ(rows[0], " Volumn in drive W is WORK");
    EXPECT_EQ(rows[1], "Files    Bytes     Path");
    // With no directories made, the drive's root still gets its own line, with no files and no
    // bytes.
    EXPECT_EQ(rows[2], "   0            0  W:");
    // fixed_screen leaves the window out, so its background is sampled here along its first and
    // last rows.
    for (int column = 4; column <= 76; ++column) {
        EXPECT_EQ(h.screen().cell(3, column).dos_background(), 1) << "column " << column;
        EXPECT_EQ(h.screen().cell(22, column).dos_background(), 1) << "column " << column;
    }
    // The colours are read at cells that hold a visible character: the volume line starts with a
    // blank, so its first letter is in column 5, and the file count 0 of the directory line is in
    // column 7.
    EXPECT_EQ(h.screen().cell(3, 5).dos_foreground(), 15) << "volume line";
    EXPECT_EQ(h.screen().cell(4, 4).dos_foreground(), 12) << "column header";
    EXPECT_EQ(h.screen().cell(5, 7).dos_foreground(), 14) << "a directory of no bytes";
    expect_clean_exit(h, "exit prompt");
}

TEST_F(ReportScreen, PagePromptCellByCellWithTheCursorHidden) {
    // Twenty directory lines plus the volume line and the header make at least 22 rows, more than
    // the 20 of the window, so a page prompt must come.
    PtyHarness h(options(20));
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    ExpectedScreen expected = fixed_screen();
    expected.write(25, 4, U"══►", 15, 3);
    expected.write(25, 7, U" Press any key to continue...", 0, 3);
    // The arrow takes columns 4 to 6 and the 29 characters after it end at column 35.
    expected.fill(25, 25, 36, 63, {U' ', kAnyColour, 3});
    const bool drawn = h.wait_until([&] { return differences(h.screen(), expected).empty(); });
    EXPECT_TRUE(drawn) << differences(h.screen(), expected) << h.screen().glyph_picture();
    EXPECT_FALSE(h.screen().cursor_visible());

    h.press("Space");
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    // Built afresh because the page prompt was painted into the old one. The exit prompt is 8
    // columns shorter, so columns 28 to 35 show whether the longer prompt was really cleared.
    expected = fixed_screen();
    expected.write(25, 4, U"  Press any key to exit.", 14, 3);
    expected.fill(25, 25, 28, 63, {U' ', kAnyColour, 3});
    EXPECT_TRUE(h.wait_until([&] { return differences(h.screen(), expected).empty(); }))
        << "the prompt is blanked\n"
        << differences(h.screen(), expected);
    expect_clean_exit(h, "after one page");
}

TEST_F(ReportScreen, NoColorGivesTheMonochromeDisplay) {
    ferrule::test::HarnessOptions with_no_color = options(0);
    with_no_color.set_environment.push_back({"NO_COLOR", "1"});
    // Set along with NO_COLOR so that the terminal claims full colour and NO_COLOR has to win over
    // it.
    with_no_color.set_environment.push_back({"COLORTERM", "truecolor"});
    PtyHarness h(with_no_color);
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    EXPECT_EQ(window_rows(h.screen())[0], " Volumn in drive W is WORK");
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            // Every cell must keep the terminal's default colours, and the first one that does not
            // ends the test.
            const ferrule::test::ScreenCell cell = h.screen().cell(r, c);
            ASSERT_TRUE(cell.foreground == ferrule::test::kDefaultColour &&
                        cell.background == ferrule::test::kDefaultColour)
                << "a colour at row " << r << " column " << c;
        }
    // Yellow on cyan: a bright foreground is bold on a monochrome display.
    for (int c = 6; c <= 27; ++c) EXPECT_TRUE(h.screen().cell(25, c).bold) << "column " << c;
    expect_clean_exit(h, "NO_COLOR");
}

// A page that is slow to fill shows its lines as they come, not only at its prompt: between
// key waits the terminal is still brought up to date every so often.
TEST(ReportProgress, ASlowPageShowsItsLinesBeforeItsPrompt) {
    ferrule::test::TempTree drive;
    for (int d = 1; d <= 30; ++d) make_file(drive.root(), "d" + std::to_string(d) + "/f", 1);
    // The preloaded library is loaded ahead of the sanitizer's runtime, which an AddressSanitizer
    // build refuses at start; verify_asan_link_order=0 turns that check off.
    PtyHarness h(sizewalk_options({"x:"}, {{"FERRULE_DRIVE_X", drive.root()},
                                           {"FERRULE_LABEL_X", ""},
                                           {"FERRULE_READERS", "0"},
                                           {"LD_PRELOAD", SLOW_OPENS_PATH},
                                           {"ASAN_OPTIONS", "verify_asan_link_order=0"}}));
    const auto lines_shown = [&] {
        int lines = 0;
        // Only the made directories contain "X:\d"; the root's line, the volume line and the
        // header do not count.
        for (const std::string& row : window_rows(h.screen()))
            if (row.find("X:\\d") != std::string::npos) ++lines;
        return lines;
    };
    std::set<int> shown_before_prompt;  // how many lines the page showed, each time it grew
    ASSERT_TRUE(h.wait_until([&] {
        // Tested before the lines are counted, so a screen that already shows the prompt never
        // adds its count to the set.
        if (h.screen().row_text(25).find("Press any key") != std::string::npos) return true;
        if (const int lines = lines_shown(); lines > 0) shown_before_prompt.insert(lines);
        return false;
    })) << h.screen().glyph_picture();
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    // Two different counts mean the page was seen growing, not appearing in one piece.
    EXPECT_GE(shown_before_prompt.size(), 2u)
        << "the page did not grow on the screen before its prompt";
    // The set is ordered, so its last element is the fullest page seen without a prompt; the
    // finished page must hold more lines than that.
    EXPECT_LT(*shown_before_prompt.rbegin(), lines_shown()) << h.screen().glyph_picture();
    // Esc at a page prompt also leads to the exit prompt, which expect_clean_exit needs to find on
    // the screen.
    h.press("Esc");
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    expect_clean_exit(h, "after Esc");
}

}  // namespace
}  // namespace ferrule::sizewalk::test
