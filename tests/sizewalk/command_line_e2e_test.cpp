// The command line as a user types it: which drive is reported from which root, with which
// volume line, whether the printer is used, and the drives and printers that are refused.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/support/loop_device.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::PtyHarness;

struct ArgumentCase {
    std::vector<std::string> arguments;
    const char* volume_line;
    const char* first_line;
    const char* printed;
};

// Drives C, D, E and K, each a fixture directory with contents of its own, so that the
// first report line tells which was walked; K holds the working directory, so it is the
// current drive. A is mapped only where a case says so.
class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path root = tree.root();
        make_file(root, "C/c1", 33);
        make_file(root, "D/d1", 100);
        make_file(root, "D/d2", 11);
        make_directory(root, "D/DATA");
        make_file(root, "E/e1", 1000);
        make_file(root, "E/e2", 1000);
        make_file(root, "E/e3", 222);
        make_file(root, "K/k1", 7);
        make_file(root, "K/WORK/AB/ab1", 5);
        make_file(root, "K/WORK/AB/ab2", 6);
        make_directory(root, "K/WORK/MiXed");
        make_directory(root, "A");
        make_file(root, "lpt1");
    }

    // `printer_path` "" is the fixture's printer file.
    Environment drives(bool with_a = false, const std::string& printer_path = "") const {
        Environment environment = {
            {"FERRULE_DRIVE_C", tree.path("C")},
            {"FERRULE_DRIVE_D", tree.path("D")},
            {"FERRULE_DRIVE_E", tree.path("E")},
            {"FERRULE_DRIVE_K", tree.path("K")},
            {"FERRULE_LABEL_C", "HARDDISK123"},
            {"FERRULE_LABEL_D", "DLABEL"},
            {"FERRULE_LABEL_E", ""},
            {"FERRULE_LABEL_K", "KDRIVE"},
            {"FERRULE_LPT1", printer_path.empty() ? printer().string() : printer_path},
        };
        if (with_a) environment.push_back({"FERRULE_DRIVE_A", tree.path("A")});
        return environment;
    }

    std::string working_directory() const { return tree.path("K/WORK"); }
    fs::path printer() const { return tree.path("lpt1"); }

    // Each case's volume line and first directory line, what the printer got and a clean end.
    void expect_arguments(const std::vector<ArgumentCase>& cases,
                          const Environment& environment) const;

    ferrule::test::TempTree tree;
};

std::string shown(const std::vector<std::string>& arguments) {
    std::string text = "arguments:";
    for (const std::string& argument : arguments) text += " [" + argument + "]";
    return text;
}

const char* const kDriveK = "   2            7  K:";
const char* const kDriveD = "   3          111  D:";
const char* const kDriveC = "   1           33  C:";

void CommandLine::expect_arguments(const std::vector<ArgumentCase>& cases,
                                   const Environment& environment) const {
    for (const ArgumentCase& c : cases) {
        const std::string context = shown(c.arguments);
        fs::resize_file(printer(), 0);
        PtyHarness h(sizewalk_options(c.arguments, environment, working_directory()));
        ASSERT_TRUE(wait_for_exit_prompt(h)) << context << "\n" << h.screen().glyph_picture();
        const std::vector<std::string> rows = window_rows(h.screen());
        EXPECT_EQ(rows[0], c.volume_line) << context;
        EXPECT_EQ(rows[1], "Files    Bytes     Path") << context;
        EXPECT_EQ(rows[2], c.first_line) << context;
        expect_clean_exit(h, context);
        EXPECT_EQ(read_all(printer()), c.printed) << context;
    }
}

