// The walk in-process on fixture trees, drive W mapped to the tree: every directory line of
// every page, compared with the host's own listing of the same tree, and the paging and key
// rules page by page.

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/report_run.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_picture.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::MemoryBackend;

constexpr int kHeaderAttribute = 0x1C;  // light red on blue
constexpr int kEmptyAttribute = 0x1E;   // yellow on blue: no bytes
constexpr int kLineAttribute = 0x1F;    // white on blue
// Character first, then scan code, the same order as {13, 28} for Enter and {0, 59} for F1 further
// down.
constexpr BiosKey kEsc{27, 1};

class WalkTest : public ::testing::Test {
  protected:
    // The checks here are EXPECTs because a function that returns a value cannot use ASSERT. A
    // failed run is still handed back, so a test that indexes prompts has to assert their number
    // itself.
    ReportRun walk(const std::function<void(MemoryBackend&)>& keys = {}) {
        ReportRun run = run_report_in_process("W:", keys);
        EXPECT_EQ(run.status, 0) << run.error_report;
        EXPECT_FALSE(run.prompts.empty()) << "no prompt was shown";
        return run;
    }

    // Every line of the report against the listing of the tree, text and colour.
    void expect_listing(const ReportRun& run) {
        // The listing is read from disk after the run and compared by position, so a test must not
        // change the tree between walk() and this call.
        const std::vector<ListedDirectory> listed = listed_directories(tree.root(), "W:");
        const std::vector<ShownLine> shown = directory_lines(run);
        // A fatal failure leaves this helper but not the test that called it. It also keeps the
        // loop below from indexing past a shorter list of shown lines.
        ASSERT_EQ(shown.size(), listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(shown[i].text, report_line(listed[i])) << "line " << i + 1;
            // Colour follows the bytes, not the count: a directory holding three empty files shows
            // 3 files and is still yellow.
            EXPECT_EQ(shown[i].attribute, listed[i].bytes == 0 ? kEmptyAttribute : kLineAttribute)
                << "line " << i + 1 << ": " << describe(listed[i]);
        }
    }

    // Index 0 is the window's first row, whereas window_row_attribute counts from 1, so rows[2]
    // goes with attribute row 3.
    static std::vector<std::string> rows_of(const ScreenBytes& screen) {
        return window_rows(screen);
    }

    // Has to stay declared before drive_, whose initialiser calls tree.root(). Members are
    // destroyed in reverse order, so the setting also goes before the tree does.
    ferrule::test::TempTree tree;
    ferrule::test::ScopedEnv drive_{"FERRULE_DRIVE_W", tree.root()};
    ferrule::test::ScopedEnv label_{"FERRULE_LABEL_W", ""};
    // Readers whatever the machine's CPUs; a test may run without them too.
    ferrule::test::ScopedEnv readers_{"FERRULE_READERS", "8"};
};

// One tree to compare: name labels failures in the trace, and build fills a root that the caller
// has just emptied.
struct TreeCase {
    const char* name;
    std::function<void(const fs::path&)> build;
};

// Numbering starts at 1. Made directly under the root, count directories give count + 1 report
// lines, because the root has a line too.
void directories(const fs::path& root, int count, const char* prefix = "D") {
    for (int i = 1; i <= count; ++i) make_directory(root, prefix + std::to_string(i));
}

