// The walk as a user reads it off the terminal: the real program reports a fixture tree on
// drive X, every page is read back cell by cell and answered, and the whole report is
// compared, text and colour, with the pages an own listing of the same tree must give.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/support/key_wait.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;
using ferrule::test::KeyWait;
using ferrule::test::PtyHarness;
using ferrule::test::TerminalScreen;

// --- What the tree must give, from the host's own listing ---

// The tree's listing as the program's user sees it (unprivileged: the same user as the
// program), on drive X.
std::vector<ListedDirectory> list_tree(const fs::path& root,
                                       const std::vector<std::string>& not_walked,
                                       bool unprivileged) {
    return listed_directories(root, "X:", {not_walked, unprivileged});
}

std::string with_commas(std::int64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// Right-aligned in `width`, or in full after "%" when it does not fit.
std::string in_field(const std::string& text, std::size_t width) {
    return text.size() <= width ? std::string(width - text.size(), ' ') + text : "%" + text;
}

// The path as the line shows it: its rightmost 45 characters.
std::string shown_path(const std::string& path) {
    return path.size() > 45 ? path.substr(path.size() - 45) : path;
}

std::string line_of(const ListedDirectory& d) {
    const std::string entries = d.entries == kNotGot ? "?" : std::to_string(d.entries);
    const std::string bytes = d.bytes == kNotGot ? "?" : with_commas(d.bytes);
    return in_field(entries, 4) + "  " + in_field(bytes, 11) + "  " + shown_path(d.path);
}

int colour_of(const ListedDirectory& d) {
    if (d.entries == kNotGot || d.bytes == kNotGot) return 12;
    return d.bytes == 0 ? 14 : 15;
}

// --- Pages: the report window's 20 rows and the status line ---

constexpr int kNoText = -1;   // a row with nothing but blanks
constexpr int kMixed = -2;    // glyphs of more than one colour
constexpr int kBlueBack = 1;  // the report window's background

struct Row {
    std::string text;  // code page 437, blanks at the right end cut off
    int foreground = kNoText;
    int background = kBlueBack;  // the first cell's that is not blue, else blue
};

struct Page {
    std::vector<Row> rows = std::vector<Row>(20);
    std::string status;  // row 25 from column 4 to 63, blanks at the right end cut off
};

const std::string kHeader = "Files    Bytes     Path";
const std::string kPagePrompt = "\xCD\xCD\x10 Press any key to continue...";
const std::string kExitPrompt = "  Press any key to exit.";

std::vector<Page> expected_pages(const std::vector<ListedDirectory>& listed,
                                 const std::string& volume_line) {
    std::vector<Page> pages(1);
    pages[0].rows[0] = {volume_line, 15};
    int row = 1;
    bool header_due = true;
    for (const ListedDirectory& d : listed) {
        if (header_due) pages.back().rows[static_cast<std::size_t>(row++)] = {kHeader, 12};
        header_due = false;
        pages.back().rows[static_cast<std::size_t>(row++)] = {line_of(d), colour_of(d)};
        if (row == 19) {  // the page is full: a prompt, then an empty window
            pages.back().status = kPagePrompt;
            pages.emplace_back();
            row = 0;
            header_due = true;
        }
    }
    pages.back().status = kExitPrompt;
    return pages;
}

std::string cut_right(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

Page shown_page(const TerminalScreen& screen) {
    Page page;
    for (int r = 0; r < 20; ++r) {
        Row& row = page.rows[static_cast<std::size_t>(r)];
        row.text = cut_right(screen.row_cp437(r + 3).substr(3, 73));
        for (int column = 4; column <= 76; ++column) {
            const ferrule::test::ScreenCell cell = screen.cell(r + 3, column);
            if (row.background == kBlueBack) row.background = cell.dos_background();
            if (cell.glyph == U' ') continue;
            if (row.foreground == kNoText)
                row.foreground = cell.dos_foreground();
            else if (row.foreground != cell.dos_foreground())
                row.foreground = kMixed;
        }
    }
    page.status = cut_right(screen.row_cp437(25).substr(3, 60));
    return page;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out;
}

// One line per row, so that a difference shows as the rows that differ.
std::string describe(const Page& page) {
    std::ostringstream out;
    for (std::size_t r = 0; r < page.rows.size(); ++r) {
        const Row& row = page.rows[r];
        out << "row " << r + 1 << " colour " << row.foreground << " on " << row.background << " |"
            << escaped(row.text) << "|\n";
    }
    out << "status |" << escaped(page.status) << "|\n";
    return out.str();
}

// --- Reading the program at its key waits ---

constexpr std::chrono::milliseconds kQuiet{100};
constexpr std::chrono::milliseconds kWalkPatience{30000};

// Waits until the program, having written more than `mark` bytes, waits for a key with a
// prompt on the status line, and everything it wrote before has come in.
bool settle(PtyHarness& h, const KeyWait& wait, std::size_t mark) {
    const auto end = std::chrono::steady_clock::now() + kWalkPatience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!h.wait_until([&] { return h.output().size() > mark && wait.waiting(); }, left))
            return false;
        // The pseudo-terminal hands on the last writes a moment after they were made.
        std::size_t seen;
        do {
            seen = h.output().size();
            h.pump(kQuiet);
        } while (h.output().size() != seen);
        const std::string status = cut_right(h.screen().row_cp437(25).substr(3, 60));
        if (wait.waiting() && (status == kPagePrompt || status == kExitPrompt)) return true;
    }
}