TEST_F(CommandLine, EachArgumentReportsItsDriveFromItsRoot) {
    const std::vector<ArgumentCase> cases = {
        {{}, " Volumn in drive K is KDRIVE", kDriveK, ""},
        {{"d"}, " Volumn in drive D is DLABEL", kDriveD, ""},
        {{"D"}, " Volumn in drive D is DLABEL", kDriveD, ""},
        {{"d:"}, " Volumn in drive D is DLABEL", kDriveD, ""},
        {{"D:"}, " Volumn in drive D is DLABEL", kDriveD, ""},
        // Three characters or more: drive D is checked, the current drive is reported.
        {{"D:\\"}, " Volumn in drive K is KDRIVE", kDriveK, ""},
        {{"D:\\DATA"}, " Volumn in drive K is KDRIVE", kDriveK, ""},
        {{"c:", "/printer"},
         " Volumn in drive C is HARDDISK123",
         kDriveC,
         "Volumn in drive C is HARDDISK123\r\n"},
        {{"C:/PRINTER"},
         " Volumn in drive C is HARDDISK123",
         kDriveC,
         "Volumn in drive C is HARDDISK123\r\n"},
        {{"  c:", "/", "PrInTeR  "},
         " Volumn in drive C is HARDDISK123",
         kDriveC,
         "Volumn in drive C is HARDDISK123\r\n"},
        {{"/printer", "c", ":"},
         " Volumn in drive C is HARDDISK123",
         kDriveC,
         "Volumn in drive C is HARDDISK123\r\n"},
        {{"e:/PRINTER"},
         " Volumn in drive E has no label.",
         "   3        2,222  E:",
         "Volumn in drive E has no label\r\n"},
        {{"/PRINTER"}, " Volumn in drive K is KDRIVE", kDriveK, "Volumn in drive K is KDRIVE\r\n"},
        // Before A: the current drive is checked; the root 1:\ has no label and no entries.
        {{"1"}, " Volumn in drive 1 has no label.", "   0            0  1:", ""},
        // A name of two letters or more that is a directory here is that directory; one letter
        // stays a drive.
        {{"AB"}, " Volumn in drive K is KDRIVE", "   2           11  K:\\WORK\\AB", ""},
        {{"a"}, " Volumn in drive A has no label.", "   0            0  A:", ""},
        // The text forms' options leave the screen's pages whole: the root's 111 bytes are
        // below the threshold, and no line ends in NUL.
        {{"d", "-t", "1G", "-c", "-0"}, " Volumn in drive D is DLABEL", kDriveD, ""},
    };
    expect_arguments(cases, drives(true));
}

// A host path reports its directory on the drive that holds it; each DOS form beside it
// keeps its DOS meaning. The home directory is drive D's.
TEST_F(CommandLine, HostPathsReportTheirDirectoryAndDosFormsKeepTheirMeaning) {
    const std::string e = tree.path("E");
    const std::string data = tree.path("D/DATA");
    const std::vector<ArgumentCase> cases = {
        {{".."}, " Volumn in drive K is KDRIVE", kDriveK, ""},
        {{"k:"}, " Volumn in drive K is KDRIVE", kDriveK, ""},
        {{"."}, " Volumn in drive K is KDRIVE", "   2            0  K:\\WORK", ""},
        {{"./AB"}, " Volumn in drive K is KDRIVE", "   2           11  K:\\WORK\\AB", ""},
        {{"../WORK/AB/"}, " Volumn in drive K is KDRIVE", "   2           11  K:\\WORK\\AB", ""},
        {{"AB"}, " Volumn in drive K is KDRIVE", "   2           11  K:\\WORK\\AB", ""},
        {{"MiXed", "/printer"},
         " Volumn in drive K is KDRIVE",
         "   0            0  K:\\WORK\\MiXed",
         "Volumn in drive K is KDRIVE\r\n"},
        {{"./MiXed"}, " Volumn in drive K is KDRIVE", "   0            0  K:\\WORK\\MiXed", ""},
        {{"~"}, " Volumn in drive D is DLABEL", kDriveD, ""},
        {{"d"}, " Volumn in drive D is DLABEL", kDriveD, ""},
        {{"~/DATA"}, " Volumn in drive D is DLABEL", "   0            0  D:\\DATA", ""},
        {{"D:\\DATA"}, " Volumn in drive K is KDRIVE", kDriveK, ""},
        {{e}, " Volumn in drive E has no label.", "   3        2,222  E:", ""},
        {{"e:"}, " Volumn in drive E has no label.", "   3        2,222  E:", ""},
        {{data, "/printer"},
         " Volumn in drive D is DLABEL",
         "   0            0  D:\\DATA",
         "Volumn in drive D is DLABEL\r\n"},
        {{"/PRI", "nter", "~"},
         " Volumn in drive D is DLABEL",
         kDriveD,
         "Volumn in drive D is DLABEL\r\n"},
        {{"/PRINTER"}, " Volumn in drive K is KDRIVE", kDriveK, "Volumn in drive K is KDRIVE\r\n"},
        {{"1"}, " Volumn in drive 1 has no label.", "   0            0  1:", ""},
    };
    Environment environment = drives(true);
    environment.push_back({"HOME", tree.path("D")});
    expect_arguments(cases, environment);
}