const std::vector<TreeCase> kTrees = {
    {"empty root", [](const fs::path&) {}},
    {"files only",
     [](const fs::path& root) {
         make_file(root, "a.txt", 10);
         make_file(root, "b.bin", 12345);
         make_file(root, "c", 7);
     }},
    {"only empty files",
     [](const fs::path& root) {
         for (const char* name : {"x", "y", "z"}) make_file(root, name);
     }},
    {"only subdirectories", [](const fs::path& root) { directories(root, 3); }},
    {"nested with siblings after a deep descent",
     [](const fs::path& root) {
         // Counts include subdirectories, and sums cover a directory's own files without those
         // further down. The root here has four entries (top.dat, A, F, G) and 999 bytes; A has
         // three entries and 1000 bytes.
         make_file(root, "top.dat", 999);
         make_file(root, "A/one", 1000);
         make_file(root, "A/B/two", 2);
         make_file(root, "A/B/C/D/deep", 1234567);
         make_directory(root, "A/B/C2");
         make_file(root, "A/E/three", 3);
         make_directory(root, "F");
         make_file(root, "G/H/four", 4);
         make_file(root, "G/five", 0);
     }},
    {"dot entries",
     [](const fs::path& root) {
         // The root line should show 4 entries (.dotfile, .hidden, seen, sub) and 105 bytes.
         make_file(root, ".dotfile", 100);
         make_file(root, ".hidden/inside", 50);
         make_directory(root, ".hidden/below");
         make_file(root, "seen", 5);
         make_file(root, "sub/.secret", 9);
         make_file(root, "sub/plain", 1);
     }},
    {"long and mixed-case names",
     [](const fs::path& root) {
         make_file(root, "Projects Archive 2024/Read Me.markdown", 4096);
         make_file(root, "lower/UPPER/MiXeD.Txt", 77);
     }},
    {"several pages",
     [](const fs::path& root) {
         // Twenty directories with one empty child each, plus the root, make 41 lines: pages of
         // 17, 18 and 6. White and yellow lines are mixed throughout.
         for (int i = 1; i <= 20; ++i) {
             const std::string dir = "P" + std::to_string(i);
             make_file(root, dir + "/file", static_cast<std::uintmax_t>(i * 100));
             make_directory(root, dir + "/empty");
         }
     }},
    // Big enough for readers to share the examination of their entries, batch by batch.
    {"big directories with subdirectories among their files", [](const fs::path& root) {
         for (int i = 0; i < 700; ++i) {
             make_file(root, "Big/f" + std::to_string(i), static_cast<std::uintmax_t>(i % 97));
             // True for 20 values of i (0, 35, ... 665), so Big ends with 720 entries. Each Sub
             // directory gets 100 files totalling 4950 bytes, created between the files of Big and
             // not after them.
             if (i % 35 == 0)
                 for (int j = 0; j < 100; ++j)
                     make_file(root, "Big/Sub" + std::to_string(i) + "/g" + std::to_string(j),
                               static_cast<std::uintmax_t>(j));
         }
         // Brings Sub0 to 400 entries, 300 of them directories, and the whole report to 322 lines:
         // the root, Big, 20 Sub directories and 300 empty ones.
         directories(root / "Big" / "Sub0", 300, "Empty");
     }}};

// Readers fetching ahead of the walk, as many as it takes at most on a slow disk, as many as
// on a machine of many CPUs, or none: whatever the machine's CPUs, all are run.
constexpr const char* kReaderCounts[] = {"32", "8", "0"};

TEST_F(WalkTest, ReportsEveryDirectoryAsTheTreeListsIt) {
    for (const char* readers : kReaderCounts) {
        // Overrides the fixture's own setting of the same variable for this pass of the loop.
        const ferrule::test::ScopedEnv set("FERRULE_READERS", readers);
        for (const TreeCase& tree_case : kTrees) {
            SCOPED_TRACE(std::string(tree_case.name) + ", readers: " + readers);
            // The root is recreated under the same path because drive_ was given that path once,
            // when the fixture was built.
            fs::remove_all(tree.root());
            fs::create_directory(tree.root());
            tree_case.build(tree.root());
            // If the number of lines differs, expect_listing returns here and the remaining trees
            // still run, each under its own trace.
            expect_listing(walk());
        }
    }
}

