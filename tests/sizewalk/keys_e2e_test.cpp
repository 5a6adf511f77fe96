// The keys that end a report early, as a user types them: Esc at a page prompt, Esc while
// the walk goes on, Ctrl+C; and the options that never touch the terminal.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/support/key_names.h"
#include "tests/support/plain_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/terminfo_entries.h"

namespace ferrule::sizewalk::test {
namespace {

using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

constexpr const char* kUsersLine = "the user's own line";

class ReportKeys : public ::testing::Test {
  protected:
    // Drive W with `count` directories below its root, each holding one file.
    HarnessOptions walk_of(int count) {
        for (int i = 1; i <= count; ++i)
            make_file(tree.root(), "D" + std::to_string(i) + "/f", static_cast<std::uintmax_t>(i));
        return sizewalk_options({"W:"},
                                {{"FERRULE_DRIVE_W", tree.root()}, {"FERRULE_LABEL_W", ""}});
    }

    // The same, started from a shell that has written a line of the user's first.
    HarnessOptions walk_after_a_line(int count) {
        HarnessOptions options = walk_of(count);
        options.arguments = {"-c", std::string("printf '%s\\r\\n' \"") + kUsersLine + "\"; exec " +
                                       options.program + " W:"};
        options.program = "/bin/sh";
        return options;
    }

    // Where the window's directory lines stand in the listing of the tree; -1 when they are
    // not a run of consecutive lines of it.
    int place_in_listing(const std::vector<std::string>& rows) {
        std::vector<std::string> lines;
        for (const std::string& row : rows)
            if (!row.empty() && row != "Files    Bytes     Path" &&
                !row.starts_with(" Volumn in drive "))
                lines.push_back(row);
        std::vector<std::string> listed;
        for (const ListedDirectory& d : listed_directories(tree.root(), "W:"))
            listed.push_back(report_line(d));
        if (lines.empty()) return -1;
        const auto at = std::search(listed.begin(), listed.end(), lines.begin(), lines.end());
        return at == listed.end() ? -1 : static_cast<int>(at - listed.begin());
    }