TEST_F(CommandLine, AHostPathIsOnTheDriveWithTheLongestDirectoryThatHoldsIt) {
    Environment environment = drives();
    environment.push_back({"FERRULE_DRIVE_F", tree.path("D/DATA")});
    const std::string data = tree.path("D/DATA");
    PtyHarness h(sizewalk_options({data}, environment, working_directory()));
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    const std::vector<std::string> rows = window_rows(h.screen());
    EXPECT_EQ(rows[0], " Volumn in drive F has no label.");
    EXPECT_EQ(rows[2], "   0            0  F:");
    expect_clean_exit(h, data);
}

TEST_F(CommandLine, TheRootOfDriveOneIsShownInYellow) {
    PtyHarness h(sizewalk_options({"1"}, drives(), working_directory()));
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    EXPECT_EQ(h.screen().cell(5, 4).dos_foreground(), 14);
    expect_clean_exit(h, "1");
}

// What a Linux user types: options, "--", names of directories here, and the mistakes. Run on
// the terminal with standard error apart; the report cases ask for the tab-separated text,
// which is written on the terminal as it is, so that the terminal shows what was reported.
struct OptionCase {
    std::vector<std::string> arguments;
    int status;
    std::string output;          // standard output, with "\n" line ends
    bool output_starts = false;  // output is the start of standard output, not all of it
    std::string error_output;
};

const std::string kUsageError =
    "Usage: sizewalk [OPTION]... [DIR | DRIVE] [/PRINTER]\n"
    "Try 'sizewalk --help' for more information.\n";
const std::string kHelpStart = "Usage: sizewalk [OPTION]... [DIR | DRIVE] [/PRINTER]\n";
// As GNU programs give it: name and version, copyright, licence and warranty.
const std::string kVersionText = std::string("sizewalk (Ferrule for Linux) ") + SIZEWALK_VERSION +
                                 "\nCopyright (C) 2026 Ferrule for Linux developers\n"
                                 "License MIT: <https://opensource.org/license/mit>.\n"
                                 "This is free software: you are free to change and redistribute "
                                 "it.\nThere is NO WARRANTY, to the extent permitted by law.\n";