// Deeper than a thread's usual stack lets the walk recurse: one of 8 MB ended at some 21,800
// levels. Each level's number ends its line, so that no two pages look alike.
TEST_F(WalkTest, AChainDeeperThanAThreadsStackIsWalkedToItsEnd) {
    constexpr int kDepth = 25'000;
    const auto name = [](int level) { return "d" + std::to_string(level); };
    // The deepest path is close to 164,000 characters, far beyond what Linux accepts as a path in
    // one call.
    make_chain(tree.root(), kDepth, name);
    for (const char* readers : kReaderCounts) {
        SCOPED_TRACE(std::string("readers: ") + readers);
        const ferrule::test::ScopedEnv set("FERRULE_READERS", readers);
        const std::vector<ShownLine> shown = directory_lines(walk());
        // One line for the root and one for each level below it.
        ASSERT_EQ(shown.size(), std::size_t{kDepth} + 1);
        std::string path = "W:";
        // Path and level advance together in the loop header, so the continue below keeps them in
        // step: level 0 is W:, level 2 is W:\d1\d2.
        for (int level = 0; level <= kDepth; path += "\\" + name(++level)) {
            // Each directory but the deepest holds exactly one entry, the next level, and no
            // bytes. The min keeps the unsigned subtraction from wrapping while the path is
            // shorter than 45 characters: at the root it gives 2 - 2 = 0.
            const ListedDirectory line{
                level < kDepth ? 1 : 0, 0,
                path.substr(path.size() - std::min<std::size_t>(path.size(), 45))};
            if (shown[static_cast<std::size_t>(level)].text == report_line(line)) continue;
            ADD_FAILURE() << "level " << level << ": "
                          << shown[static_cast<std::size_t>(level)].text;
            // One mismatch is enough; going on could print up to 25,001 failures.
            break;
        }
    }
}

