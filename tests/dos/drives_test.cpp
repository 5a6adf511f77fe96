/*
 * Checks how drive letters and DOS paths lead to host directories, and how the command line
 * becomes a DOS command tail. The fixture builds a temporary tree and sets a FERRULE_DRIVE_
 * variable for each drive it uses. The current drive and directory are not stored there but follow
 * from the process's working directory, so tests that depend on them change it first. The command
 * tail test stands apart and needs no tree.
 */
#include "platform/dos/drives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/command_tail.h"
#include "platform/dos/disk_free_space.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace ferrule::dos {
namespace {

using test::ScopedEnv;
using test::ScopedWorkingDirectory;
using test::TempTree;

// Drives D (data), W (work, the current drive), V (the whole tree, holding W), E (a
// directory that is missing), and the defaults for the rest.
class DrivesTest : public ::testing::Test {
  protected:
    DrivesTest() {
        tree.add_directory("data");
        tree.add_directory("data/Sub");
        tree.add_directory("data/caf\xC3\xA9");
        // The two names differ only in case, which shows that an exact spelling wins over a match
        // that ignores case.
        tree.add_directory("data/mixed");
        tree.add_directory("data/Mixed");
        // The link leads to a directory that does contain deep, so D:\link\deep fails only because
        // links are not followed.
        tree.add_symlink("data/link", "Sub");
        tree.add_directory("data/Sub/deep");
        tree.add_directory("work");
        // AB exists both here and in inner, so a path taken from the wrong starting directory
        // finds the other one and is noticed.
        tree.add_directory("work/AB");
        tree.add_directory("work/inner");
        tree.add_directory("work/inner/AB");
        tree.add_directory("floppy");
    }