TEST(CommandLineOptions, AsLinuxProgramsReadThem) {
    ferrule::test::TempTree tree;
    make_file(tree.root(), "Documents/x", 5);
    make_file(tree.root(), "-V/y", 7);
    make_directory(tree.root(), "AB");
    make_directory(tree.root(), "d");
    const std::string root = tree.root();
    const std::vector<OptionCase> cases = {
        {{"-h"}, 0, kHelpStart, true, ""},
        {{"--help"}, 0, kHelpStart, true, ""},
        {{"/?"}, 0, kHelpStart, true, ""},
        {{"-V"}, 0, kVersionText, false, ""},
        {{"--version"}, 0, kVersionText, false, ""},
        // The first that decides wins.
        {{"-V", "-y"}, 0, kVersionText, false, ""},
        {{"-y", "-V"}, 2, "", false, "sizewalk: invalid option -- 'y'\n" + kUsageError},
        {{"-y"}, 2, "", false, "sizewalk: invalid option -- 'y'\n" + kUsageError},
        {{"--exclude"},
         2,
         "",
         false,
         "sizewalk: option '--exclude' requires an argument\n" + kUsageError},
        {{"-x=1"}, 2, "", false, "sizewalk: invalid option -- '='\n" + kUsageError},
        {{"--one-file-system=1"},
         2,
         "",
         false,
         "sizewalk: unrecognized option '--one-file-system=1'\n" + kUsageError},
        // -x is what the walk always does; patterns leave names out, as one a line in a file.
        {{"--tsv", "-x", "--exclude", "x*", "Documents"},
         0,
         "0\t0\t" + root + "/Documents\n",
         false,
         ""},
        {{"--tsv", "--exclude=Doc*", "-X", root + "/none", "Documents"},
         1,
         "",
         false,
         "sizewalk: cannot read '" + root + "/none': No such file or directory\n"},
        {{"-"}, 2, "", false, "sizewalk: invalid option -- '-'\n" + kUsageError},
        {{"--bogus"}, 2, "", false, "sizewalk: unrecognized option '--bogus'\n" + kUsageError},
        {{"C:", "--printer"},
         2,
         "",
         false,
         "sizewalk: unrecognized option '--printer'\n" + kUsageError},
        {{"/PRINTER", "--version=2"},
         2,
         "",
         false,
         "sizewalk: unrecognized option '--version=2'\n" + kUsageError},
        {{"--tsv=1"}, 2, "", false, "sizewalk: unrecognized option '--tsv=1'\n" + kUsageError},
        {{"-o"}, 2, "", false, "sizewalk: option requires an argument -- 'o'\n" + kUsageError},
        {{"--tsv", "-o", "x"},
         2,
         "",
         false,
         "sizewalk: --tsv and -o cannot be used together\n" + kUsageError},
        // The text forms' options: a SIZE as du reads it, and nothing the export could take.
        {{"--tsv", "-ct5", "Documents"},
         0,
         "1\t5\t" + root + "/Documents\n1\t5\ttotal\n",
         false,
         ""},
        {{"--tsv", "--threshold", "6", "--total", "Documents"}, 0, "0\t0\ttotal\n", false, ""},
        {{"-t"}, 2, "", false, "sizewalk: option requires an argument -- 't'\n" + kUsageError},
        {{"--threshold"},
         2,
         "",
         false,
         "sizewalk: option '--threshold' requires an argument\n" + kUsageError},
        {{"--tsv", "-t", "1x", "Documents"},
         2,
         "",
         false,
         "sizewalk: invalid --threshold argument '1x'\n" + kUsageError},
        {{"--threshold=-0", "Documents"},
         2,
         "",
         false,
         "sizewalk: invalid --threshold argument '-0'\n" + kUsageError},
        {{"-t", "", "Documents"},
         2,
         "",
         false,
         "sizewalk: invalid --threshold argument ''\n" + kUsageError},
        {{"-t", "1.5K", "Documents"},
         2,
         "",
         false,
         "sizewalk: invalid --threshold argument '1.5K'\n" + kUsageError},
        {{"-t", "16E", "Documents"},
         2,
         "",
         false,
         "sizewalk: --threshold argument '16E' too large\n" + kUsageError},
        {{"-t", "1K", "-o", "-"},
         2,
         "",
         false,
         "sizewalk: --threshold and -o cannot be used together\n" + kUsageError},
        {{"-0", "-o", "-"},
         2,
         "",
         false,
         "sizewalk: --null and -o cannot be used together\n" + kUsageError},
        {{"-o", "-", "--total"},
         2,
         "",
         false,
         "sizewalk: --total and -o cannot be used together\n" + kUsageError},
        {{"--null=1"}, 2, "", false, "sizewalk: unrecognized option '--null=1'\n" + kUsageError},
        {{"./Documents", "./AB"},
         2,
         "",
         false,
         "sizewalk: one directory at a time\n" + kUsageError},
        {{"Documents", "AB", "/printer"},
         2,
         "",
         false,
         "sizewalk: one directory at a time\n" + kUsageError},
        {{"/usr", "/var"}, 2, "", false, "sizewalk: one directory at a time\n" + kUsageError},
        // "--" ends the options; a bare name of a directory here is that directory.
        {{"--tsv", "--", "-V"}, 0, "1\t7\t" + root + "/-V\n", false, ""},
        {{"--tsv", "--", "./Documents"}, 0, "1\t5\t" + root + "/Documents\n", false, ""},
        {{"--tsv", "Documents"}, 0, "1\t5\t" + root + "/Documents\n", false, ""},
        {{"Documents", "--tsv"}, 0, "1\t5\t" + root + "/Documents\n", false, ""},
        {{"--tsv", "/PRI", "nter", "AB"}, 0, "0\t0\t" + root + "/AB\n", false, ""},
        // An export that cannot be written is refused before the walk.
        {{"-o", root + "/missing/walk.json", "Documents"},
         1,
         "",
         false,
         "sizewalk: cannot write '" + root + "/missing/walk.json': No such file or directory\n"},
        // One letter is a drive, whatever is here; the hint says how to mean the directory.
        {{"--tsv", "d"},
         1,
         "",
         false,
         "sizewalk: Invalid drive specification\nsizewalk: drive D: is not set up; set "
         "FERRULE_DRIVE_D to a directory; for the directory d here, write ./d\n"},
    };
    const Environment environment = {{"FERRULE_DRIVE_W", root},
                                     {"FERRULE_LPT1", tree.path("lpt1")}};
    for (const OptionCase& c : cases) {
        const std::string context = shown(c.arguments);
        ferrule::test::HarnessOptions options = sizewalk_options(c.arguments, environment, root);
        options.capture_stderr = true;
        PtyHarness h(options);
        ASSERT_TRUE(h.wait_for_exit()) << context;
        EXPECT_EQ(*h.exit_status(), (ferrule::test::ExitStatus{c.status, 0})) << context;
        const std::string output = with_newlines(h.output());
        if (c.output_starts)
            EXPECT_TRUE(output.starts_with(c.output)) << context << "\n" << output;
        else
            EXPECT_EQ(output, c.output) << context;
        EXPECT_EQ(h.error_output(), c.error_output) << context;
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << context << ": no escapes";
        EXPECT_EQ(h.modes_changed(), "") << context;
    }
}

