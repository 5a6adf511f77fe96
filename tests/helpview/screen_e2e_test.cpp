// The help viewer's screens as a user meets them: the real program on a pseudo-terminal,
// compared cell by cell with the screen built from its description.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helpview/expected_screen.h"
#include "tests/support/pty_harness.h"

namespace ferrule::helpview::test {
namespace {

using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

HarnessOptions viewer(const std::string& term) {
    HarnessOptions options;
    options.program = HELPVIEW_PATH;
    options.term = term;
    options.set_environment = {{"COMSPEC", "true"}};
    return options;
}

// The page title stands on screen row 5 from column 6 once the page is up.
bool shows_title(const PtyHarness& h, const Page& page) {
    std::u32string title;
    // Only as many cells as the title has are read: 14 for F1, columns 6 to 19. The page body may
    // still be on its way when this holds.
    for (int c = 6; c < 6 + static_cast<int>(page.title.size()); ++c)
        title += h.screen().cell(5, c).glyph;
    return title == page.title;
}

// The rendering is what the terminal and the environment together should lead to: xterm-256color
// counts as monochrome once NO_COLOR is set, even with COLORTERM beside it.
struct DisplayCase {
    const char* term;
    Rendering rendering;
    std::vector<std::pair<std::string, std::string>> environment{};
};

TEST(HelpviewScreen, StartUpShowsTheFrameKeyBarTitleAndGeneralPage) {
    const DisplayCase cases[] = {
        {"xterm-256color", Rendering::colour},
        {"xterm-16color", Rendering::colour, {{"FERRULE_PALETTE", "vga"}}},
        {"vt100", Rendering::monochrome},
        {"xterm-256color", Rendering::monochrome, {{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}}},
    };
    for (const DisplayCase& display : cases) {
        HarnessOptions options = viewer(display.term);
        options.set_environment.insert(options.set_environment.end(), display.environment.begin(),
                                       display.environment.end());
        PtyHarness h(options);
        const ExpectedScreen expected = start_up_screen();
        // Output arrives in pieces, so the comparison is repeated until nothing differs or
        // wait_until gives up. The failure message works the differences out afresh, and only when
        // the check fails.
        const bool drawn = h.wait_until(
            [&] { return differences(h.screen(), expected, display.rendering).empty(); });
        EXPECT_TRUE(drawn) << display.term << "\n"
                           << differences(h.screen(), expected, display.rendering) << "\n"
                           << h.screen().glyph_picture() << h.screen().attribute_picture();
        // The bullet is character 7 in the PC character set, and 7 sent as a control code rings a
        // terminal's bell.
        EXPECT_EQ(h.screen().bells(), 0) << display.term << ": the bullet of the title is silent";
    }
}

TEST(HelpviewScreen, EachFunctionKeyShowsItsPageAndNothingOfTheOneBefore) {
    // Long pages before short ones, so that any line left behind would show.
    const std::vector<std::string> keys = {"F2", "F3", "F1", "F4", "F5", "F6",
                                           "F7", "F8", "F9", "F1", "F2"};
    // One viewer serves the whole list of keys, so each page is drawn over the one before.
    PtyHarness h(viewer("xterm-256color"));
    ASSERT_TRUE(h.wait_until([&] { return shows_title(h, help_pages().front()); }))
        << h.screen().glyph_picture();
    for (const std::string& key : keys) {
        // The digits after the F give the index: "F3" becomes 3 and then 2, the third page.
        const Page& page = help_pages()[std::stoul(key.substr(1)) - 1];
        const ExpectedScreen expected = with_page(start_up_screen(), page);
        h.press(key);
        const bool shown = h.wait_until(
            [&] { return differences(h.screen(), expected, Rendering::colour).empty(); });
        EXPECT_TRUE(shown) << key << "\n"
                           << differences(h.screen(), expected, Rendering::colour) << "\n"
                           << h.screen().glyph_picture();
    }
}

// Only the cells that change go out, whichever palette paints them: a page switch stays a
// fraction of a whole screen (some 850 bytes from General to Run).
TEST(HelpviewScreen, APageSwitchSendsOnlyWhatChanges) {
    const std::vector<std::pair<std::string, std::string>> palettes[] = {
        {{"FERRULE_PALETTE", "terminal"}},
        {},
        {{"COLORTERM", "truecolor"}},
    };
    // The screen has 2000 cells, and over 500 of them hold shade or block glyphs of three bytes in
    // UTF-8. Sending every cell would thus pass 3000 bytes before any colour sequence.
    constexpr std::size_t kMostBytes = 2500;
    for (const auto& environment : palettes) {
        // An empty list sets no palette variable, and it has to be ruled out before environment[0]
        // is read.
        const std::string name = environment.empty() ? "256 colours" : environment[0].second;
        HarnessOptions options = viewer("xterm-256color");
        options.set_environment.insert(options.set_environment.end(), environment.begin(),
                                       environment.end());
        PtyHarness h(options);
        const ExpectedScreen general = start_up_screen();
        ASSERT_TRUE(h.wait_until([&] {
            return differences(h.screen(), general, Rendering::colour).empty();
        })) << name;
        // Taken only once the start-up screen is complete, or the rest of its bytes would be
        // counted as part of the switch.
        const std::size_t before = h.output().size();
        h.press("F2");
        const ExpectedScreen run = with_page(start_up_screen(), help_pages()[1]);
        ASSERT_TRUE(h.wait_until([&] {
            return differences(h.screen(), run, Rendering::colour).empty();
        })) << name
            << "\n"
            << differences(h.screen(), run, Rendering::colour);
        // The size is read after the wait for the finished Run page, so the difference covers the
        // whole switch and not just its first bytes.
        EXPECT_LT(h.output().size() - before, kMostBytes) << name;
    }
}

}  // namespace
}  // namespace ferrule::helpview::test
