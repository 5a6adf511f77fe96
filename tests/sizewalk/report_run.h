#pragma once
// The report run in-process on the memory display, with the keyboard scripted: the screens
// it showed whenever it waited at a prompt are kept, since the user's screen is back at the
// end.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/screen_memory.h"
#include "tests/support/memory_backend.h"

namespace ferrule::sizewalk::test {

struct ReportRun {
    int status = 0;
    std::string error_report;
    std::vector<ScreenBytes> prompts;  // at each page prompt, and last at the exit prompt
    ScreenBytes final_screen{};
    bool cursor_visible_at_end = false;
    std::pair<int, int> cursor_at_end{};  // screen row and column
};

// Answers the next prompt: a pause that only a waiting key poll sits out, so the polls
// during the walk do not take the key.
void answer_prompt(ferrule::test::MemoryBackend& keyboard, BiosKey key = {' ', 57});

// Runs the report for the command tail `tail` (code page 437). `keys` scripts the keyboard;
// by default every prompt is answered with a blank. `user_screen` runs first on the console,
// to leave a screen of the user's for the report to save.
ReportRun run_report_in_process(std::string_view tail,
                                const std::function<void(ferrule::test::MemoryBackend&)>& keys = {},
                                const std::function<void()>& user_screen = {});

// The 20 rows of the report window (screen columns 4 to 76, rows 3 to 22), blanks at their
// right end cut off.
std::vector<std::string> window_rows(const ScreenBytes& screen);

// The attribute of the first cell of report window row `row`.
int window_row_attribute(const ScreenBytes& screen, int row);

struct ShownLine {
    std::string text;
    int attribute = 0;
};

// The directory lines of every page, in order: the window rows that are not blank, not the
// volume line and not the column header.
std::vector<ShownLine> directory_lines(const ReportRun& run);

}  // namespace ferrule::sizewalk::test
