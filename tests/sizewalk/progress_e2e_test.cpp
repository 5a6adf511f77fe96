// The line on standard error that shows how far a long walk has come while the report goes to
// a file: seen on the terminal while the walk runs, never with a name's control characters in
// it, gone at the end, the report whole; never with -q, nor with standard error no terminal.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/ncdu_json.h"
#include "tests/sizewalk/sizewalk_session.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

// Each directory takes 25 ms to open: the walk takes well over the second before the line.
constexpr int kDirectories = 60;
// Every name holds a title change for the terminal, so that the line shows some such name
// whichever directory it is in when it is written.
const std::string kNamed = "d\x1b]2;x\x07";
const std::string kNamedShown = "d?]2;x?";

enum class Form { text, tsv, exported };

struct ProgressCase {
    const char* name;
    std::vector<std::string> options;
    Form form;
    bool stderr_terminal;
    bool shown;
};

std::size_t lines_of(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The number of directories in the export, root included.
int exported_directories(const ExportedEntry& entry) {
    int directories = entry.directory ? 1 : 0;
    for (const ExportedEntry& below : entry.entries) directories += exported_directories(below);
    return directories;
}

// Whether every escape the program wrote on the terminal is the one that clears to the end of
// the line, and it wrote no other control character than the carriage return.
bool only_line_controls(const std::string& output) {
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto byte = static_cast<unsigned char>(output[i]);
        if (byte == '\x1b' && output.compare(i, 3, "\x1b[K") == 0)
            i += 2;
        else if ((byte < 0x20 && byte != '\r') || byte == 0x7f)
            return false;
    }
    return true;
}

TEST(ProgressLine, ShownWhileALongWalkWritesElsewhereThenErased) {
    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
    for (int d = 1; d <= kDirectories; ++d)
        make_file(drive.root(), kNamed + std::to_string(d) + "/f", d);
    const fs::path report = output.path("report");
    const std::string exported = output.path("walk.json");
    const std::vector<ProgressCase> cases = {
        {"the text report", {}, Form::text, true, true},
        {"--tsv", {"--tsv"}, Form::tsv, true, true},
        {"-o FILE", {"-o", exported}, Form::exported, true, true},
        {"-q", {"-q"}, Form::text, true, false},
        {"--quiet --tsv", {"--quiet", "--tsv"}, Form::tsv, true, false},
        {"-q -o FILE", {"-q", "-o", exported}, Form::exported, true, false},
        {"standard error no terminal", {}, Form::text, false, false},
    };
    for (const ProgressCase& c : cases) {
        std::vector<std::string> arguments = {"--stdout", report.string(), "--", SIZEWALK_PATH};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("x:");
        HarnessOptions options =
            sizewalk_options(arguments, {{"FERRULE_DRIVE_X", drive.root()},
                                         {"FERRULE_LABEL_X", ""},
                                         {"FERRULE_READERS", "0"},
                                         {"LD_PRELOAD", SLOW_OPENS_PATH},
                                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
        options.program = CONFINED_START_PATH;
        options.capture_stderr = !c.stderr_terminal;
        PtyHarness h(options);
        bool seen = false;
        std::string line;
        h.wait_until([&] {
            const std::string row = h.screen().row_text(1);
            if (row.find(" directories: ") != std::string::npos) {
                seen = true;
                line = row;
                // The line is never wrapped onto the next row.
                EXPECT_EQ(h.screen().row_text(2).find_first_not_of(' '), std::string::npos)
                    << c.name << "\n"
                    << h.screen().glyph_picture();
            }
            return h.exit_status().has_value();
        });
        ASSERT_TRUE(h.wait_for_exit()) << c.name;
        ASSERT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << c.name << "\n" << h.error_output();
        EXPECT_EQ(seen, c.shown) << c.name << "\n" << h.output();
        if (c.shown) {
            EXPECT_NE(line.find(kNamedShown), std::string::npos) << c.name << ": " << line;
            EXPECT_TRUE(only_line_controls(h.output())) << c.name;
        } else {
            EXPECT_EQ(h.output(), "") << c.name;
        }
        for (int row = 1; row <= h.screen().rows(); ++row)
            EXPECT_EQ(h.screen().row_text(row).find_first_not_of(' '), std::string::npos)
                << c.name << ": the line is left\n"
                << h.screen().glyph_picture();
        EXPECT_EQ(h.error_output(), "") << c.name;
        const std::string written = read_all(report.string());
        switch (c.form) {
            case Form::text:  // the volume line, the header, the root and every directory
                EXPECT_EQ(lines_of(written), 3u + kDirectories) << c.name;
                EXPECT_TRUE(written.ends_with('\n')) << c.name;
                break;
            case Form::tsv:
                EXPECT_EQ(lines_of(written), 1u + kDirectories) << c.name;
                EXPECT_TRUE(written.ends_with('\n')) << c.name;
                break;
            case Form::exported:
                EXPECT_EQ(written, "") << c.name;
                EXPECT_EQ(exported_directories(read_export(read_all(exported)).root),
                          1 + kDirectories)
                    << c.name;
                break;
        }
    }
}

}  // namespace
}  // namespace ferrule::sizewalk::test
