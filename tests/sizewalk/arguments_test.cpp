// The command line rules on their own: the drive text and printer option a command tail
// gives, and the root each drive text reports from. The current drive is K, a fixture
// directory holding the working directory.

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sizewalk/arguments.h"
#include "tests/sizewalk/fixture_tree.h"
#include "tests/support/scoped_env.h"

namespace ferrule::sizewalk::test {
namespace {

class Arguments : public ::testing::Test {
  protected:
    void SetUp() override {
        make_directory(drive.root(), "WORK");
        working_directory.emplace(drive.path("WORK"));
    }

    // Declared first because drive_k reads drive.root() while it is being built. Destruction runs
    // in reverse, so working_directory goes before the environment setting and the tree.
    ferrule::test::TempTree drive;
    ferrule::test::ScopedEnv drive_k{"FERRULE_DRIVE_K", drive.root()};
    // Empty until SetUp has made WORK, since the directory to enter has to exist before this
    // object is built.
    std::optional<ferrule::test::ScopedWorkingDirectory> working_directory;
};

struct TailCase {
    std::string tail;  // code page 437
    std::string drive_text;
    // 1 when the option was found in the tail, -1 when it was not.
    int printer_flag;
};

TEST_F(Arguments, CommandTailGivesDriveTextAndPrinterFlag) {
    // Spaces are dropped but a tab stays. Taking the inner option out of "/PRI/PRINTERNTER" leaves
    // "/PRINTER", which goes too; the empty text that remains gives the current drive, K.
    const std::vector<TailCase> cases = {
        {"", "K", -1},
        {"d", "D", -1},
        {"d:", "D:", -1},
        {"D:\\data", "D:\\DATA", -1},
        {" d : ", "D:", -1},
        {"\td:", "\tD:", -1},
        {"c: /printer", "C:", 1},
        {"C:/PRINTER", "C:", 1},
        {"/Printer c:", "C:", 1},
        {"c: / p r i n t e r", "C:", 1},
        {"/PRINTER", "K", 1},
        {"/printer/printer", "K", 1},
        {"/PRI/PRINTERNTER", "K", 1},
        {"/PRINT", "/PRINT", -1},
        {"\\PRINTER", "\\PRINTER", -1},
        {"\x84\x94\x81\x82\xA4\x86\x87", "\x8E\x99\x9A\x90\xA5\x8F\x80", -1},
        {"\x8E\x98\xE1\x91?", "\x8E\x98\xE1\x91?", -1},
        {"1", "1", -1},
        {"ab", "AB", -1},
    };
    for (const TailCase& c : cases) {
        ReportState state;
        // The tail goes in with its lower case, so the capitals expected in drive_text have to
        // come from read_command_line.
        read_command_line(state, c.tail, c.tail);
        EXPECT_EQ(state.drive_text, c.drive_text) << "tail [" << c.tail << "]";
        EXPECT_EQ(state.printer_flag, c.printer_flag) << "tail [" << c.tail << "]";
    }
}

struct HostFormCase {
    std::string tail;  // as typed
    // Empty when what is left is no host path, as with "~x" or "d:/data".
    std::string host_argument;
    int printer_flag;
};

TEST_F(Arguments, AHostPathIsTakenAsTypedOnceTheOptionIsOut) {
    // "/PRI NTER ./src" shows the option found across a space, while the space inside "~/My
    // Projects" is kept.
    const std::vector<HostFormCase> cases = {
        {"/home/Me", "/home/Me", -1},
        {"~/My Projects /printer", "~/My Projects", 1},
        {"/PRI NTER ./src", "./src", 1},
        {"/printer/Home", "/Home", 1},
        {"/PRINT", "/PRINT", -1},
        {".", ".", -1},
        {"..", "..", -1},
        {"~", "~", -1},
        {"../x", "../x", -1},
        {"C: /PRI NTER", "", 1},
        {"/printer", "", 1},
        {"~x", "", -1},
        {".x", "", -1},
        {"d:/data", "", -1},
        {"\\data", "", -1},
    };
    for (const HostFormCase& c : cases) {
        ReportState state;
        // Only the second argument still has the typed case, so a result such as "/home/Me" has to
        // be taken from it.
        read_command_line(state, upper_case(c.tail), c.tail);
        EXPECT_EQ(state.host_argument, c.host_argument) << "tail [" << c.tail << "]";
        EXPECT_EQ(state.printer_flag, c.printer_flag) << "tail [" << c.tail << "]";
    }
}

struct RootCase {
    std::string drive_text;
    std::string report_root;
};

TEST_F(Arguments, DriveTextGivesTheReportRoot) {
    // Length decides: one character gains ":\", two gain "\", and three or more give the current
    // drive's root, so even "D:\" reports K:\.
    const std::vector<RootCase> cases = {
        {"D", "D:\\"},    {"D:", "D:\\"},       {"1", "1:\\"},   {"AB", "AB\\"},
        {"D:\\", "K:\\"}, {"D:\\DATA", "K:\\"}, {"XYZ", "K:\\"}, {"\x8E:", "\x8E:\\"},
    };
    for (const RootCase& c : cases)
        EXPECT_EQ(report_root_for(c.drive_text), c.report_root) << "drive text " << c.drive_text;
}

}  // namespace
}  // namespace ferrule::sizewalk::test
