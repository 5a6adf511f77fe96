// The walk as a user reads it off the terminal: the real program reports a fixture tree on
// drive X, every page is read back cell by cell and answered, and the whole report is
// compared, text and colour, with the pages an own listing of the same tree must give.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::PtyHarness;
using ferrule::test::TerminalScreen;

// --- What the tree must give, from the host's own listing ---

struct Directory {
    std::int64_t entries = 0;
    std::int64_t bytes = 0;
    std::string path;  // DOS form with the trailing "\": "X:\", "X:\A\B\"
};

// Depth first, pre-order, entries in readdir order; names beginning with "." are hidden.
void list_directory(const std::string& host, const std::string& path, std::vector<Directory>& out) {
    DIR* stream = ::opendir(host.c_str());
    if (!stream) throw std::runtime_error("cannot list " + host);
    const std::size_t at = out.size();
    out.push_back({0, 0, path});
    std::vector<std::string> subdirectories;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name.starts_with('.')) continue;  // ".", ".." and hidden names alike
        struct stat st {};
        if (::lstat((host + "/" + name).c_str(), &st) != 0)
            throw std::runtime_error("cannot examine " + name);
        ++out[at].entries;
        if (S_ISDIR(st.st_mode))
            subdirectories.push_back(name);
        else
            out[at].bytes += static_cast<std::int64_t>(st.st_size);
    }
    ::closedir(stream);
    for (const std::string& name : subdirectories)
        list_directory(host + "/" + name, path + name + "\\", out);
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

std::string line_of(const Directory& d) {
    std::string shown = d.path.substr(0, d.path.size() - 1);
    if (shown.size() > 45) shown = shown.substr(shown.size() - 45);
    return in_field(std::to_string(d.entries), 4) + "  " + in_field(with_commas(d.bytes), 11) +
           "  " + shown;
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

std::vector<Page> expected_pages(const std::vector<Directory>& listed,
                                 const std::string& volume_line) {
    std::vector<Page> pages(1);
    pages[0].rows[0] = {volume_line, 15};
    int row = 1;
    bool header_due = true;
    for (const Directory& d : listed) {
        if (header_due) pages.back().rows[static_cast<std::size_t>(row++)] = {kHeader, 12};
        header_due = false;
        pages.back().rows[static_cast<std::size_t>(row++)] = {line_of(d), d.bytes == 0 ? 14 : 15};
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

// Whether the program sleeps in poll, as it does only while it waits for a key: its polls
// during the walk do not wait, and output that does not fit the terminal blocks in write.
class KeyWait {
  public:
    explicit KeyWait(pid_t pid)
        : fd_(::open(("/proc/" + std::to_string(pid) + "/syscall").c_str(), O_RDONLY | O_CLOEXEC)) {
    }
    ~KeyWait() {
        if (fd_ >= 0) ::close(fd_);
    }
    KeyWait(const KeyWait&) = delete;
    KeyWait& operator=(const KeyWait&) = delete;

    bool readable() const { return fd_ >= 0; }
    bool waiting() const {
        char text[256];
        const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        if (n <= 0) return false;
        const std::string call(text, static_cast<std::size_t>(n));
#ifdef SYS_poll
        if (call.starts_with(std::to_string(SYS_poll) + " ")) return true;
#endif
        return call.starts_with(std::to_string(SYS_ppoll) + " ");
    }

  private:
    int fd_;
};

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
    {"two pages, hidden entries among them", "",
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
     25},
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

void expect_report(const TreeCase& c) {
    TempDirectory tree;
    c.build(tree.path());
    std::vector<Directory> listed;
    list_directory(tree.path().string(), "X:\\", listed);
    const std::vector<Page> expected = expected_pages(listed, volume_line(c.label));
    ASSERT_EQ(static_cast<int>(listed.size()), c.directories) << "directories in the tree";
    std::string all_expected;
    for (const Page& page : expected) all_expected += describe(page);
    for (const std::string& landmark : c.landmarks)
        ASSERT_NE(all_expected.find(escaped(landmark)), std::string::npos) << landmark << "\n"
                                                                           << all_expected;

    PtyHarness h(sizewalk_options(
        {"X:"}, {{"FERRULE_DRIVE_X", tree.path().string()}, {"FERRULE_LABEL_X", c.label}}));
    const KeyWait wait(h.process().pid());
    ASSERT_TRUE(wait.readable()) << "the program's system call cannot be read";
    std::vector<Page> shown;
    std::size_t mark = 0;
    for (;;) {
        ASSERT_TRUE(settle(h, wait, mark)) << "page " << shown.size() + 1 << "\n"
                                           << h.screen().glyph_picture();
        shown.push_back(shown_page(h.screen()));
        if (shown.back().status != kPagePrompt || shown.size() > expected.size()) break;
        mark = h.output().size();
        h.press("Space");
    }
    ASSERT_EQ(shown.size(), expected.size()) << "pages shown; the last:\n"
                                             << describe(shown.back());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(describe(shown[i]), describe(expected[i])) << "page " << i + 1;
    expect_clean_exit(h, c.name);
}

TEST(WalkOnTheTerminal, EveryPageShowsTheTreeAsItsOwnListingGivesIt) {
    for (const TreeCase& c : kTrees) {
        SCOPED_TRACE(c.name);
        expect_report(c);
    }
}

}  // namespace
}  // namespace ferrule::sizewalk::test