// --- The trees ---

struct TreeCase {
    const char* name;
    const char* label;  // FERRULE_LABEL_X
    std::function<void(const fs::path&)> build;
    int directories;  // how many the tree holds, root included
    // The edge the case is there for, as the report must show it; looked for in the expected
    // pages first, so that the fixture is known to reach it.
    std::vector<std::string> landmarks = {};

    // How the program meets the tree: as a user that permissions hold for, with a limit of
    // open files, or with the tree's root bound (mounted) on one of its own directories
    // (relative paths, "" for the root) in a mount namespace of its own.
    bool unprivileged = false;
    int open_files = 0;
    std::string bind_from = {};
    std::string bind_to = {};
    int unreadable = 0;            // directories the program must say it could not read
    double max_rss_megabytes = 0;  // peak memory bound; 0 for none
    // What changes in the tree while the first page prompt waits, once the readers have had
    // time to read ahead; the later pages must show the tree as it is then.
    std::function<void(const fs::path&)> change_at_first_prompt = {};
    Environment environment = {};         // set for the program besides the drive and its label
    const char* program = SIZEWALK_PATH;  // or its build whose readers' bounds can be set
};

void flat_directories(const fs::path& root, int count) {
    for (int i = 1; i <= count; ++i)
        make_file(root, "D" + std::to_string(i) + "/f", static_cast<std::uintmax_t>(i * 37));
}