// Each word on its own: a drive (one character, or any word with ":" or "\", read as DOS
// reads it), the printer option (any case, blanks inside, across words) or a directory; after
// "--" every word is a directory. A word that is none of these is refused by its name before
// the terminal is touched; the reports are asked for as tab-separated text, which names the
// directory walked.
struct OperandCase {
    std::vector<std::string> arguments;
    int status;
    std::string first_line;  // of standard output, "" for none
    std::string error_output;
    std::string printed = "";  // what went to the printer
};

TEST_F(CommandLine, EachOperandIsADriveThePrinterOptionOrADirectory) {
    const std::string k = tree.path("K");
    const std::string ab = tree.path("K/WORK/AB");
    const std::string drive_c = "1\t33\t" + tree.path("C");
    const std::string drive_d = "3\t111\t" + tree.path("D");
    const std::string printed_c = "Volumn in drive C is HARDDISK123\r\n";
    const std::string printed_k = "Volumn in drive K is KDRIVE\r\n";
    const std::vector<OperandCase> cases = {
        {{"Documnets"}, 1, "", "sizewalk: Documnets: no such directory or drive\n"},
        {{"two", "words"}, 1, "", "sizewalk: two: no such directory or drive\n"},
        {{"AB", "/printer", "Documnets"},
         1,
         "",
         "sizewalk: Documnets: no such directory or drive\n"},
        // Read as a drive before; a word of more than one character with no ":" is none.
        {{"bäöüéñåç"}, 1, "", "sizewalk: bäöüéñåç: no such directory or drive\n"},
        {{"no\x1b[2Jpe"}, 1, "", "sizewalk: no?[2Jpe: no such directory or drive\n"},
        {{"--", "d"}, 1, "", "sizewalk: d: no such directory\n"},
        {{"--", "/PRI", "nter"}, 2, "", "sizewalk: one directory at a time\n" + kUsageError},
        {{"AB", "--", "--tsv"}, 2, "", "sizewalk: one directory at a time\n" + kUsageError},
        {{"AB", "d:"}, 2, "", "sizewalk: a directory or a drive, not both\n" + kUsageError},
        {{"-o", "", "AB"}, 2, "", "sizewalk: -o needs a file name\n" + kUsageError},
        {{"-o", "", "Documnets"}, 2, "", "sizewalk: -o needs a file name\n" + kUsageError},
        // The drive forms are drives, as DOS reads the command tail they make.
        {{"--tsv", "d"}, 0, drive_d, ""},
        {{"--tsv", "d:"}, 0, drive_d, ""},
        {{"--tsv", "c", ":"}, 0, drive_c, ""},
        {{"--tsv", "D:\\DATA"}, 0, "2\t7\t" + k, ""},
        {{"--tsv", "1"}, 0, "0\t0\t1:", ""},
        {{"--tsv", "/printer", "c", ":"}, 0, drive_c, "", printed_c},
        {{"--tsv", "  c:", "/", "PrInTeR  "}, 0, drive_c, "", printed_c},
        {{"--tsv", "C:/PRINTER"}, 0, drive_c, "", printed_c},
        {{"--tsv", "/PRINTER"}, 0, "2\t7\t" + k, "", printed_k},
        // Directories, the option beside them.
        {{"--tsv", "AB"}, 0, "2\t11\t" + ab, ""},
        {{"--tsv", "/PRI", "nter", "AB"}, 0, "2\t11\t" + ab, "", printed_k},
        {{"--tsv", "AB/Printer"}, 0, "2\t11\t" + ab, "", printed_k},
        {{"--tsv", "--", "AB"}, 0, "2\t11\t" + ab, ""},
        {{"--tsv", "/printer", "--", "AB"}, 0, "2\t11\t" + ab, "", printed_k},
    };
    for (const OperandCase& c : cases) {
        const std::string context = shown(c.arguments);
        fs::resize_file(printer(), 0);
        ferrule::test::HarnessOptions options =
            sizewalk_options(c.arguments, drives(), working_directory());
        options.capture_stderr = true;
        PtyHarness h(options);
        ASSERT_TRUE(h.wait_for_exit()) << context;
        EXPECT_EQ(*h.exit_status(), (ferrule::test::ExitStatus{c.status, 0})) << context;
        const std::string output = with_newlines(h.output());
        EXPECT_EQ(output.substr(0, output.find('\n')), c.first_line) << context;
        EXPECT_EQ(h.error_output(), c.error_output) << context;
        EXPECT_EQ(h.modes_changed(), "") << context;
        EXPECT_EQ(read_all(printer()), c.printed) << context;
    }
}