TEST_F(WalkTest, EmptyRootGivesOneYellowLineUnderTheHeader) {
    const ReportRun run = walk();
    ASSERT_EQ(run.prompts.size(), 1u) << "only the exit prompt";
    const std::vector<std::string> rows = rows_of(run.prompts[0]);
    EXPECT_EQ(rows[0], " Volumn in drive W has no label.");
    EXPECT_EQ(rows[1], "Files    Bytes     Path");
    EXPECT_EQ(window_row_attribute(run.prompts[0], 2), kHeaderAttribute);
    // The count is right-aligned in 4 columns and the bytes in 11, with two spaces after each, so
    // the path starts at offset 19.
    EXPECT_EQ(rows[2], "   0            0  W:");
    EXPECT_EQ(window_row_attribute(run.prompts[0], 3), kEmptyAttribute);
    for (std::size_t i = 3; i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << "row " << i + 1;
}

TEST_F(WalkTest, SeventeenDirectoriesFillTheFirstPageAndLeaveAnEmptyOne) {
    // With the root that is 17 lines. The label, the header and those lines take 19 of the
    // window's 20 rows, and the prompt comes as soon as the page is full, even though no line is
    // left.
    directories(tree.root(), 16);
    const ReportRun run = walk();
    ASSERT_EQ(run.prompts.size(), 2u);
    const std::vector<std::string> first = rows_of(run.prompts[0]);
    EXPECT_EQ(first[0], " Volumn in drive W has no label.");
    EXPECT_EQ(first[1], "Files    Bytes     Path");
    for (int i = 2; i < 19; ++i) EXPECT_NE(first[i], "") << "row " << i + 1;
    EXPECT_EQ(first[19], "");

    const ScreenBytes& prompt = run.prompts[0];
    // Three mark characters and 29 of text fill columns 4 to 35, the ranges whose colours are
    // checked below.
    EXPECT_EQ(ferrule::test::row_text(prompt, 25, 4, 32),
              "\xCD\xCD\x10 Press any key to continue...");
    // A cell is two bytes, the character and then its attribute, hence the + 1.
    for (int column = 4; column <= 6; ++column)
        EXPECT_EQ(prompt[cell_offset(25, column) + 1], 0x3F) << "mark column " << column;
    for (int column = 7; column <= 35; ++column)
        EXPECT_EQ(prompt[cell_offset(25, column) + 1], 0x30) << "text column " << column;

    const ScreenBytes& last = run.prompts[1];
    // Not even the header is there: a new page gets one when it has a line to show, as the next
    // test checks.
    for (const std::string& row : rows_of(last)) EXPECT_EQ(row, "");
    // Screen rows 3 to 22 are the window's 20 rows; column 40 serves as a sample of each.
    for (int row = 3; row <= 22; ++row)
        EXPECT_EQ(last[cell_offset(row, 40) + 1], 0x1F) << "the cleared window is blue";
    // Reads 60 columns, 24 of text and 36 blanks, so that any remains of the longer 32-column page
    // prompt would show.
    EXPECT_EQ(ferrule::test::row_text(last, 25, 4, 60),
              "  Press any key to exit." + std::string(36, ' '))
        << "the page prompt has been blanked";
    expect_listing(run);
}

TEST_F(WalkTest, EighteenDirectoriesPutTheLastOnASecondPageUnderItsHeader) {
    directories(tree.root(), 17);
    const ReportRun run = walk();
    ASSERT_EQ(run.prompts.size(), 2u);
    const std::vector<std::string> second = rows_of(run.prompts[1]);
    // Later pages have no volume line, so the header moves up to the first row and leaves room for
    // one more directory.
    EXPECT_EQ(second[0], "Files    Bytes     Path");
    EXPECT_EQ(window_row_attribute(run.prompts[1], 1), kHeaderAttribute);
    EXPECT_NE(second[1], "");
    for (std::size_t i = 2; i < second.size(); ++i) EXPECT_EQ(second[i], "") << "row " << i + 1;
    expect_listing(run);
}

TEST_F(WalkTest, LaterPagesHoldEighteenLines) {
    // 39 directories and the root make 40 lines, split 17, 18 and 5. On the last page the header
    // is at index 0 and the lines at 1 to 5, so index 6 must be blank.
    directories(tree.root(), 17 + 18 + 5 - 1);
    const ReportRun run = walk();
    ASSERT_EQ(run.prompts.size(), 3u);
    const std::vector<std::string> second = rows_of(run.prompts[1]);
    EXPECT_EQ(second[0], "Files    Bytes     Path");
    for (int i = 1; i <= 18; ++i) EXPECT_NE(second[i], "") << "row " << i + 1;
    EXPECT_EQ(second[19], "");
    const std::vector<std::string> third = rows_of(run.prompts[2]);
    EXPECT_NE(third[5], "");
    EXPECT_EQ(third[6], "");
    expect_listing(run);
}

TEST_F(WalkTest, WideNumbersAreWrittenInFullAfterAPercentSign) {
    make_file(tree.root(), "BIG/sparse", 1'000'000'000);
    // 9,999 files and the sparse one make 10,000 entries, one digit too many for the 4-column
    // count. The sum, 13 characters with its commas, overflows its 11 columns as well.
    for (int i = 1; i < 10000; ++i) make_file(tree.root(), "BIG/f" + std::to_string(i));
    make_file(tree.root(), "HUGE/five_gib", 5ull << 30);
    const std::vector<ShownLine> lines = directory_lines(walk());
    ASSERT_EQ(lines.size(), 3u);
    std::vector<std::string> texts;
    for (const ShownLine& line : lines) texts.push_back(line.text);
    // The order of BIG and HUGE is the host's.
    EXPECT_EQ(texts[0], "   2            0  W:");
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), "%10000  %1,000,000,000  W:\\BIG") !=
                texts.end())
        << texts[1] << "\n"
        << texts[2];
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), "   1  %5,368,709,120  W:\\HUGE") !=
                texts.end())
        << texts[1] << "\n"
        << texts[2];
}

// Counts past 32767 and sums past 2 GiB in one directory are reported in full, not cut to
// 16 and 32 bits.
TEST_F(WalkTest, CountsAndSumsDoNotOverflow) {
    make_file(tree.root(), "MANY/three_gib", 3ull << 30);
    // 39,999 files and the large one make 40,000. Held in a signed 16-bit count that would come
    // out as -25,536, and 3 GiB in a signed 32-bit sum as -1,073,741,824.
    for (int i = 1; i < 40000; ++i) make_file(tree.root(), "MANY/f" + std::to_string(i));
    const std::vector<ShownLine> lines = directory_lines(walk());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "%40000  %3,221,225,472  W:\\MANY");
    EXPECT_EQ(lines[1].attribute, kLineAttribute);
}