const std::vector<TreeCase> kTrees = {
    {"empty root", "EMPTY", [](const fs::path&) {}, 1, {"colour 14 on 1 |   0            0  X:|"}},
    {"exactly 17 directories, nested", "SEVENTEEN",
     [](const fs::path& root) {
         for (const char* top : {"A", "B", "C", "D"}) {
             make_file(root, std::string(top) + "/f", 5);
             for (const char* below : {"x", "y", "z"})
                 make_directory(root, std::string(top) + "/" + below);
         }
     },
     17},
    {"exactly 18 directories", "EIGHTEEN", [](const fs::path& root) { flat_directories(root, 17); },
     18},
    {"three pages, dot entries among them", "",
     [](const fs::path& root) {
         make_file(root, ".profile", 700);
         make_file(root, ".cache/big", 5000);
         make_directory(root, ".cache/inner/deeper");
         for (int i = 1; i <= 12; ++i) {
             const std::string top = "T" + std::to_string(i);
             make_file(root, top + "/data", static_cast<std::uintmax_t>(i));
             make_file(root, top + "/.hidden_file", 1000);
             make_directory(root, top + "/sub");
             make_file(root, top + "/.hidden_dir/inside", 50);
             make_directory(root, top + "/.hidden_dir/below");
         }
     },
     52},
    {"colours of empty files, bytes and subdirectories only",
     "COLOURS",
     [](const fs::path& root) {
         for (const char* name : {"e1", "e2", "e3"}) make_file(root, std::string("EMPTY/") + name);
         make_file(root, "BYTES/one", 1);
         make_file(root, "BYTES/empty");
         make_directory(root, "SUBS/A");
         make_directory(root, "SUBS/B");
     },
     6,
     {"colour 14 on 1 |   3            0  X:\\EMPTY|",
      "colour 15 on 1 |   2            1  X:\\BYTES|",
      "colour 14 on 1 |   2            0  X:\\SUBS|"}},
    {"paths of 46 and 47 characters",
     "PATHS",
     [](const fs::path& root) {
         make_directory(root, "FOLDER_ONE/SECOND_FOLDER/THIRD_FOLDER_NAME");
         make_directory(root, "FOLDER_ONE/SECOND_FOLDER/THIRD_FOLDER_NAME1");
     },
     5,
     {"  X:\\FOLDER_ONE\\SECOND_FOLDER\\THIRD_FOLDER_NAME|",
      "  :\\FOLDER_ONE\\SECOND_FOLDER\\THIRD_FOLDER_NAME1|"}},
    {"10000 entries and 1,000,000,000 bytes in one directory",
     "WIDE",
     [](const fs::path& root) {
         make_file(root, "BIG/sparse", 1'000'000'000);
         for (int i = 1; i < 10000; ++i) make_file(root, "BIG/f" + std::to_string(i));
     },
     2,
     {"%10000  %1,000,000,000  X:\\BIG|"}},
    {"a file of 5 GiB",
     "HUGE",
     [](const fs::path& root) { make_file(root, "HUGE/five_gib", 5ull << 30); },
     2,
     {"   1  %5,368,709,120  X:\\HUGE|"}},
    {"a label of 11 characters",
     "HARDDISK123",
     [](const fs::path& root) { make_file(root, "SYSTEM/settings.txt", 25307); },
     2,
     {"| Volumn in drive X is HARDDISK123|"}},
};

std::string volume_line(const std::string& label) {
    return label.empty() ? " Volumn in drive X has no label." : " Volumn in drive X is " + label;
}

// How many readers fetch directories ahead of the walk: as many as the program takes at
// most, whatever the machine, or none (the walk reads every directory itself).
constexpr const char* kReaders = "8";
constexpr const char* kNoReaders = "0";

// The program under the case's conditions: directly, or through confined_start.
ferrule::test::HarnessOptions options_for(const TreeCase& c, const fs::path& root,
                                          const char* readers) {
    ferrule::test::HarnessOptions options =
        sizewalk_options({"X:"}, {{"FERRULE_DRIVE_X", root.string()},
                                  {"FERRULE_LABEL_X", c.label},
                                  {"FERRULE_READERS", readers}});
    options.set_environment.insert(options.set_environment.end(), c.environment.begin(),
                                   c.environment.end());
    options.program = c.program;
    options.capture_stderr = true;
    if (!c.unprivileged && c.open_files == 0 && c.bind_to.empty()) return options;
    std::vector<std::string> arguments;
    if (c.unprivileged) arguments.push_back("--unprivileged");
    if (c.open_files > 0)
        arguments.insert(arguments.end(), {"--open-files", std::to_string(c.open_files)});
    if (!c.bind_to.empty())
        arguments.insert(arguments.end(),
                         {"--bind", (root / c.bind_from).string(), (root / c.bind_to).string()});
    arguments.insert(arguments.end(),
                     {"--", c.unprivileged ? sizewalk_for_any_user() : options.program});
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    options.program = CONFINED_START_PATH;
    options.arguments = arguments;
    return options;
}

// The peak resident memory of a running process, in megabytes.
double peak_megabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
    return -1;
}

constexpr int kSkipStatus = 77;

#ifdef FERRULE_SANITIZED
constexpr bool kPeakMemoryMeasured = false;  // it would be the sanitizers' bookkeeping
#else
constexpr bool kPeakMemoryMeasured = true;
#endif

