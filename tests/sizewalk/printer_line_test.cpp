// print_line on a printer that is a file: the bytes that arrive, with the printer's column
// rules for lines that would run past column 80.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sizewalk/printer_output.h"
#include "tests/sizewalk/fixture_tree.h"
#include "tests/support/scoped_env.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;

// The printer is chosen once per process, so every test of this binary prints to one file,
// emptied before each.
class PrinterLine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The directory comes first because printed_path() asks it for the path. The file is
        // created empty here, since resize_file in the test needs one that exists.
        directory = std::make_unique<ferrule::test::TempTree>();
        std::ofstream{printed_path()};
        printer = std::make_unique<ferrule::test::ScopedEnv>("FERRULE_LPT1", printed_path());
    }
    static void TearDownTestSuite() {
        // Undone in the reverse order of the setup: the variable's holder goes before the
        // directory its path lies in.
        printer.reset();
        directory.reset();
    }
    static std::string printed_path() { return directory->path("lpt1"); }

    // Binary mode keeps CR and LF as they were written, so the comparison sees the exact bytes.
    static std::string printed() {
        std::ifstream file(printed_path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    static inline std::unique_ptr<ferrule::test::TempTree> directory;
    static inline std::unique_ptr<ferrule::test::ScopedEnv> printer;
};

struct LineCase {
    const char* name;
    int start_column;
    std::string text;
    std::string expected;
};

// The alphabet repeats every 26 letters, so a break in the wrong place shows:
// letters(100).substr(80) starts with 'c', as 80 % 26 is 2.
std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

TEST_F(PrinterLine, SendsTheTextThenCrLfKeepingToEightyColumns) {
    // From column 50, 29 letters end at 79 and get one CR LF; 30 reach 80, which ends the line,
    // and the closing CR LF adds an empty one. 40 would pass 80 but fit a line of their own, so
    // they move down whole. 100 fit no line and are split where they stand: from column 70 into
    // 10, 80 and 10.
    const std::vector<LineCase> cases = {
        {"volume line", 0, "Volumn in drive W is HARDDISK123",
         "Volumn in drive W is HARDDISK123\r\n"},
        {"empty text", 0, "", "\r\n"},
        {"control characters go out as they are", 0, "\x07\x1B\x0C", "\x07\x1B\x0C\r\n"},
        {"code page 437 bytes", 0, "\x8E\x99\x9A", "\x8E\x99\x9A\r\n"},
        {"a text that fits after the column", 50, letters(29), letters(29) + "\r\n"},
        {"reaching column 80 ends the line", 50, letters(30), letters(30) + "\r\n\r\n"},
        {"a text that would run past 80 starts a new line", 50, letters(40),
         "\r\n" + letters(40) + "\r\n"},
        {"a text longer than 80 is broken at 80", 0, letters(100),
         letters(80) + "\r\n" + letters(100).substr(80) + "\r\n"},
        {"and goes on from the column it found", 70, letters(100),
         letters(10) + "\r\n" + letters(100).substr(10, 80) + "\r\n" + letters(100).substr(90) +
             "\r\n"},
        {"control characters take no column", 0, letters(79) + "\x07" + "x",
         letters(79) + "\x07x\r\n\r\n"},
    };
    for (const LineCase& c : cases) {
        fs::resize_file(printed_path(), 0);
        // A fresh state for each case, so that only start_column decides where the text begins.
        ReportState state;
        state.printer_column = c.start_column;
        print_line(state, c.text);
        EXPECT_EQ(printed(), c.expected) << c.name;
        EXPECT_EQ(state.printer_column, 0) << c.name;
    }
}

}  // namespace
}  // namespace ferrule::sizewalk::test
