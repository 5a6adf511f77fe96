/*
 * Runs the report on a memory display inside the test process and hands back what it showed as
 * plain values. The scripted keys are queued on the same display before the run starts, a copy of
 * the cells is kept whenever a prompt stands on the status line, and the cursor, last screen and
 * status are copied out once the run has returned. The row helpers then cut the report window out
 * of any kept screen.
 */
#include "tests/sizewalk/report_run.h"

#include "platform/console.h"
#include "sizewalk/report.h"
#include "tests/support/screen_picture.h"

namespace ferrule::sizewalk::test {

namespace {

constexpr int kPrompts = 4000;  // more than any test tree has pages

// Keeps the screen each time a prompt appears on the status line.
class PromptRecorder : public ferrule::test::MemoryBackend {
  public:
    std::vector<ScreenBytes> prompts;

    void present(const Frame& frame) override {
        MemoryBackend::present(frame);
        const std::string status = ferrule::test::row_text(frame.cells, 25, 4, 24);
        // The exit prompt fills the 24 columns read from column 4, so it is compared whole; the
        // page prompt is longer and is matched by its start.
        const bool page_prompt = status.starts_with("\xCD\xCD\x10 Press any key");
        const bool exit_prompt = status == "  Press any key to exit.";
        // Presenting an unchanged screen again while the program waits adds nothing, because only
        // cells that differ from the last kept screen count.
        if ((page_prompt || exit_prompt) && (prompts.empty() || prompts.back() != frame.cells))
            prompts.push_back(frame.cells);
    }
};

}  // namespace

void answer_prompt(ferrule::test::MemoryBackend& keyboard, BiosKey key) {
    keyboard.pause(1);
    keyboard.type(key);
}

ReportRun run_report_in_process(std::string_view tail,
                                const std::function<void(ferrule::test::MemoryBackend&)>& keys,
                                const std::function<void()>& user_screen) {
    PromptRecorder display;
    if (keys)
        keys(display);
    else
        for (int i = 0; i < kPrompts; ++i) answer_prompt(display);
    ReportRun run;
    run.status = run_on_backend(
        display, BreakMode::immediate,
        [&] {
            if (user_screen) user_screen();
            ReportState state;
            run_report(state, tail, tail);
        },
        &run.error_report);
    run.prompts = display.prompts;
    run.final_screen = display.cells();
    run.cursor_visible_at_end = display.cursor_visible();
    run.cursor_at_end = {display.cursor_row(), display.cursor_column()};
    return run;
}

std::vector<std::string> window_rows(const ScreenBytes& screen) {
    std::vector<std::string> rows;
    for (int row = 3; row <= 22; ++row) {
        std::string text = ferrule::test::row_text(screen, row, 4, 73);
        // On a blank row the search gives npos, and adding 1 wraps it to 0, so the whole text is
        // erased.
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(std::move(text));
    }
    return rows;
}

int window_row_attribute(const ScreenBytes& screen, int row) {
    // Window rows count from 1, so row 1 is screen row 3; the attribute is the byte after the
    // character.
    return screen[cell_offset(row + 2, 4) + 1];
}

std::vector<ShownLine> directory_lines(const ReportRun& run) {
    std::vector<ShownLine> lines;
    for (const ScreenBytes& screen : run.prompts) {
        const std::vector<std::string> rows = window_rows(screen);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string& text = rows[i];
            if (text.empty() || text.starts_with(" Volumn in drive ") ||
                text == "Files    Bytes     Path")
                continue;
            lines.push_back({text, window_row_attribute(screen, static_cast<int>(i) + 1)});
        }
    }
    return lines;
}

}  // namespace ferrule::sizewalk::test