// Empty, or why the case could not be run here.
std::string expect_report(const TreeCase& c, const char* readers) {
    ferrule::test::TempTree tree;
    // Reachable by the unprivileged user too.
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    c.build(tree.root());
    const std::vector<std::string> not_walked =
        c.bind_to.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.bind_to};
    std::vector<ListedDirectory> listed = list_tree(tree.root(), not_walked, c.unprivileged);
    std::vector<Page> expected = expected_pages(listed, volume_line(c.label));
    EXPECT_EQ(static_cast<int>(listed.size()), c.directories) << "directories in the tree";
    if (static_cast<int>(listed.size()) != c.directories) return "";
    std::string all_expected;
    for (const Page& page : expected) all_expected += describe(page);
    for (const std::string& landmark : c.landmarks) {
        EXPECT_NE(all_expected.find(escaped(landmark)), std::string::npos) << landmark << "\n"
                                                                           << all_expected;
        if (all_expected.find(escaped(landmark)) == std::string::npos) return "";
    }

    PtyHarness h(options_for(c, tree.root(), readers));
    h.wait_until([&] { return !h.output().empty() || h.exit_status().has_value(); });
    if (h.exit_status().has_value() && h.exit_status()->code == kSkipStatus)
        return h.error_output();
    const KeyWait wait(h.process().pid());
    EXPECT_TRUE(wait.readable()) << "the program's system call cannot be read";
    if (!wait.readable()) return "";
    std::vector<Page> shown;
    std::size_t mark = 0;
    for (;;) {
        const bool settled = settle(h, wait, mark);
        EXPECT_TRUE(settled) << "page " << shown.size() + 1 << "\n" << h.screen().glyph_picture();
        if (!settled) return "";
        shown.push_back(shown_page(h.screen()));
        if (shown.size() == 1 && c.change_at_first_prompt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            c.change_at_first_prompt(tree.root());
            listed = list_tree(tree.root(), not_walked, c.unprivileged);
            expected = expected_pages(listed, volume_line(c.label));
        }
        if (shown.back().status != kPagePrompt || shown.size() > expected.size()) break;
        mark = h.output().size();
        h.press("Space");
    }
    EXPECT_EQ(shown.size(), expected.size()) << "pages shown; the last:\n"
                                             << describe(shown.back());
    for (std::size_t i = 0; i < std::min(shown.size(), expected.size()); ++i)
        EXPECT_EQ(describe(shown[i]), describe(expected[i])) << "page " << i + 1;
    if (kPeakMemoryMeasured && c.max_rss_megabytes > 0) {
        EXPECT_LT(peak_megabytes(h.process().pid()), c.max_rss_megabytes) << "peak memory";
    }
    if (c.unreadable == 0) {
        expect_clean_exit(h, c.name);
        return "";
    }
    h.press("Space");
    EXPECT_TRUE(h.wait_for_exit()) << h.screen().glyph_picture();
    EXPECT_EQ(*h.exit_status(), (ExitStatus{1, 0}));
    // Each named as du names it, then counted.
    std::string named;
    for (const ListedDirectory& directory : listed) {
        if (directory.bytes != kNotGot) continue;
        std::string below = directory.path.substr(directory.path.find('\\') + 1);
        std::replace(below.begin(), below.end(), '\\', '/');
        named += "sizewalk: cannot read directory '" + tree.root() + "/" + below +
                 "': Permission denied\n";
    }
    EXPECT_EQ(h.error_output(), named + "sizewalk: " + std::to_string(c.unreadable) +
                                    (c.unreadable == 1 ? " directory" : " directories") +
                                    " could not be read\n");
    EXPECT_EQ(h.modes_changed(), "");
    EXPECT_FALSE(h.screen().alternate_screen());
    return "";
}

TEST(WalkOnTheTerminal, EveryPageShowsTheTreeAsItsOwnListingGivesIt) {
    for (const TreeCase& c : kTrees) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expect_report(c, kReaders), "") << "the case could not be run";
    }
}

TEST(WalkOnTheTerminal, EveryPageIsTheSameWithoutReaders) {
    for (const TreeCase& c : kTrees) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expect_report(c, kNoReaders), "") << "the case could not be run";
    }
}

// The level's number at the end, where the line shows it: pages that look alike are not
// sent again, and could not be told apart.
std::string long_name(int level) {
    const std::string number = std::to_string(level);
    return std::string(255 - number.size(), 'n') + number;
}

// Makes `depth` levels below `root`, each holding the next level, a sibling after it with a
// file, and a file: the walk comes back up to every level for its sibling.
void siblings_at_every_level(const fs::path& root, int depth) {
    std::string level;
    for (int i = 1; i <= depth; ++i) {
        const std::string number = std::to_string(i);
        make_file(root, level + "s" + number + "/f", static_cast<std::uintmax_t>(i));
        make_file(root, level + "f", 1);
        level += "d" + number + "/";
        make_directory(root, level);
    }
}