struct RefusalCase {
    std::vector<std::string> arguments;
    const char* message;  // from report window row 1, column 4
    const char* hint;     // on standard error, once the user's screen is back
};

const char* const kNoDiskInA = "sizewalk: drive A: has no disk; set FERRULE_DRIVE_A to a directory";
const char* const kNoDiskInB = "sizewalk: drive B: has no disk; set FERRULE_DRIVE_B to a directory";

TEST_F(CommandLine, UnreadableDrivesAreRefusedInTheReportWindowWithAHintAndStatus1) {
    const std::vector<RefusalCase> cases = {
        {{"a:"}, "Not ready reading drive A:", kNoDiskInA},
        {{"b"}, "Not ready reading drive B", kNoDiskInB},
        {{"b", "/printer"}, "Not ready reading drive B", kNoDiskInB},
        {{"Q:"},
         "Invalid drive specification",
         "sizewalk: drive Q: is not set up; set FERRULE_DRIVE_Q to a directory"},
        {{"q:\\data"},
         "Invalid drive specification",
         "sizewalk: drive Q: is not set up; set FERRULE_DRIVE_Q to a directory"},
        {{"Z"},
         "Invalid drive specification",
         "sizewalk: drive Z: is not set up; set FERRULE_DRIVE_Z to a directory"},
        // Typed in UTF-8, read in code page 437, the accented letters in upper case.
        {{"bä:"}, "Not ready reading drive B\x8E:", kNoDiskInB},
        {{"bäöüéñåç:"}, "Not ready reading drive B\x8E\x99\x9A\x90\xA5\x8F\x80:", kNoDiskInB},
        {{"bÿ€:"}, "Not ready reading drive B\x98?:", kNoDiskInB},
        {{"./nothere"}, "Path not found", "sizewalk: ./nothere is not a directory"},
        {{"../k1", "/printer"}, "Path not found", "sizewalk: ../k1 is not a directory"},
        // Drive C is a fixture directory, so no drive holds the host's root.
        {{"/"},
         "Invalid drive specification",
         "sizewalk: no drive holds /; set a FERRULE_DRIVE_<letter> to it or to a directory "
         "above it"},
        {{"ä"},
         "Invalid drive specification",
         "sizewalk: Ä is not a drive letter; give a letter A to Z, or a directory such as ./Ä"},
    };
    for (const RefusalCase& c : cases) {
        const std::string context = shown(c.arguments);
        ferrule::test::HarnessOptions options =
            sizewalk_options(c.arguments, drives(), working_directory());
        options.capture_stderr = true;
        PtyHarness h(options);
        ASSERT_TRUE(wait_for_exit_prompt(h)) << context << "\n" << h.screen().glyph_picture();
        std::vector<std::string> expected(20);
        expected[0] = std::string("   ") + c.message;
        EXPECT_EQ(window_rows(h.screen()), expected) << context << "\n"
                                                     << h.screen().glyph_picture();
        EXPECT_EQ(h.error_output(), "") << context << ": nothing while the report is up";
        expect_clean_exit(h, context, 1);
        EXPECT_EQ(h.error_output(), std::string(c.hint) + "\n") << context;
        EXPECT_EQ(read_all(printer()), "") << context << ": the printer is not used";
    }
}

