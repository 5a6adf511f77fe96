// Both programs under a small limit of open files (ulimit -n): too few, and the program says
// so on standard error before it touches the terminal; just enough, and it runs as it does
// without a limit.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

// A sanitized build's runtime checks memory through a pipe of its own, whenever it must.
#ifdef FERRULE_SANITIZED
constexpr int kRuntimeOpenFiles = 2;
#else
constexpr int kRuntimeOpenFiles = 0;
#endif

struct LimitCase {
    const char* name;
    const char* program;
    bool on_terminal;  // else standard input from /dev/null, output to a file, errors to a pipe
    int needed;        // the fewest open files it runs with; 0: it never runs this way
    std::string refusal = {};  // what it says at every limit when it never runs this way
};

// What a run left: on the screen when it ran on the terminal, in the report and printer files
// otherwise.
struct Outcome {
    ExitStatus status;
    std::string error_output;
    std::string terminal_output;
    std::string modes_changed;
    std::string screen;   // the last screen before the key that ends the program
    std::string report;   // the text report
    std::string printed;  // what reached the printer
};

class OpenFilesLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        // Siblings at every level: the walk comes back up to each of them.
        for (const char* path : {"a/b/c/d/f", "a/b/c/g", "a/b/e/h", "a/i/j", "k/l/m"})
            make_file(drive.root(), path, 7);
    }

    Outcome run(const LimitCase& c, std::optional<int> limit) const {
        fs::remove(output.path("lpt1"));
        fs::remove(output.path("report.txt"));
        HarnessOptions options = sizewalk_options({}, {{"FERRULE_DRIVE_W", drive.root()},
                                                       {"FERRULE_LABEL_W", "LIMITS"},
                                                       {"FERRULE_LPT1", output.path("lpt1")}});
        options.program = CONFINED_START_PATH;
        if (limit) options.arguments = {"--open-files", std::to_string(*limit)};
        if (!c.on_terminal)
            options.arguments.insert(options.arguments.end(),
                                     {"--stdout", output.path("report.txt")});
        options.arguments.insert(options.arguments.end(), {"--", c.program});
        if (c.program == std::string(SIZEWALK_PATH))
            options.arguments.insert(options.arguments.end(), {"w:", "/printer"});
        options.stdin_from_null = !c.on_terminal;
        options.capture_stderr = true;

        PtyHarness h(options);
        Outcome outcome;
        if (c.on_terminal && (!limit || *limit >= c.needed) && c.needed > 0) {
            const bool helpview = c.program == std::string(HELPVIEW_PATH);
            // The last row is painted last: the whole screen has come once it shows.
            const bool up = helpview ? h.wait_for_text(5, "General:") && h.wait_for_text(25, "░░░░")
                                     : wait_for_exit_prompt(h);
            EXPECT_TRUE(up) << c.name << "\n" << h.screen().glyph_picture();
            outcome.screen = h.screen().glyph_picture();
            if (helpview) {
                h.press("Esc");
                EXPECT_TRUE(h.wait_for_text_anywhere("Applets")) << h.screen().glyph_picture();
            }
            h.press("Space");
        }
        EXPECT_TRUE(h.wait_for_exit()) << c.name << "\n" << h.screen().glyph_picture();
        outcome.status = *h.exit_status();
        outcome.error_output = h.error_output();
        outcome.terminal_output = h.output();
        outcome.modes_changed = h.modes_changed();
        outcome.report = file_contents(output.path("report.txt"));
        outcome.printed = file_contents(output.path("lpt1"));
        return outcome;
    }

    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
};

TEST_F(OpenFilesLimit, TooFewAreReportedBeforeTheTerminalIsTakenAndEnoughRunAsWithout) {
    // The terminal keeps four open (the signal pipe, standard error held and its original) and
    // reads its description through a fifth; the walk holds three and the printer one; the
    // standard streams are three.
    const std::vector<LimitCase> cases = {
        {"sizewalk on the terminal", SIZEWALK_PATH, true, 3 + 4 + 3 + 1},
        {"sizewalk writing text", SIZEWALK_PATH, false, 3 + 3 + 1},
        {"helpview on the terminal", HELPVIEW_PATH, true, 3 + 4 + 1},
        {"helpview without a terminal", HELPVIEW_PATH, false, 0,
         "helpview: standard input and output must be a terminal\n"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome unlimited = run(c, std::nullopt);
        if (c.needed > 0) {
            ASSERT_EQ(unlimited.status, (ExitStatus{0, 0})) << unlimited.error_output;
            ASSERT_NE(unlimited.screen + unlimited.report, "");
            const bool prints = c.program == std::string(SIZEWALK_PATH);
            ASSERT_EQ(unlimited.printed, prints ? "Volumn in drive W is LIMITS\r\n" : "");
        }
        std::set<int> limits = {4, 5, 6, 7, 8, 9};
        if (c.needed > 0) limits.insert({c.needed - 1, c.needed + kRuntimeOpenFiles});
        for (const int limit : limits) {
            const std::string context = std::string(c.name) + ", " + std::to_string(limit);
            if (limit >= c.needed && limit < c.needed + kRuntimeOpenFiles) continue;
            const Outcome limited = run(c, limit);
            if (c.needed == 0 || limit < c.needed) {
                const std::string name = fs::path(c.program).filename().string();
                const std::string said = c.needed == 0
                                             ? c.refusal
                                             : name + ": too few open files allowed (" +
                                                   std::to_string(limit) + "); at least " +
                                                   std::to_string(c.needed) + " are needed\n";
                EXPECT_EQ(limited.status, (ExitStatus{1, 0})) << context;
                EXPECT_EQ(limited.error_output, said) << context;
                EXPECT_EQ(limited.terminal_output, "") << context << ": the terminal is untouched";
                EXPECT_EQ(limited.modes_changed, "") << context;
                EXPECT_EQ(limited.printed, "") << context;
                continue;
            }
            EXPECT_EQ(limited.status, (ExitStatus{0, 0})) << context << limited.error_output;
            EXPECT_EQ(limited.error_output, "") << context;
            EXPECT_EQ(limited.modes_changed, "") << context;
            EXPECT_EQ(limited.screen, unlimited.screen) << context;
            EXPECT_EQ(limited.report, unlimited.report) << context;
            EXPECT_EQ(limited.printed, unlimited.printed) << context;
        }
    }
}

}  // namespace
}  // namespace ferrule::sizewalk::test
