// The key loop in-process on the memory display, where every redraw can be counted: the
// console presents a frame at a key poll only when something was written since the last one.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpview/help_viewer.h"
#include "platform/console.h"
#include "tests/support/memory_backend.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_picture.h"

namespace ferrule::helpview {
namespace {

// The scan codes run on from F1 at 59 to F9 at 67 and F10 at 68. F11 does not continue them: it is
// 133 in the cases below.
constexpr BiosKey function_key(int n) {
    return {0, static_cast<std::uint8_t>(58 + n)};
}
constexpr BiosKey ordinary(char c) {
    return {static_cast<std::uint8_t>(c), 0};
}
constexpr BiosKey kEsc{27, 1};

class HelpviewKeyLoop : public ::testing::Test {
  protected:
    // The exit sequence runs "CLS" through the interpreter; keep it harmless.
    test::ScopedEnv interpreter_{"COMSPEC", "true"};

    // Runs the viewer on `keys`, then Esc and one more key to end it.
    static test::MemoryBackend run(const std::vector<BiosKey>& keys) {
        test::MemoryBackend display;
        for (const BiosKey& key : keys) display.type(key);
        display.type(kEsc);
        display.type(ordinary(' '));
        const int status = run_on_backend(display, BreakMode::deferred, [] {
            HelpState state;
            run_help_viewer(state);
        });
        // EXPECT and not ASSERT, which returns without a value and so does not compile in a
        // function that has to return one.
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(display.script_done());
        return display;
    }

    // Page redraws caused by `keys`: frames beyond those of a run that only starts and leaves.
    static int redraws(const std::vector<BiosKey>& keys) {
        // Both runs start up, show the Esc page and leave, so those frames cancel out. If the
        // empty run presents 3 frames and F3 F3 F3 presents 4, the result is 1.
        return run(keys).presents() - run({}).presents();
    }
};

struct LoopCase {
    const char* name;
    std::vector<BiosKey> keys;
    int redraws;
};

std::vector<BiosKey> repeated(BiosKey key, int times) {
    return std::vector<BiosKey>(times, key);
}

// Acts like a key held down until it repeats: 40 times F5 in a row may cost one frame, after the
// one for F2.
std::vector<BiosKey> held_f5_after_f2() {
    std::vector<BiosKey> keys{function_key(2)};
    for (const BiosKey& key : repeated(function_key(5), 40)) keys.push_back(key);
    return keys;
}

// The comparison is with the last key, not with the page on show. In F3 x F3 the x draws nothing
// but becomes the last key, so the second F3 draws again. F1 draws once right after start-up,
// since the page shown there came from no key.
TEST_F(HelpviewKeyLoop, RedrawsOnlyWhenThePageKeyDiffersFromTheLastKey) {
    const std::vector<LoopCase> cases = {
        {"F3 F3 F3", {function_key(3), function_key(3), function_key(3)}, 1},
        {"F3 x F3", {function_key(3), ordinary('x'), function_key(3)}, 2},
        {"F3 F4 F3", {function_key(3), function_key(4), function_key(3)}, 3},
        {"F2 then F5 held", held_f5_after_f2(), 2},
        {"F1 right after start-up", {function_key(1)}, 1},
        {"F1 F1 right after start-up", {function_key(1), function_key(1)}, 1},
        {"each of F1 to F9",
         {function_key(1), function_key(2), function_key(3), function_key(4), function_key(5),
          function_key(6), function_key(7), function_key(8), function_key(9)},
         9},
    };
    for (const LoopCase& c : cases) EXPECT_EQ(redraws(c.keys), c.redraws) << c.name;
}

// Some cases lie right beside keys that do act: F10 has scan code 68, one above F9, and the
// Ctrl+letters end at character 26, one below Esc.
TEST_F(HelpviewKeyLoop, OtherKeysChangeNothing) {
    const std::vector<LoopCase> cases = {
        {"letters", {ordinary('a'), ordinary('Q'), ordinary('x')}, 0},
        {"Enter, Tab, Backspace", {ordinary('\r'), ordinary('\t'), ordinary('\b')}, 0},
        {"arrows", {{0, 72}, {0, 80}, {0, 75}, {0, 77}}, 0},
        {"Home, End, PgUp, PgDn", {{0, 71}, {0, 79}, {0, 73}, {0, 81}}, 0},
        {"Shift+F1, Shift+F9", {{0, 84}, {0, 92}}, 0},
        {"Ctrl+F2, Alt+F3", {{0, 95}, {0, 106}}, 0},
        {"Alt+x, Alt+c", {{0, 45}, {0, 46}}, 0},
        {"F10, F11, F12", {{0, 68}, {0, 133}, {0, 134}}, 0},
        {"Ctrl+letters", {ordinary('\x01'), ordinary('\x1A')}, 0},
    };
    for (const LoopCase& c : cases) EXPECT_EQ(redraws(c.keys), c.redraws) << c.name;
}

TEST_F(HelpviewKeyLoop, AnyKeyAfterEscOnlyEndsTheProgram) {
    for (const BiosKey& last : {kEsc, function_key(1), function_key(9), ordinary('y')}) {
        test::MemoryBackend display;
        display.type(function_key(2));
        display.type(kEsc);
        display.type(last);
        const int status = run_on_backend(display, BreakMode::deferred, [] {
            HelpState state;
            run_help_viewer(state);
        });
        // A key without a character is named by its scan code, so F1 appears as "scan 59".
        const std::string key = last.character ? std::string(1, static_cast<char>(last.character))
                                               : "scan " + std::to_string(last.scan);
        EXPECT_EQ(status, 0) << key;
        EXPECT_TRUE(display.script_done()) << key;
        EXPECT_EQ(display.releases(), 1) << key << ": the interpreter runs once";
        // Row 5 must still hold the Applets title, eight characters from column 6. Had F1 or F9
        // been taken as a page key here, its own title would stand there.
        EXPECT_EQ(test::row_text(display.cells(), 5, 6, 8), "Applets:")
            << key << "\n"
            << test::glyph_picture(display.cells(), 5, 22);
    }
}

}  // namespace
}  // namespace ferrule::helpview