TEST_F(CommandLine, ADriveSetToAMissingDirectorySaysSoOnTheUsersScreen) {
    Environment environment = drives();
    environment.push_back({"FERRULE_DRIVE_M", tree.path("gone")});
    PtyHarness h(sizewalk_options({"m:"}, environment, working_directory()));
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    EXPECT_EQ(window_rows(h.screen())[0], "   Invalid drive specification");
    expect_clean_exit(h, "m:", 1);
    const std::string hint = "sizewalk: drive M: is " + tree.path("gone") +
                             ", which cannot be read; set FERRULE_DRIVE_M to a readable directory";
    // Written after the report screen is gone, so it stands on the user's screen, where the
    // terminal wraps it.
    std::string shown_text = h.screen().glyph_picture();
    std::erase(shown_text, '\n');
    EXPECT_TRUE(shown_text.starts_with(hint)) << h.screen().glyph_picture();
}

TEST_F(CommandLine, APrinterThatCannotBeOpenedIsNotReady) {
    const std::string missing = tree.path("missing/lpt1");
    ferrule::test::HarnessOptions options =
        sizewalk_options({"d:", "/printer"}, drives(false, missing), working_directory());
    options.capture_stderr = true;
    PtyHarness h(options);
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    std::vector<std::string> expected(20);
    expected[0] = "   Printer not ready...";
    EXPECT_EQ(window_rows(h.screen()), expected) << h.screen().glyph_picture();
    expect_clean_exit(h, "missing printer", 1);
    EXPECT_EQ(h.error_output(), "sizewalk: printer " + missing +
                                    " is not ready (no such file or directory); set "
                                    "FERRULE_LPT1 to a printer device or a file\n");
}

