// The command line rules on their own: the drive text and printer option a command tail
// gives, and the root each drive text reports from. The current drive is K, a fixture
// directory holding the working directory.

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sizewalk/arguments.h"
#include "tests/sizewalk/fixture_tree.h"
#include "tests/support/scoped_env.h"

namespace ferrule::sizewalk::test {
namespace {

// Calls the command line functions directly and compares their results with tables of cases,
// without starting the program. Three steps are tested apart: sort_operands splits typed words
// into DOS words and directories, read_command_line turns a command tail into drive text and a
// printer flag, and report_root_for turns drive text into a root. The tests share no results, but
// they depend on the fixture's environment and working directory, since a tail without a drive
// gives K and bare names are looked up on disk.
class Arguments : public ::testing::Test {
  protected:
    void SetUp() override {
        make_directory(drive.root(), "WORK");
        working_directory.emplace(drive.path("WORK"));
    }

    // Declared first because drive_k's initializer reads its root; members are destroyed in
    // reverse order, so the tree outlives the two that refer to it.
    ferrule::test::TempTree drive;
    ferrule::test::ScopedEnv drive_k{"FERRULE_DRIVE_K", drive.root()};
    // Optional because WORK must exist before it can be entered, and SetUp makes it only after the
    // members are constructed.
    std::optional<ferrule::test::ScopedWorkingDirectory> working_directory;
};

struct TailCase {
    std::string tail;  // code page 437
    std::string drive_text;
    // 1 when the tail holds the printer option, -1 when it does not.
    int printer_flag;
};

// Spaces go but a tab stays, so " d : " gives "D:" and "\td:" gives "\tD:". The option is taken
// out until none is left: "/PRI/PRINTERNTER" loses its inner "/PRINTER", the rest closes up to
// "/PRINTER", and that goes too, leaving the current drive.
TEST_F(Arguments, CommandTailGivesDriveTextAndPrinterFlag) {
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
        // A new state for each case, so that a printer flag set by one tail cannot show up in the
        // next.
        ReportState state;
        read_command_line(state, c.tail, c.tail);
        EXPECT_EQ(state.drive_text, c.drive_text) << "tail [" << c.tail << "]";
        EXPECT_EQ(state.printer_flag, c.printer_flag) << "tail [" << c.tail << "]";
    }
}

// Each word's meaning, and the command tail the DOS forms make: "all" words before "--".
constexpr std::size_t kAll = SIZE_MAX;

struct OperandCase {
    std::vector<std::string> words;  // as typed
    // How many words stand before "--", which is not itself in the list: with {"src", "-V"} and 1,
    // only "-V" comes after it.
    std::size_t before_end;
    std::vector<std::string> dos_words;
    // The printer option alone leaves this false, though it does appear in dos_words.
    bool names_drive;
    std::vector<std::string> directories;
    // The first word that is neither drive, option nor directory: "two" for {"two", "words"}.
    // Before "--" such a word is left out of directories; after it, the word is listed there as
    // well.
    std::optional<std::string> unknown;
    bool unknown_after_end = false;
};

std::string shown(const std::vector<std::string>& words) {
    std::string text = "words:";
    for (const std::string& word : words) text += " [" + word + "]";
    return text;
}

TEST_F(Arguments, EachOperandIsADriveTheOptionOrADirectory) {
    make_directory(drive.root(), "WORK/src");
    // Shares its name with a drive letter: "d" is still drive text before "--" and means this
    // directory only after it.
    make_directory(drive.root(), "WORK/d");
    make_directory(drive.root(), "WORK/-V");
    const std::vector<OperandCase> cases = {
        // A host path is taken as typed once the option is out.
        {{"/home/Me"}, kAll, {}, false, {"/home/Me"}, {}},
        {{"~/My Projects", "/printer"}, kAll, {"/printer"}, false, {"~/My Projects"}, {}},
        {{"/PRI", "NTER", "./src"}, kAll, {"/PRI", "NTER"}, false, {"./src"}, {}},
        {{"/printer/Home"}, kAll, {"/printer"}, false, {"/Home"}, {}},
        {{"/PRINT"}, kAll, {}, false, {"/PRINT"}, {}},
        {{"."}, kAll, {}, false, {"."}, {}},
        {{".."}, kAll, {}, false, {".."}, {}},
        {{"~"}, kAll, {}, false, {"~"}, {}},
        {{"../x", "./nothere"}, kAll, {}, false, {"../x", "./nothere"}, {}},
        // A bare name is a directory only when there is one here.
        {{"src"}, kAll, {}, false, {"src"}, {}},
        {{"src/PRINTER"}, kAll, {"/PRINTER"}, false, {"src"}, {}},
        {{"Documnets"}, kAll, {}, false, {}, "Documnets"},
        {{"two", "words"}, kAll, {}, false, {}, "two"},
        {{"~x"}, kAll, {}, false, {}, "~x"},
        {{".x", "c:"}, kAll, {"c:"}, true, {}, ".x"},
        // One character, or any word with ":" or "\", is DOS drive text; the option spans
        // words.
        {{"d"}, kAll, {"d"}, true, {}, {}},
        {{"\xc3\xa4"}, kAll, {"\xc3\xa4"}, true, {}, {}},
        {{"c", ":"}, kAll, {"c", ":"}, true, {}, {}},
        {{"C:", "/PRI", "NTER"}, kAll, {"C:", "/PRI", "NTER"}, true, {}, {}},
        {{"  c:", "/", "PrInTeR  "}, kAll, {"  c:", "/", "PrInTeR  "}, true, {}, {}},
        {{"/printer"}, kAll, {"/printer"}, false, {}, {}},
        {{"d:/data"}, kAll, {"d:/data"}, true, {}, {}},
        {{"\\data"}, kAll, {"\\data"}, true, {}, {}},
        {{"D:\\DATA"}, kAll, {"D:\\DATA"}, true, {}, {}},
        // After "--" every word is a directory.
        {{"src", "-V"}, 1, {}, false, {"src", "-V"}, {}},
        {{"d", "-V"}, 0, {}, false, {"d", "-V"}, {}},
        {{"/PRINTER"}, 0, {}, false, {"/PRINTER"}, {}},
        {{"src", "--tsv"}, 1, {}, false, {"src", "--tsv"}, "--tsv", true},
        {{"c:"}, 0, {}, false, {"c:"}, "c:", true},
        {{"/printer", "nothere"}, 1, {"/printer"}, false, {"nothere"}, "nothere", true},
    };
    for (const OperandCase& c : cases) {
        // kAll stands for the word count, which differs from case to case.
        const Operands sorted =
            sort_operands(c.words, c.before_end == kAll ? c.words.size() : c.before_end);
        EXPECT_EQ(sorted.dos_words, c.dos_words) << shown(c.words);
        EXPECT_EQ(sorted.names_drive, c.names_drive) << shown(c.words);
        EXPECT_EQ(sorted.directories, c.directories) << shown(c.words);
        EXPECT_EQ(sorted.unknown, c.unknown) << shown(c.words);
        EXPECT_EQ(sorted.unknown_after_end, c.unknown_after_end) << shown(c.words);
    }
}

struct RootCase {
    std::string drive_text;
    std::string report_root;
};

// Length decides: one character gains ":\", two gain "\", and three or more give the current
// drive's root. So "D:" gives "D:\", while "D:\", at three characters, gives "K:\".
TEST_F(Arguments, DriveTextGivesTheReportRoot) {
    const std::vector<RootCase> cases = {
        {"D", "D:\\"},    {"D:", "D:\\"},       {"1", "1:\\"},   {"AB", "AB\\"},
        {"D:\\", "K:\\"}, {"D:\\DATA", "K:\\"}, {"XYZ", "K:\\"}, {"\x8E:", "\x8E:\\"},
    };
    for (const RootCase& c : cases)
        EXPECT_EQ(report_root_for(c.drive_text), c.report_root) << "drive text " << c.drive_text;
}

}  // namespace
}  // namespace ferrule::sizewalk::test