    // Must stay the first member, because the variables below take their paths from it. They are
    // set before the constructor's body runs, so the paths are formed before the directories
    // exist.
    TempTree tree;
    // With no value, C stands for the host root, while A, B and Q have no directory.
    ScopedEnv drive_c{"FERRULE_DRIVE_C", std::nullopt};
    ScopedEnv drive_a{"FERRULE_DRIVE_A", std::nullopt};
    ScopedEnv drive_b{"FERRULE_DRIVE_B", std::nullopt};
    ScopedEnv drive_q{"FERRULE_DRIVE_Q", std::nullopt};
    ScopedEnv drive_d{"FERRULE_DRIVE_D", tree.path("data")};
    ScopedEnv drive_e{"FERRULE_DRIVE_E", tree.path("missing")};
    ScopedEnv drive_v{"FERRULE_DRIVE_V", tree.root()};
    // The trailing slash is deliberate input: the tests expect the directory of W without it.
    ScopedEnv drive_w{"FERRULE_DRIVE_W", tree.path("work/")};
};

struct DriveCase {
    char letter;
    std::optional<std::string> directory;  // below the tree, or "/" for the host root
};

TEST_F(DrivesTest, LettersNameTheirDirectories) {
    const DriveCase cases[] = {
        {'D', "data"}, {'d', "data"}, {'W', "work"}, {'C', "/"}, {'E', {}},
        {'A', {}},     {'B', {}},     {'Q', {}},     {'1', {}},  {'@', std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::string> expected;
        // Only "/" is taken as it stands; other directories lie below the tree. Characters that
        // are no letters, such as 1 and @, must give nothing.
        if (c.directory) expected = *c.directory == "/" ? "/" : tree.path(*c.directory);
        EXPECT_EQ(drive_directory(c.letter), expected) << "drive " << c.letter;
    }
}

TEST_F(DrivesTest, FloppiesHaveADiskOnlyWhenSet) {
    ScopedEnv floppy{"FERRULE_DRIVE_A", tree.path("floppy")};
    EXPECT_EQ(drive_directory('A'), tree.path("floppy"));
    EXPECT_EQ(drive_directory('B'), std::nullopt);
    ScopedEnv no_c{"FERRULE_DRIVE_C", ""};
    EXPECT_EQ(drive_directory('C'), std::nullopt) << "set but empty takes the drive away";
}

struct CurrentCase {
    std::string working;  // below the tree, or an absolute path
    char drive;
};

// Several drives can hold one working directory: work/inner lies below W, V and C, and W wins
// because its directory is the longest. The tree's root is left to V, and "/" to C alone.
TEST_F(DrivesTest, CurrentDriveHoldsTheWorkingDirectoryLongestFirst) {
    const CurrentCase cases[] = {
        {"work/inner", 'W'}, {"work", 'W'}, {"data/Sub", 'D'}, {"", 'V'}, {"/", 'C'},
    };
    for (const auto& c : cases) {
        ScopedWorkingDirectory cwd(c.working.starts_with('/') ? c.working : tree.path(c.working));
        EXPECT_EQ(current_drive(), c.drive) << "working directory " << c.working;
    }
}

TEST_F(DrivesTest, CurrentDirectoryIsTheWorkingDirectoryOnDrivesThatHoldIt) {
    ScopedWorkingDirectory cwd(tree.path("work/inner"));
    EXPECT_EQ(current_directory(), "W:\\inner");
    EXPECT_EQ(current_directory("w"), "W:\\inner");
    // D does not hold the working directory, so its current directory is its root.
    EXPECT_EQ(current_directory("D:"), "D:\\");
    // C is the host root and so holds the working directory too; its answer is the full host path
    // with each slash turned into a backslash.
    std::string on_c = "C:" + tree.path("work/inner");
    for (char& ch : on_c)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(current_directory("C"), on_c);
    EXPECT_THROW(current_directory("Q"), ProgramEnd);
    EXPECT_THROW(current_directory("E"), ProgramEnd);
}

TEST_F(DrivesTest, NoDriveHoldingTheWorkingDirectoryLeavesC) {
    // The other drives lie below the tree, so with C taken away none holds "/". The letter still
    // falls back to C, but asking for its directory ends the program.
    ScopedEnv no_c{"FERRULE_DRIVE_C", ""};
    ScopedWorkingDirectory cwd("/");
    EXPECT_EQ(current_drive(), 'C');
    EXPECT_THROW(current_directory(), ProgramEnd) << "C has no directory to give";
}

struct PathCase {
    std::string dos;
    std::optional<std::string> host;  // below the tree
};

TEST_F(DrivesTest, DosPathsNameHostPaths) {
    // Makes W the current drive and inner its current directory: AB then means work/inner/AB,
    // while \AB starts at the drive's directory and means work/AB.
    ScopedWorkingDirectory cwd(tree.path("work/inner"));
    const PathCase cases[] = {
        {"D:\\Sub", "data/Sub"},
        {"d:\\sub\\", "data/Sub"},  // ignoring case when nothing is spelt so
        {"D:\\SUB\\DEEP", "data/Sub/deep"},
        {"D:\\mixed", "data/mixed"},  // exact spelling first
        {"D:\\Mixed", "data/Mixed"},
        {"D:\\caf\x82", "data/caf\xC3\xA9"},
        {"D:\\CAF\x90", "data/caf\xC3\xA9"},
        {"D:\\", "data"},
        {"D:", "data"},  // D's current directory is its root
        {"D:Sub", "data/Sub"},
        {"AB\\", "work/inner/AB"},  // below the current directory of the current drive
        {"AB", "work/inner/AB"},
        {"W:AB", "work/inner/AB"},
        {"\\AB", "work/AB"},
        {"..\\AB", "work/AB"},
        {"\\..\\..\\AB", "work/AB"},  // never above the drive's directory
        {".\\AB\\.", "work/inner/AB"},
        {"D:\\nothing", std::nullopt},
        {"D:\\link\\deep", std::nullopt},  // links are not followed on the way
        {"D:\\Sub/deep", std::nullopt},
        {"E:\\", std::nullopt},
        {"Q:\\", std::nullopt},
        {"A:\\", std::nullopt},
        {"1:\\", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::string> expected;
        if (c.host) expected = tree.path(*c.host);
        EXPECT_EQ(host_path(c.dos), expected) << "DOS path \"" << c.dos << "\"";
    }
}

struct SectorCase {
    int drive_number;
    bool readable;
};

// 0 is the current drive and 1 to 26 are A to Z, so 4 is D and 23 is W. E (5) points to a missing
// directory, and 27 and -1 lie outside the alphabet; these give 0 and do not throw.
TEST_F(DrivesTest, BytesPerSectorOnlyForReadableDrives) {
    ScopedWorkingDirectory cwd(tree.path("work"));
    const SectorCase cases[] = {
        {0, true},  {3, true},  {4, true},   {23, true},  {1, false},
        {2, false}, {5, false}, {17, false}, {27, false}, {-1, false},
    };
    for (const auto& c : cases) {
        const std::int64_t bytes = bytes_per_sector(c.drive_number);
        if (c.readable) {
            // The exact size depends on the host's file system, so only a range is checked.
            EXPECT_GE(bytes, 512) << "drive number " << c.drive_number;
            EXPECT_LE(bytes, 32768) << "drive number " << c.drive_number;
        } else {
            EXPECT_EQ(bytes, 0) << "drive number " << c.drive_number;
        }
    }
}

// The first element is the program's name, as in main, and does not appear in the tail.
struct TailCase {
    std::vector<const char*> argv;
    std::string tail;
};

// Arguments are joined with one blank and then blanks at the front are dropped: an empty argument
// and d make " d", which becomes "d". A leading tab and blanks inside an argument stay.
TEST(CommandTail, ArgumentsJoinedWithoutLeadingBlanks) {
    const TailCase cases[] = {
        {{"sizewalk"}, ""},
        {{"sizewalk", "c:"}, "c:"},
        {{"sizewalk", "c:", "/printer"}, "c: /printer"},
        {{"sizewalk", "  c:"}, "c:"},
        {{"sizewalk", "", "d"}, "d"},
        {{"sizewalk", "a  b", "c"}, "a  b c"},
        {{"sizewalk", "\tc:"}, "\tc:"},
        {{"sizewalk", "\xC3\xA9:"}, "\x82:"},  // code page 437, as the program reads text
    };
    for (const auto& c : cases) {
        // Recording comes first, as command_tail takes no arguments and gives back what was
        // recorded last.
        record_command_line(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(command_tail(), c.tail) << "with " << c.argv.size() - 1 << " arguments";
    }
}

}  // namespace
}  // namespace ferrule::dos
