/*
 * Builds the settings that start sizewalk on a pseudo-terminal and reads back what its report
 * screen shows. A test takes options from one of the two option builders, starts a PtyHarness with
 * them, waits for a prompt on row 25, reads the window and ends the run with a key. The
 * unprivileged form builds on the plain one, so both clear the caller's settings alike, and by
 * default it starts a copy of the program that is made once and shared by the whole test process.
 */
#include "tests/sizewalk/sizewalk_session.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"

namespace ferrule::sizewalk::test {

using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

std::string read_all(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string with_newlines(std::string text) {
    // The search resumes at the newline just put in, so a pair is never reduced twice: "\r\r\n"
    // becomes "\r\n", and a lone "\r" stays.
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, "\n");
    return text;
}

ferrule::test::HarnessOptions sizewalk_options(const std::vector<std::string>& arguments,
                                               const Environment& environment,
                                               const std::string& working_directory) {
    HarnessOptions options;
    options.program = SIZEWALK_PATH;
    options.arguments = arguments;
    options.remove_environment = {"FERRULE_LPT1", "FERRULE_READERS"};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        options.remove_environment.push_back(std::string("FERRULE_DRIVE_") + letter);
        options.remove_environment.push_back(std::string("FERRULE_LABEL_") + letter);
    }
    options.set_environment = environment;
    options.working_directory = working_directory;
    return options;
}

ferrule::test::HarnessOptions unprivileged_options(const std::vector<std::string>& arguments,
                                                   const Environment& environment,
                                                   const std::string& working_directory,
                                                   const std::string& standard_output,
                                                   const std::string& program) {
    ferrule::test::HarnessOptions options =
        sizewalk_options(arguments, environment, working_directory);
    options.program = CONFINED_START_PATH;
    // The wrapper's own options must come before "--" and the program after it; the caller's
    // arguments, already in the list, then follow as the program's.
    options.arguments.insert(options.arguments.begin(),
                             {"--unprivileged", "--stdout", standard_output, "--",
                              program.empty() ? sizewalk_for_any_user() : program});
    return options;
}

const std::string& sizewalk_for_any_user() {
    namespace fs = std::filesystem;
    // Constructed before the copy, whose initialiser needs the directory; both live until the
    // process ends, so the returned reference stays good.
    static const ferrule::test::TempTree place;
    static const std::string copy = [] {
        constexpr fs::perms kAnyoneRuns = fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec;
        // Execute permission on the file is not enough: another user must also be able to pass
        // through the directory holding it.
        fs::permissions(place.root(), kAnyoneRuns);
        const std::string path = place.path("sizewalk");
        fs::copy_file(SIZEWALK_PATH, path);
        fs::permissions(path, kAnyoneRuns);
        return path;
    }();
    return copy;
}

std::vector<std::string> window_rows(const ferrule::test::TerminalScreen& screen) {
    std::vector<std::string> rows;
    for (int row = 3; row <= 22; ++row) {
        // Code page 437 has one byte per cell, so offsets are columns: offset 3 is column 4, and
        // 73 cells end at column 76.
        std::string text = screen.row_cp437(row).substr(3, 73);
        // On a blank row the search gives npos, and adding 1 wraps to 0, so the whole text is
        // erased.
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(std::move(text));
    }
    return rows;
}

bool wait_for_exit_prompt(PtyHarness& h) {
    return h.wait_for_text(25, "  Press any key to exit.");
}

bool wait_for_page_prompt(PtyHarness& h) {
    return h.wait_for_text(25, "══► Press any key to continue...");
}

void expect_clean_exit(PtyHarness& h, const std::string& context, int status) {
    h.press("Space");
    // The exit status is dereferenced next, so a run that has not ended must stop here; this
    // returns from the helper only, and the calling test goes on.
    ASSERT_TRUE(h.wait_for_exit()) << context << "\n" << h.screen().glyph_picture();
    EXPECT_EQ(*h.exit_status(), (ExitStatus{status, 0})) << context;
    EXPECT_EQ(h.modes_changed(), "") << context;
    EXPECT_FALSE(h.screen().alternate_screen()) << context;
    EXPECT_TRUE(h.screen().cursor_visible()) << context;
}

}  // namespace ferrule::sizewalk::test