// Siblings at every level of a tree that the read-ahead's bounds (four readings, 40 entries,
// two open directories) are far too small for: the readers fill them and wait until the
// walk has taken a quarter, climb back up to the siblings they planned last, give up the
// directory of 60 files part way through, and close their directories to make room.
void beyond_the_readers_bounds(const fs::path& root) {
    siblings_at_every_level(root, 12);
    for (const char* wide : {"d1/wide", "d1/d2/d3/wide"}) {
        for (int i = 0; i < 10; ++i)
            make_directory(root, std::string(wide) + "/w" + std::to_string(i));
        for (int i = 0; i < 60; ++i)
            make_file(root, std::string(wide) + "/w0/f" + std::to_string(i), 3);
    }
}

const std::vector<TreeCase> kHostileTrees = {
    {.name = "dot entries",
     .label = "DOTS",
     .build =
         [](const fs::path& root) {
             make_file(root, ".profile", 120);
             make_file(root, ".git/objects/pack/p1", 4000);
             make_file(root, ".cache/big", 5000);
             make_file(root, "plain/.hidden", 7);
         },
     .directories = 6,
     .landmarks = {"colour 15 on 1 |   1        5,000  X:\\.cache|",
                   "colour 15 on 1 |   1        4,000  X:\\.git\\objects\\pack|"}},
    {.name = "a directory that cannot be read, one that cannot be examined",
     .label = "LOCKED",
     .build =
         [](const fs::path& root) {
             make_file(root, "open/file", 10);
             make_file(root, "locked/secret", 99);
             make_directory(root, "locked/below");
             make_file(root, "names/a", 10);
             make_file(root, "names/b", 20);
             make_directory(root, "names/sub");
             make_directory(root, "after");
             fs::permissions(root / "locked", fs::perms::none);
             fs::permissions(root / "names", fs::perms::owner_read | fs::perms::group_read |
                                                 fs::perms::others_read);
         },
     .directories = 6,
     .landmarks = {"colour 12 on 1 |   ?            ?  X:\\locked|",
                   "colour 12 on 1 |   3            ?  X:\\names|",
                   "colour 12 on 1 |   ?            ?  X:\\names\\sub|"},
     .unprivileged = true,
     .unreadable = 3},
    {.name = "1,100 levels with 30 open files",
     .label = "DEEP",
     .build =
         [](const fs::path& root) {
             make_chain(root, 1100, [](int level) { return "d" + std::to_string(level); });
         },
     .directories = 1101,
     .landmarks = {"\\d1098\\d1099\\d1100|"},
     .open_files = 30},
    {.name = "siblings at every level with 12 open files",
     .label = "TWELVE",
     .build = [](const fs::path& root) { siblings_at_every_level(root, 40); },
     .directories = 81,
     .landmarks = {"   3            1  X:\\d1\\d2|"},
     .open_files = 12},
    {.name = "beyond the readers' bounds",
     .label = "BOUNDS",
     .build = beyond_the_readers_bounds,
     .directories = 47,
     .landmarks = {"  60          180  X:\\d1\\wide\\w0|"},
     .environment = {{"FERRULE_READ_AHEAD_BOUNDS", "4,40,2"}},
     .program = SIZEWALK_TEST_BOUNDS_PATH},
    {.name = "1,000 levels of 255-character names",
     .label = "LONG",
     .build = [](const fs::path& root) { make_chain(root, 1000, long_name); },
     .directories = 1001,
     .landmarks = {"   0            0  nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn1000|"},
     .max_rss_megabytes = 20},
    {.name = "changed below the page prompt after the readers read it",
     .label = "CHANGED",
     .build =
         [](const fs::path& root) {
             // 17 lines down to L16, then what the next page shows.
             std::string chain = "L1";
             for (int level = 2; level <= 16; ++level) chain += "/L" + std::to_string(level);
             make_file(root, chain + "/grows/f", 10);
             make_file(root, chain + "/loses/gone/f", 20);
             make_file(root, chain + "/renames/old/f", 30);
             make_file(root, chain + "/same/f", 40);
         },
     .directories = 23,
     .landmarks = {"\\L15\\L16\\grows|"},
     .change_at_first_prompt =
         [](const fs::path& root) {
             fs::path below = root;
             for (int level = 1; level <= 16; ++level) below /= "L" + std::to_string(level);
             make_file(below, "grows/new", 5);
             fs::remove_all(below / "loses/gone");
             fs::rename(below / "renames/old", below / "renames/new");
         }},
    {.name = "the root bound on a directory below itself",
     .label = "LOOP",
     .build =
         [](const fs::path& root) {
             make_file(root, "A/B/file", 3);
             make_directory(root, "A/B/loop");
             make_directory(root, "A/C");
         },
     .directories = 4,
     .landmarks = {"colour 15 on 1 |   2            3  X:\\A\\B|"},
     .bind_from = "",
     .bind_to = "A/B/loop"},
};

