// Both programs under a small stack limit (ulimit -s 128), where tput and other curses programs
// still run: curses takes some 100 KiB of stack to read the terminal's description, and the
// programs must leave it that much below what they hold when they start the screen.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"

namespace ferrule::sizewalk::test {
namespace {

using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

constexpr const char* kStackKib = "128";

struct StackCase {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
};

// How the program ended, for a failure: a fault at start-up shows as its signal.
std::string ending(const PtyHarness& h) {
    return h.exit_status() ? "ended: " + describe(*h.exit_status()) : "still running";
}

// Waits for the first screen, then ends the program with its keys: helpview's Esc and the key
// after its Applets page, or sizewalk's key at its exit prompt.
[[maybe_unused]] void shows_and_ends(PtyHarness& h, const StackCase& c) {
    if (c.program != std::string(HELPVIEW_PATH)) {
        // The whole tree fits on the first page: the walk's end is on it.
        ASSERT_TRUE(wait_for_exit_prompt(h)) << ending(h) << "\n" << h.screen().glyph_picture();
        expect_clean_exit(h, c.name);
        return;
    }
    // The last row is painted last: the whole screen has come once it shows.
    ASSERT_TRUE(h.wait_for_text(5, "General:") && h.wait_for_text(25, "░░░░"))
        << ending(h) << "\n"
        << h.screen().glyph_picture();
    h.press("Esc");
    ASSERT_TRUE(h.wait_for_text(5, "Applets:")) << ending(h) << "\n" << h.screen().glyph_picture();
    h.press("x");
    ASSERT_TRUE(h.wait_for_exit()) << h.screen().glyph_picture();
    EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << describe(*h.exit_status());
    EXPECT_EQ(h.modes_changed(), "");
    EXPECT_FALSE(h.screen().alternate_screen());
}

TEST(StackLimit, At128KiBBothProgramsShowTheirFirstScreenAndEndOnTheirKeys) {
#ifdef FERRULE_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime and unoptimised frames take stack of their own";
#else
    ferrule::test::TempTree drive;
    for (const char* path : {"a/b/f", "a/g", "c/h"}) make_file(drive.root(), path, 7);
    const std::vector<StackCase> cases = {
        {"helpview", HELPVIEW_PATH, {}},
        {"sizewalk", SIZEWALK_PATH, {"W:"}},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.name);
        HarnessOptions options =
            sizewalk_options({}, {{"FERRULE_DRIVE_W", drive.root()}, {"FERRULE_LABEL_W", ""}});
        options.program = "/bin/sh";
        options.arguments = {"-c", std::string("ulimit -s ") + kStackKib + " && exec \"$0\" \"$@\"",
                             c.program};
        options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
        PtyHarness h(options);
        shows_and_ends(h, c);
    }
#endif
}

}  // namespace
}  // namespace ferrule::sizewalk::test