    ferrule::test::TempTree tree;
};

TEST_F(ReportKeys, EscAtTheFirstPagePromptClosesAtOnceWithThePageKept) {
    PtyHarness h(walk_after_a_line(30));
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    const std::vector<std::string> page = window_rows(h.screen());
    EXPECT_EQ(place_in_listing(page), 0);
    h.press("Esc");
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    EXPECT_EQ(window_rows(h.screen()), page);
    expect_clean_exit(h, "Esc at the first prompt");
    EXPECT_NE(h.screen().row_text(1).find(kUsersLine), std::string::npos)
        << "the user's screen is back\n"
        << h.screen().glyph_picture();
}

TEST_F(ReportKeys, EscTypedWhileTheWalkGoesOnClosesAtOnce) {
    // A blank answers the prompt and the walk goes on; the Esc right behind it is read by the
    // walk's next key poll, in the middle of a page or at the next prompt at the latest.
    constexpr int kDirectories = 2000;
    PtyHarness h(walk_of(kDirectories));
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    h.send(" \x1b");
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    const std::vector<std::string> rows = window_rows(h.screen());
    EXPECT_EQ(rows[0], "Files    Bytes     Path") << "a later page";
    const int at = place_in_listing(rows);
    EXPECT_GE(at, 17) << h.screen().glyph_picture();
    EXPECT_LT(at, 17 + 2 * 18) << "stopped within two pages\n" << h.screen().glyph_picture();
    expect_clean_exit(h, "Esc during the walk");
}

TEST_F(ReportKeys, CtrlCDuringTheWalkEndsWithStatus130AndTheTerminalBack) {
    PtyHarness h(walk_of(2000));
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    const std::size_t before = h.output().size();
    h.send(" \x03");
    ASSERT_TRUE(h.wait_for_exit()) << h.screen().glyph_picture();
    EXPECT_EQ(*h.exit_status(), (ExitStatus{130, 0}));
    EXPECT_EQ(h.output().find("Press any key to exit.", before), std::string::npos)
        << "no close sequence";
    EXPECT_EQ(h.modes_changed(), "");
    EXPECT_FALSE(h.screen().alternate_screen());
    EXPECT_TRUE(h.screen().cursor_visible());
}

TEST_F(ReportKeys, ACharacterCodePage437LacksAnswersEachPrompt) {
    const HarnessOptions options = walk_of(20);
    for (const auto& [name, typed] : ferrule::test::kUntranslatableCharacters) {
        PtyHarness h(options);
        ASSERT_TRUE(wait_for_page_prompt(h)) << name << "\n" << h.screen().glyph_picture();
        h.type(typed);
        ASSERT_TRUE(wait_for_exit_prompt(h)) << name << ": the page prompt still waits\n"
                                             << h.screen().glyph_picture();
        h.type(typed);
        ASSERT_TRUE(h.wait_for_exit()) << name << ": the exit prompt still waits";
        EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << name;
        EXPECT_EQ(h.modes_changed(), "") << name;
    }
}

// Where the terminal cannot give the user's screen back (no alternate screen in terminfo, or
// one the terminal ignores), the end leaves what `clear -x` would: a blank screen in the
// terminal's own colours, the cursor at the top left; never the start-up screen memory
// painted as a black block.
TEST_F(ReportKeys, WithoutAnAlternateScreenTheEndLeavesAClearScreen) {
    const ferrule::test::TerminfoEntries entries(ferrule::test::kNoAlternateScreenEntry);
    for (const ferrule::test::NoAlternateScreen& c : ferrule::test::kNoAlternateScreenTerminals) {
        HarnessOptions options = walk_after_a_line(3);
        options.term = c.term;
        options.set_environment.push_back(entries.environment());
        options.alternate_screen = !c.terminal_ignores_the_switch;
        PtyHarness h(options);
        ASSERT_TRUE(wait_for_exit_prompt(h)) << c.name << "\n" << h.screen().glyph_picture();
        expect_clean_exit(h, c.name);
        EXPECT_EQ(h.screen().first_painted_cell(), "") << c.name << "\n"
                                                       << h.screen().glyph_picture();
        EXPECT_TRUE(h.screen().pen_is_default()) << c.name;
        if (!c.terminal_ignores_the_switch) {
            EXPECT_EQ(h.screen().cursor_row(), 1) << c.name;
            EXPECT_EQ(h.screen().cursor_column(), 1) << c.name;
        }
    }
}

TEST(SizewalkOptions, HelpShowsTheCommonUsesFirst) {
    PtyHarness h(sizewalk_options({"--help"}, {}));
    ASSERT_TRUE(h.wait_for_exit());
    std::vector<std::string> lines;
    std::string_view text = h.output();
    for (auto end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n")) {
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    ASSERT_GE(lines.size(), 5u) << h.output();
    ASSERT_GE(lines.size(), 6u) << h.output();
    EXPECT_TRUE(lines[0].starts_with("Usage: sizewalk")) << lines[0];
    EXPECT_TRUE(lines[3].starts_with("  sizewalk DIR  ")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("  sizewalk DIR > report.txt  ")) << lines[4];
    EXPECT_TRUE(lines[5].starts_with("  FERRULE_DRIVE_D=")) << lines[5];
    EXPECT_NE(lines[5].find(" sizewalk d:"), std::string::npos) << lines[5];
    for (const std::string& line : lines) EXPECT_LT(line.size(), 80u) << line;
    // Every option, setting and exit status, each on a line of its own.
    for (const char* listed :
         {"  -h, --help, /? ", "  -V, --version ", "  --tsv ", "  -o FILE ", "  /PRINTER ", "  -- ",
          "  FERRULE_DRIVE_<letter> ", "  FERRULE_LABEL_<letter> ", "  FERRULE_LPT1 ",
          "  ESCDELAY ", "  0 ", "  1 ", "  2 ", "  130 "})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.starts_with(listed); }))
            << "[" << listed << "]\n"
            << h.output();
}

TEST(SizewalkOptions, FailWhenTheirOutputCannotBeWritten) {
    const ferrule::test::TempTree tree;
    const std::string file = tree.path("out");
    for (const char* argument : {"--help", "-h", "/?", "--version", "-V"}) {
        const auto full = ferrule::test::run_plainly(SIZEWALK_PATH, {argument}, "/dev/full");
        EXPECT_EQ(full.status, (ExitStatus{1, 0})) << argument;
        EXPECT_NE(full.error_output.find("sizewalk: write error: "), std::string::npos)
            << argument << ": " << full.error_output;

        const auto written = ferrule::test::run_plainly(SIZEWALK_PATH, {argument}, file);
        EXPECT_EQ(written.status, (ExitStatus{0, 0})) << argument << ": " << written.error_output;
        EXPECT_EQ(written.error_output, "") << argument;
    }
}

}  // namespace
}  // namespace ferrule::sizewalk::test