// Trees that hide or lose data unless walked with care: each is reported in full, every
// figure that cannot be got shown as "?", and nothing walked twice.
// Empty, or the cases that could not be run here and why.
std::string expect_reports(const std::vector<TreeCase>& cases, const char* readers) {
    std::string skipped;
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", readers: " + readers);
        if (const std::string why = expect_report(c, readers); !why.empty())
            skipped += std::string(c.name) + ": " + why;
    }
    return skipped;
}

void expect_hostile_trees(const char* readers) {
    if (const std::string skipped = expect_reports(kHostileTrees, readers); !skipped.empty())
        GTEST_SKIP() << "not run here:\n" << skipped;
}

// 17 lines down to L16 fill the first page; what the later pages show is changed while it
// waits, after the readers have read it ahead.
void changed_later(const fs::path& root, const std::vector<std::string>& below_l16) {
    std::string chain = "L1";
    for (int level = 2; level <= 16; ++level) chain += "/L" + std::to_string(level);
    for (const std::string& relative : below_l16) make_file(root, chain + "/" + relative, 10);
}

fs::path below_l16(const fs::path& root) {
    fs::path below = root;
    for (int level = 1; level <= 16; ++level) below /= "L" + std::to_string(level);
    return below;
}

// Each change is seen as the user who runs the program sees it.
const std::vector<TreeCase> kChangesAtTheFirstPrompt = {
    {.name = "a directory read ahead made unreadable",
     .label = "CHMOD",
     .build =
         [](const fs::path& root) {
             changed_later(root, {"P/locked/below/f", "P/after/f"});
         },
     .directories = 21,
     .landmarks = {"\\L16\\P\\locked\\below|"},
     .unprivileged = true,
     .unreadable = 1,
     .change_at_first_prompt =
         [](const fs::path& root) {
             fs::permissions(below_l16(root) / "P/locked", fs::perms::none);
         }},
    {.name = "a directory replaced by another of the same name",
     .label = "REPLACED",
     .build =
         [](const fs::path& root) {
             changed_later(root, {"R/swap/old/f", "R/swap/g"});
         },
     .directories = 20,
     .landmarks = {"\\L16\\R\\swap\\old|"},
     .unprivileged = true,
     .change_at_first_prompt =
         [](const fs::path& root) {
             const fs::path swap = below_l16(root) / "R/swap";
             fs::remove_all(swap);
             make_file(swap, "new/deeper/f", 99);
         }},
    {.name = "a directory removed",
     .label = "REMOVED",
     .build =
         [](const fs::path& root) {
             changed_later(root, {"G/gone/inner/f", "G/kept/f"});
         },
     .directories = 21,
     .landmarks = {"\\L16\\G\\gone\\inner|"},
     .unprivileged = true,
     .change_at_first_prompt =
         [](const fs::path& root) { fs::remove_all(below_l16(root) / "G/gone"); }},
    {.name = "a directory added",
     .label = "ADDED",
     .build = [](const fs::path& root) { changed_later(root, {"N/old/f"}); },
     .directories = 19,
     .landmarks = {"\\L16\\N\\old|"},
     .unprivileged = true,
     .change_at_first_prompt =
         [](const fs::path& root) { make_file(below_l16(root) / "N/new", "inner/f", 7); }},
};

// With readers and without, the later pages show the tree as it is after the change: no
// reading a reader made before it is taken.
TEST(WalkOnTheTerminal, ChangesAtAPromptAreReportedAsTheTreeIsThen) {
    std::string skipped;
    for (const char* readers : {kReaders, kNoReaders})
        skipped += expect_reports(kChangesAtTheFirstPrompt, readers);
    if (!skipped.empty()) GTEST_SKIP() << "not run here:\n" << skipped;
}

TEST(WalkOnTheTerminal, HostileTreesAreReportedInFullAndTruthfully) {
    expect_hostile_trees(kReaders);
}

TEST(WalkOnTheTerminal, HostileTreesAreTheSameWithoutReaders) {
    expect_hostile_trees(kNoReaders);
}

}  // namespace
}  // namespace ferrule::sizewalk::test