TEST_F(WalkTest, LongPathsKeepTheirRightmostFortyFiveCharacters) {
    // 46 and 47 characters with the trailing "\".
    make_directory(tree.root(), "FOLDER_ONE/SECOND_FOLDER/THIRD_FOLDER_NAME");
    // Without the trailing "\" the two paths have 45 and 46 characters. The first just fits and
    // the second loses its leading W.
    make_directory(tree.root(), "FOLDER_ONE/SECOND_FOLDER/THIRD_FOLDER_NAME1");
    std::vector<std::string> paths;
    // The path starts at offset 19 as long as both numbers fit their columns, which they do in
    // this small tree.
    for (const ShownLine& line : directory_lines(walk())) paths.push_back(line.text.substr(19));
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0], "W:");
    EXPECT_EQ(paths[1], "W:\\FOLDER_ONE");
    EXPECT_EQ(paths[2], "W:\\FOLDER_ONE\\SECOND_FOLDER");
    // The two siblings come in the host's order, so they are sorted before comparing; ':' sorts
    // ahead of 'W'.
    std::vector<std::string> deepest{paths[3], paths[4]};
    std::sort(deepest.begin(), deepest.end());
    EXPECT_EQ(deepest[0], ":\\FOLDER_ONE\\SECOND_FOLDER\\THIRD_FOLDER_NAME1");
    EXPECT_EQ(deepest[1], "W:\\FOLDER_ONE\\SECOND_FOLDER\\THIRD_FOLDER_NAME");
}

TEST_F(WalkTest, DotEntriesAreCountedAndWalkedLikeAnyOther) {
    make_file(tree.root(), ".cache/big", 5000);
    make_directory(tree.root(), ".cache/inner");
    make_file(tree.root(), ".profile", 10);
    const std::vector<ShownLine> lines = directory_lines(walk());
    ASSERT_EQ(lines.size(), 3u);
    // The 5000 bytes inside .cache are not added to its parent: the root shows .profile's 10 bytes
    // and counts .cache as an entry.
    EXPECT_EQ(lines[0].text, "   2           10  W:");
    EXPECT_EQ(lines[1].text, "   2        5,000  W:\\.cache");
    EXPECT_EQ(lines[2].text, "   0            0  W:\\.cache\\inner");
}