// sizewalk started by a shell that runs `setup` first, in the same process.
ferrule::test::HarnessOptions after(const std::string& setup,
                                    ferrule::test::HarnessOptions options) {
    std::vector<std::string> arguments = {"-c", setup + " && exec \"$0\" \"$@\"", options.program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    options.program = "/bin/sh";
    options.arguments = arguments;
    return options;
}

// The same with `directory` for /dev, in a mount namespace of its own.
ferrule::test::HarnessOptions with_dev(const fs::path& directory,
                                       ferrule::test::HarnessOptions options) {
    options = after("mount --bind \"" + directory.string() + "\" /dev", options);
    options.arguments.insert(options.arguments.begin(), {"--mount", options.program});
    options.program = "/usr/bin/unshare";
    return options;
}

bool private_mounts_work() {
    return std::system("unshare --mount true 2>/dev/null") == 0;
}

struct NotReadyCase {
    const char* name;
    std::optional<std::string> printer;  // FERRULE_LPT1; nullopt: unset, the default path
    bool private_dev = false;            // /dev an empty directory of the test's own
};

// Nothing there, or nothing that is a printer: "Printer not ready...", and nothing changed. A
// missing default path is not made (in a /dev of its own, so this machine's is never at risk);
// a disk, a terminal or a directory is never written.
TEST_F(CommandLine, WhatIsNoPrinterIsNotReadyAndKeepsItsBytes) {
    make_directory(tree.root(), "dev");
    std::string disk_bytes(64 * 1024, 'B');
    std::ofstream(tree.path("disk.img"), std::ios::binary) << disk_bytes;
    const auto disk = ferrule::test::LoopDevice::attach(tree.path("disk.img"));

    std::vector<NotReadyCase> cases = {
        {"a terminal", "/dev/tty"},
        {"a directory", tree.root()},
    };
    if (disk) cases.push_back({"a disk", disk->path()});
    if (private_mounts_work()) cases.push_back({"the default path, missing", std::nullopt, true});
    for (const NotReadyCase& c : cases) {
        Environment environment = drives();
        std::erase_if(environment,
                      [](const auto& setting) { return setting.first == "FERRULE_LPT1"; });
        if (c.printer) environment.push_back({"FERRULE_LPT1", *c.printer});
        ferrule::test::HarnessOptions options =
            sizewalk_options({"d:", "/printer"}, environment, working_directory());
        if (c.private_dev) options = with_dev(tree.path("dev"), options);
        PtyHarness h(options);
        ASSERT_TRUE(wait_for_exit_prompt(h)) << c.name << "\n" << h.screen().glyph_picture();
        std::vector<std::string> expected(20);
        expected[0] = "   Printer not ready...";
        EXPECT_EQ(window_rows(h.screen()), expected) << c.name << "\n"
                                                     << h.screen().glyph_picture();
        expect_clean_exit(h, c.name, 1);
    }
    EXPECT_TRUE(fs::is_empty(tree.path("dev"))) << "the default printer path was made";
    if (!disk) GTEST_SKIP() << "no loop device could be set up to stand for a disk";
    EXPECT_EQ(disk->contents(), disk_bytes) << "the disk was written to";
}

struct PrinterErrorCase {
    const char* name;
    std::string printer;
    std::string setup;  // a shell command run before sizewalk, or ""
    const char* cause;  // the line after the report on standard error
};

// A printer that takes no more is a run-time error 27, reported after the terminal is
// restored, whether the disk is full or a file size limit (ulimit -f) stops the file.
TEST_F(CommandLine, APrinterOutOfSpaceStopsWithError27) {
    const PrinterErrorCase cases[] = {
        {"a full disk", "/dev/full", "", "sizewalk: printer: no space left on device"},
        {"a file size limit", printer().string(), "ulimit -f 0",
         "sizewalk: printer: file too large"},
    };
    for (const PrinterErrorCase& c : cases) {
        ferrule::test::HarnessOptions options =
            sizewalk_options({"d:", "/printer"}, drives(false, c.printer), working_directory());
        if (!c.setup.empty()) options = after(c.setup, options);
        options.capture_stderr = true;
        PtyHarness h(options);
        ASSERT_TRUE(h.wait_for_exit()) << c.name << "\n" << h.screen().glyph_picture();
        EXPECT_NE(h.exit_status()->code, 0) << c.name;
        EXPECT_EQ(h.exit_status()->signal, 0) << c.name;
        EXPECT_NE(h.error_output().find("Error 27 at pgm-ctr: "), std::string::npos)
            << c.name << ": " << h.error_output();
        EXPECT_NE(h.error_output().find(std::string("\n") + c.cause + "\n"), std::string::npos)
            << c.name << ": " << h.error_output();
        EXPECT_EQ(h.output().find("Press any key to exit."), std::string::npos)
            << c.name << ": no close sequence after a run-time error";
        EXPECT_EQ(h.modes_changed(), "") << c.name;
        EXPECT_FALSE(h.screen().alternate_screen()) << c.name;
        EXPECT_TRUE(h.screen().cursor_visible()) << c.name;
    }
    EXPECT_EQ(read_all(printer()), "") << "nothing was printed past the limit";
}

}  // namespace
}  // namespace ferrule::sizewalk::test