// A directory with another file system mounted on it carries a bit besides the directory
// bit: counted in its parent, but neither it nor anything below it gets a line. Runs in a
// child with a mount namespace of its own.
TEST_F(WalkTest, MountPointsAreCountedButNotWalked) {
    make_file(tree.root(), "file", 10);
    make_directory(tree.root(), "mounted");
    make_directory(tree.root(), "plain");
    // Carries the child's report lines, or the reason it could not mount, back to the parent,
    // where the checks are made.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        std::string result;
        // The order matters. Making all mounts private after unshare keeps the tmpfs from
        // propagating back to the host's namespace. The chain stops at the first failing call, so
        // errno belongs to that call.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", (tree.path("mounted")).c_str(), "tmpfs", 0, nullptr) != 0) {
            result = std::string("skip: ") + std::strerror(errno);
        } else {
            // Written after the mount, so these land on the tmpfs and would appear in the report
            // if the walk went in.
            make_file(tree.root(), "mounted/inside", 300);
            make_directory(tree.root(), "mounted/below");
            // Calls the runner directly, since a failed EXPECT inside walk() would be recorded in
            // the child's copy of the test state and be lost to the parent.
            for (const ShownLine& line : directory_lines(run_report_in_process("W:")))
                result += line.text + "\n";
        }
        const ssize_t ignored = write(pipe_ends[1], result.data(), result.size());
        (void)ignored;
        // Ends the child without running destructors or the rest of the test program; otherwise it
        // would go on as a second test run and tear down the tree the parent still uses.
        _exit(0);
    }
    // While the parent holds a write end, read never reports end of file and the loop below would
    // not finish.
    close(pipe_ends[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    // Reaped after the pipe is drained; waiting first could deadlock if the child blocked on a
    // full pipe.
    waitpid(child, nullptr, 0);
    if (result.starts_with("skip: ")) GTEST_SKIP() << "no mount namespace here: " << result;
    // The root counts file, mounted and plain, but its 10 bytes come from file alone. A child that
    // died early leaves an empty result, which fails here and is not skipped.
    EXPECT_EQ(result,
              "   3           10  W:\n"
              "   0            0  W:\\plain\n");
}

TEST_F(WalkTest, EscTypedDuringTheWalkStopsItAtTheNextEntry) {
    // The first key poll comes after the first entry of whichever of A and B is listed
    // first: its line is the last one written.
    make_file(tree.root(), "A/a1", 1);
    make_file(tree.root(), "A/a2", 2);
    make_file(tree.root(), "B/b1", 3);
    const ReportRun run = walk([](MemoryBackend& keys) {
        keys.type(kEsc);
        answer_prompt(keys);
    });
    const std::vector<ListedDirectory> listed = listed_directories(tree.root(), "W:");
    const std::vector<ShownLine> shown = directory_lines(run);
    ASSERT_EQ(run.prompts.size(), 1u) << "straight to the exit prompt";
    // The tree has three directories; the missing third line is what shows that the walk stopped.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, report_line(listed[0]));
    EXPECT_EQ(shown[1].text, report_line(listed[1]));
}

TEST_F(WalkTest, OtherKeysTypedDuringTheWalkAreDropped) {
    make_file(tree.root(), "A/a1", 1);
    make_file(tree.root(), "B/b1", 3);
    const ReportRun run = walk([](MemoryBackend& keys) {
        keys.type_text("x");
        keys.type_extended(59);
        answer_prompt(keys);
    });
    // Three lines do not fill a page, so the exit prompt is the one prompt expected.
    ASSERT_EQ(run.prompts.size(), 1u);
    expect_listing(run);
}

TEST_F(WalkTest, EscAtAPagePromptEndsTheReportWithThePageStillShown) {
    directories(tree.root(), 30);
    const ReportRun run = walk([](MemoryBackend& keys) {
        // Answers are used in order: Esc for the page prompt, then the default key for the exit
        // prompt.
        answer_prompt(keys, kEsc);
        answer_prompt(keys);
    });
    ASSERT_EQ(run.prompts.size(), 2u);
    const std::vector<std::string> page = rows_of(run.prompts[0]);
    EXPECT_EQ(rows_of(run.prompts[1]), page) << "no line was written after the prompt";
    // The lines are gathered from the screen at each prompt, so the same 17 count twice. The other
    // 14 of the 31 must not appear.
    EXPECT_EQ(directory_lines(run).size(), 2u * 17);
}

TEST_F(WalkTest, AnyOtherKeyAtAPagePromptTurnsThePage) {
    directories(tree.root(), 40);
    const ReportRun run = walk([](MemoryBackend& keys) {
        // An extended key has character 0, which must still count as a key press.
        answer_prompt(keys, {0, 59});   // F1
        answer_prompt(keys, {13, 28});  // Enter
        answer_prompt(keys);
    });
    // 41 lines fill pages of 17, 18 and 6: two page prompts and the exit prompt.
    ASSERT_EQ(run.prompts.size(), 3u);
    expect_listing(run);
}

TEST_F(WalkTest, TheUsersScreenAndCursorAreBackAfterTheExitKey) {
    ScreenBytes users{};
    const ReportRun run = run_report_in_process("W:", {}, [&] {
        // Colours unlike the report's blue, so that a cell left unrestored differs in attribute as
        // well as in text.
        set_colors(10, 4);
        for (int row = 1; row <= 25; ++row) {
            locate(row, 1);
            write_text("user line " + std::to_string(row));
        }
        // Placed after the writing, which moves the cursor itself; the snapshot then follows once
        // the screen is complete.
        locate(12, 33);
        users = console().screen();
    });
    ASSERT_EQ(run.status, 0) << run.error_report;
    EXPECT_EQ(ferrule::test::glyph_picture(run.final_screen), ferrule::test::glyph_picture(users));
    EXPECT_EQ(ferrule::test::attribute_picture(run.final_screen),
              ferrule::test::attribute_picture(users));
    EXPECT_EQ(run.cursor_at_end, (std::pair{12, 33}));
    EXPECT_TRUE(run.cursor_visible_at_end);
}

}  // namespace
}  // namespace ferrule::sizewalk::test
