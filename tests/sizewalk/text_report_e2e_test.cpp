// The report written as text, as a user gets it with `sizewalk DIR > report.txt` typed in a
// terminal or with a pipe: compared whole with an own listing of the tree, names that could
// steer a terminal written as "?", the terminal itself never touched.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/support/plain_run.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

// How the report must write a host name of the fixture that is not plain text: with the
// bytes the host gives, in any locale, but for the control characters.
using ShownNames = std::vector<std::pair<std::string, std::string>>;

const ShownNames kShownInAnyLocale = {
    {"esc\x1b[31mred", "esc?[31mred"},
};

// The whole text the report of `root` must give, from the host's own listing of it.
std::string expected_report(const fs::path& root, const std::string& root_text,
                            const std::string& volume_line, const ShownNames& shown) {
    std::string text = volume_line + "\nFiles    Bytes     Path\n";
    for (ListedDirectory directory : listed_directories(root, root_text)) {
        for (const auto& [host, written] : shown)
            for (auto at = directory.path.find(host); at != std::string::npos;
                 at = directory.path.find(host))
                directory.path.replace(at, host.size(), written);
        text += report_line(directory) + "\n";
    }
    return text;
}

// Drive W is a tree with names that are not plain text and a path far longer than the
// screen's 45 characters.
class TextReport : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path root = drive.root();
        make_file(root, "f1", 100);
        make_file(root, "esc\x1b[31mred/g", 5);
        make_file(root, "esc\x1b[31mred/bell\x07", 2);
        make_directory(root,
                       "bad\xff"
                       "name");
        make_file(root, "日本/café/x", 3);
        make_file(root, "a very long directory name/that goes on and on/and on/leaf/z", 1234567);
        make_directory(root, "AB");
    }

    Environment environment() const {
        return {{"FERRULE_DRIVE_W", drive.root()},
                {"FERRULE_LABEL_W", "TEXTLABEL"},
                {"FERRULE_LPT1", output.path("lpt1")}};
    }

    // sizewalk with `arguments` started by a shell on the terminal, its standard output sent
    // to report.txt as `redirection` says.
    HarnessOptions through_shell(const std::vector<std::string>& arguments,
                                 const std::string& redirection = "",
                                 const Environment& more = {}) const {
        Environment all = environment();
        all.insert(all.end(), more.begin(), more.end());
        HarnessOptions options = sizewalk_options({}, all, drive.root());
        options.program = "/bin/sh";
        options.arguments = {"-c", "exec \"$0\" \"$@\" " + redirection + " >\"$REPORT\"",
                             SIZEWALK_PATH};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.set_environment.push_back({"REPORT", report().string()});
        return options;
    }

    fs::path report() const { return output.path("report.txt"); }

    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
};

struct TextCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string redirection;  // of standard input
    Environment environment;
    ShownNames shown;
};

TEST_F(TextReport, TheWholeTreeIsWrittenAsTheHostListsItWithoutTouchingTheTerminal) {
    const std::string root = drive.root();
    const std::vector<TextCase> cases = {
        {"drive letter", {"w:"}, "", {}, kShownInAnyLocale},
        {"host path of the drive", {root}, "", {}, kShownInAnyLocale},
        {"standard input from /dev/null", {"w"}, "</dev/null", {}, kShownInAnyLocale},
        {"standard input closed", {"w"}, "<&-", {}, kShownInAnyLocale},
        {"a locale that is not UTF-8", {"w:"}, "", {{"LC_ALL", "C"}}, kShownInAnyLocale},
        {"LANG=C",
         {"w:"},
         "",
         {{"LANG", "C"}, {"LC_ALL", ""}, {"LC_CTYPE", ""}},
         kShownInAnyLocale},
        {"readers ahead of the walk", {"w:"}, "", {{"FERRULE_READERS", "8"}}, kShownInAnyLocale},
        {"no readers", {"w:"}, "", {{"FERRULE_READERS", "0"}}, kShownInAnyLocale},
    };
    const std::string volume_line = "Volumn in drive W is TEXTLABEL";
    for (const TextCase& c : cases) {
        PtyHarness h(through_shell(c.arguments, c.redirection, c.environment));
        ASSERT_TRUE(h.wait_for_exit()) << c.name;
        EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << c.name << "\n" << h.output();
        EXPECT_EQ(h.output(), "") << c.name << ": nothing reaches the terminal";
        EXPECT_EQ(h.modes_changed(), "") << c.name;
        EXPECT_EQ(read_all(report()), expected_report(drive.root(), "W:", volume_line, c.shown))
            << c.name;
    }
}

struct NoCursorCase {
    const char* term;  // nullptr: TERM unset
    const char* why;   // the line on standard error
};

// Emacs' shell, IDE consoles, a cron job's mail: the terminal cannot place the cursor, so the
// text report is written on it, as it would be to a file, with one line that says why, on
// standard error or on the terminal itself. A terminal type that would set the terminal's
// title (OSC) or clear its screen (C1 CSI) is shown with "?" for its control characters.
TEST_F(TextReport, ATerminalThatCannotPlaceTheCursorGetsTheTextReport) {
    const NoCursorCase cases[] = {
        {nullptr, "sizewalk: TERM is not set; writing plain text instead\n"},
        {"dumb",
         "sizewalk: terminal type \"dumb\" cannot place the cursor; writing plain text "
         "instead\n"},
        {"glasstty",
         "sizewalk: terminal type \"glasstty\" cannot place the cursor; writing plain "
         "text instead\n"},
        {"no-such-terminal",
         "sizewalk: unknown terminal type \"no-such-terminal\"; writing "
         "plain text instead\n"},
        {"x\x1b]0;owned\x07y",
         "sizewalk: unknown terminal type \"x?]0;owned?y\"; writing plain text instead\n"},
        {"x\xc2\x9b"
         "2Jy",
         "sizewalk: unknown terminal type \"x?2Jy\"; writing plain text instead\n"},
    };
    const std::string expected =
        expected_report(drive.root(), "W:", "Volumn in drive W is TEXTLABEL", kShownInAnyLocale);
    for (const NoCursorCase& c : cases)
        for (const bool on_the_terminal : {false, true}) {
            const std::string name = std::string(c.term ? c.term : "TERM unset") +
                                     (on_the_terminal ? ", on the terminal" : "");
            HarnessOptions options = sizewalk_options({"w:"}, environment(), drive.root());
            if (c.term)
                options.term = c.term;
            else
                options.remove_environment.push_back("TERM");
            options.capture_stderr = !on_the_terminal;
            PtyHarness h(options);
            ASSERT_TRUE(h.wait_for_exit()) << name;
            EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << name;
            EXPECT_EQ(with_newlines(h.output()), (on_the_terminal ? c.why : "") + expected) << name;
            EXPECT_EQ(h.error_output(), on_the_terminal ? "" : c.why) << name;
            EXPECT_EQ(h.modes_changed(), "") << name;
        }
}

TEST_F(TextReport, ThePrinterStillGetsTheVolumeLine) {
    PtyHarness h(through_shell({"w:", "/printer"}));
    ASSERT_TRUE(h.wait_for_exit());
    EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << h.output();
    EXPECT_EQ(read_all(output.path("lpt1")), "Volumn in drive W is TEXTLABEL\r\n");
    EXPECT_TRUE(read_all(report()).starts_with("Volumn in drive W is TEXTLABEL\nFiles"));
}

struct PrinterLinkCase {
    const char* name;
    bool sticky;  // the link's directory: sticky and writable by anyone, or not sticky
    uid_t directory_owner;
    uid_t link_owner;
    bool on_the_way;    // the link names a directory on the way to the file, else the file
    bool target_there;  // else the link dangles, pointing where a file would be made
    bool followed;
};

// In a sticky directory that anyone may write to, a link that another user made may point at
// any of the user's files, or at a directory of them: it is followed only when it is the
// user's own or the directory owner's (the kernel's rule for protected links, whatever the
// system's setting says), wherever in the path it stands.
TEST_F(TextReport, APrinterLinkIsFollowedOnlyWhereAnotherUserCannotHavePlantedIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user can only be made as root";
    constexpr uid_t kNobody = 65534;
    const PrinterLinkCase cases[] = {
        {"planted by another user in /tmp's kind of directory", true, 0, kNobody, false, true,
         false},
        {"planted, pointing where a file would be made", true, 0, kNobody, false, false, false},
        {"planted as a directory on the way", true, 0, kNobody, true, true, false},
        {"planted as a directory on the way to where a file would be made", true, 0, kNobody, true,
         false, false},
        {"the user's own link there", true, kNobody, 0, false, true, true},
        {"the user's own link to a directory on the way", true, kNobody, 0, true, true, true},
        {"the directory owner's link", true, kNobody, kNobody, false, true, true},
        {"another user's link in a directory that is not sticky", false, 0, kNobody, false, true,
         true},
        {"another user's link on the way in a directory that is not sticky", false, 0, kNobody,
         true, true, true},
    };
    const std::string secret = "kept to itself\n";
    const std::string volume_line = "Volumn in drive W is TEXTLABEL\r\n";
    for (const PrinterLinkCase& c : cases) {
        ferrule::test::TempTree place;
        const fs::path shared = place.path("shared");
        const fs::path own = place.path("own");
        const fs::path target = own / "lpt1";
        const fs::path link = shared / (c.on_the_way ? "dir" : "lpt1");
        const fs::path printer = c.on_the_way ? link / "lpt1" : link;
        fs::create_directory(shared);
        fs::create_directory(own);
        fs::permissions(own, fs::perms::owner_all);
        ASSERT_EQ(::chmod(shared.c_str(), c.sticky ? 01777 : 0777), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.directory_owner, c.directory_owner), 0);
        if (c.target_there) {
            std::ofstream(target) << secret;
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        }
        fs::create_symlink(c.on_the_way ? own : target, link);
        ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);

        HarnessOptions options =
            sizewalk_options({"--stdout", report().string(), "--", SIZEWALK_PATH, "w:", "/printer"},
                             {{"FERRULE_DRIVE_W", drive.root()},
                              {"FERRULE_LABEL_W", "TEXTLABEL"},
                              {"FERRULE_LPT1", printer.string()}});
        options.program = CONFINED_START_PATH;
        options.capture_stderr = true;
        PtyHarness h(options);
        ASSERT_TRUE(h.wait_for_exit()) << c.name;
        const std::string kept = c.target_there ? secret : "";
        if (c.followed) {
            EXPECT_EQ(*h.exit_status(), (ExitStatus{0, 0})) << c.name << "\n" << h.error_output();
            EXPECT_EQ(read_all(target), kept + volume_line) << c.name;
            continue;
        }
        EXPECT_EQ(*h.exit_status(), (ExitStatus{1, 0})) << c.name;
        EXPECT_EQ(h.error_output(),
                  "sizewalk: Printer not ready...\nsizewalk: printer " + printer.string() +
                      " is not ready (a symbolic link in a sticky directory that another user "
                      "owns); set FERRULE_LPT1 to a printer device or a file\n")
            << c.name;
        EXPECT_EQ(fs::exists(target), c.target_there) << c.name << ": nothing is made";
        if (c.target_there) {
            EXPECT_EQ(read_all(target), secret) << c.name;
        }
    }
}

// sizewalk with `arguments` on drive W at `drive`, as a user that permissions hold for, its
// standard output to `report`; it ends with status 77 when that user cannot be had here.
HarnessOptions unprivileged_report(const ferrule::test::TempTree& drive, const fs::path& report,
                                   const std::vector<std::string>& arguments) {
    return unprivileged_options(arguments,
                                {{"FERRULE_DRIVE_W", drive.root()}, {"FERRULE_LABEL_W", ""}},
                                drive.root(), report.string());
}

// Three directories below `drive`: "open", one that cannot be opened ("closed") and one whose
// names can be listed but not examined ("names", of two files); `output` open to anyone.
void make_open_closed_and_names(const ferrule::test::TempTree& drive,
                                const ferrule::test::TempTree& output) {
    make_file(drive.root(), "open/f", 5);
    make_file(drive.root(), "closed/x", 7);
    make_file(drive.root(), "names/a", 1);
    make_file(drive.root(), "names/b", 2);
    fs::permissions(drive.path("closed"), fs::perms::none);
    fs::permissions(drive.path("names"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const std::string& reachable : {drive.root(), output.root()})
        fs::permissions(reachable, fs::perms::all);
}

// As a user that permissions hold for: a directory that cannot be opened shows "?" for
// both figures, one whose names can be listed but not examined its count and "?" for the
// bytes; neither is walked, and the status and a line on standard error say so.
TEST(TextReportUnreadable, FiguresThatCannotBeGotAreQuestionMarks) {
    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
    make_open_closed_and_names(drive, output);
    const fs::path report = output.path("report.txt");

    PtyHarness h(unprivileged_report(drive, report, {"w:"}));
    ASSERT_TRUE(h.wait_for_exit());
    if (h.exit_status()->code == 77) GTEST_SKIP() << h.output();

    // The host's order of the three, as the report takes them.
    std::string lines;
    for (const fs::directory_entry& entry : fs::directory_iterator(drive.root())) {
        const std::string name = entry.path().filename().string();
        if (name == "open") lines += "   1            5  W:\\open\n";
        if (name == "closed") lines += "   ?            ?  W:\\closed\n";
        if (name == "names") lines += "   2            ?  W:\\names\n";
    }
    EXPECT_EQ(read_all(report),
              "Volumn in drive W has no label.\nFiles    Bytes     Path\n   3            0  W:\n" +
                  lines);
    EXPECT_EQ(*h.exit_status(), (ExitStatus{1, 0}));
    // Each named with its cause, as du names it, in the order of the walk.
    std::string named;
    for (const fs::directory_entry& entry : fs::directory_iterator(drive.root())) {
        const std::string name = entry.path().filename().string();
        if (name == "closed" || name == "names")
            named +=
                "sizewalk: cannot read directory '" + drive.path(name) + "': Permission denied\r\n";
    }
    EXPECT_EQ(h.output(), named + "sizewalk: 2 directories could not be read\r\n");
}

// A threshold keeps the lines of directories whose bytes could not be got, as they may be
// of any size; a total sums the figures that were got, as du sums what it could read, while
// standard error and the status tell of the rest.
TEST(TextReportUnreadable, AThresholdKeepsAndATotalLeavesOutFiguresNotGot) {
    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
    make_open_closed_and_names(drive, output);
    const fs::path report = output.path("report.txt");
    struct Form {
        std::vector<std::string> arguments;
        std::string closed;  // the lines of the two, "" for none
        std::string names;
        std::string open;
        std::string head;  // what comes before the root's line
        std::string root;  // the root's line
        std::string total;
    };
    const std::string w = drive.root();
    const std::string head = "Volumn in drive W has no label.\nFiles    Bytes     Path\n";
    const Form forms[] = {
        {{"-t", "1M", "-c", "w:"},
         "   ?            ?  W:\\closed\n",
         "   2            ?  W:\\names\n",
         "",
         head,
         "",
         "   2            0  total\n"},
        {{"-c", "w:"},
         "   ?            ?  W:\\closed\n",
         "   2            ?  W:\\names\n",
         "   1            5  W:\\open\n",
         head,
         "   3            0  W:\n",
         "   6            5  total\n"},
        {{"--tsv", "-t", "-4", "--total", "w:"},
         "?\t?\t" + w + "/closed\n",
         "2\t?\t" + w + "/names\n",
         "",
         "",
         "3\t0\t" + w + "\n",
         "5\t0\ttotal\n"},
    };
    for (const Form& form : forms) {
        std::string context;
        for (const std::string& argument : form.arguments) context += " " + argument;
        PtyHarness h(unprivileged_report(drive, report, form.arguments));
        ASSERT_TRUE(h.wait_for_exit());
        if (h.exit_status()->code == 77) GTEST_SKIP() << h.output();
        // The host's order of the three, as the report takes them.
        std::string lines = form.head + form.root;
        for (const fs::directory_entry& entry : fs::directory_iterator(drive.root())) {
            const std::string name = entry.path().filename().string();
            lines += name == "closed" ? form.closed : name == "names" ? form.names : form.open;
        }
        EXPECT_EQ(read_all(report), lines + form.total) << context;
        EXPECT_EQ(*h.exit_status(), (ExitStatus{1, 0})) << context;
        EXPECT_TRUE(h.output().ends_with("sizewalk: 2 directories could not be read\r\n"))
            << context << "\n"
            << h.output();
    }
}

// Of two siblings whose names show alike ("?" is how a 0xFF byte shows), the one that cannot
// be read is the one the message, the text report and the lines for scripts name, and the
// readable one is counted as it is, in every form of the report.
TEST(TextReportUnreadable, ALookAlikeSiblingIsNotTakenForTheOneThatCannotBeRead) {
    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
    make_file(drive.root(), "\xFF/x", 7);
    make_file(drive.root(), "?/y", 5);
    fs::permissions(drive.path("\xFF"), fs::perms::none);
    for (const std::string& reachable : {drive.root(), output.root()})
        fs::permissions(reachable, fs::perms::all);
    const fs::path report = output.path("report.txt");
    struct Form {
        std::vector<std::string> arguments;
        std::string closed;  // the unreadable one's line
        std::string open;    // the readable one's
    };
    const Form forms[] = {
        {{"w:"}, "   ?            ?  W:\\\xFF\n", "   1            5  W:\\?\n"},
        {{"--tsv", "w:"}, "?\t?\t" + drive.path("\xFF") + "\n", "1\t5\t" + drive.path("?") + "\n"},
    };
    for (const Form& form : forms) {
        PtyHarness h(unprivileged_report(drive, report, form.arguments));
        ASSERT_TRUE(h.wait_for_exit());
        if (h.exit_status()->code == 77) GTEST_SKIP() << h.output();
        const std::string written = read_all(report);
        EXPECT_NE(written.find(form.closed), std::string::npos) << form.arguments[0] << written;
        EXPECT_NE(written.find(form.open), std::string::npos) << form.arguments[0] << written;
        EXPECT_EQ(h.output(), "sizewalk: cannot read directory '" + drive.path("\xFF") +
                                  "': Permission denied\r\nsizewalk: 1 directory could not be "
                                  "read\r\n")
            << form.arguments[0];
    }
}

#ifdef FERRULE_SANITIZED
constexpr int kDeepLevels = 20'000;  // a report of 400 MB, in the time a test has
#else
constexpr int kDeepLevels = 100'000;
#endif

// The lines of a deep chain's report, checked as they stream past: some 10 GB, each line the
// one above with one level more, so no line is kept whole. The first of each line's bytes,
// its last two and its length are enough to tell every level from its neighbours.
class ChainReportCheck {
  public:
    explicit ChainReportCheck(int depth) : depth_(depth) {}

    void take(std::string_view got) {
        while (!got.empty()) {
            const std::size_t end = std::min(got.find('\n'), got.size());
            const std::string_view part = got.substr(0, end);
            start_ += part.substr(0, kKept - std::min(kKept, start_.size()));
            for (const char c : part.substr(part.size() - std::min<std::size_t>(2, part.size()))) {
                last_two_[0] = last_two_[1];
                last_two_[1] = c;
            }
            length_ += part.size();
            if (end == got.size()) return;
            end_line();
            got.remove_prefix(end + 1);
        }
    }

    std::vector<std::string> head;  // the volume line and the header
    std::string failure;            // the first line that is wrong
    int level = 0;                  // directory lines seen

  private:
    static constexpr std::size_t kKept = 40;

    void end_line() {
        if (head.size() < 2) {
            head.push_back(start_);
        } else {
            // "   1            0  W:\d\d..." down to the last level, which has "   0".
            const std::string_view figures = level < depth_ ? "   1" : "   0";
            const bool right = length_ == 21 + 2 * static_cast<std::size_t>(level) &&
                               start_.starts_with(figures) &&
                               start_.substr(4, 17) == "            0  W:" &&
                               (level == 0 || std::string_view(last_two_, 2) == "\\d");
            if (!right && failure.empty())
                failure = "level " + std::to_string(level) + ": " + start_;
            ++level;
        }
        start_.clear();
        length_ = 0;
    }

    int depth_;
    std::string start_;
    char last_two_[2] = {};
    std::size_t length_ = 0;
};

// Far deeper than a thread's usual stack lets a walk recurse (one of 8 MB ended at some
// 21,800 levels), with the readers, read as it is written.
TEST(TextReportDeep, AHundredThousandLevelsAreWrittenToTheEnd) {
    ferrule::test::TempTree drive;
    make_chain(drive.root(), kDeepLevels, [](int) { return "d"; });
    ferrule::test::PlainProcess run(
        SIZEWALK_PATH, {"w:"}, "",
        {{"FERRULE_DRIVE_W", drive.root()}, {"FERRULE_LABEL_W", ""}, {"FERRULE_READERS", "8"}});
    ChainReportCheck check(kDeepLevels);
    std::vector<char> buffer(1 << 20);
    for (std::string_view got; !(got = run.read_output(buffer)).empty();) check.take(got);
    const ferrule::test::PlainRun ended = run.wait();
    EXPECT_EQ(ended.status, (ExitStatus{0, 0})) << ended.error_output;
    EXPECT_EQ(check.head, (std::vector<std::string>{"Volumn in drive W has no label.",
                                                    "Files    Bytes     Path"}));
    EXPECT_EQ(check.failure, "");
    EXPECT_EQ(check.level, kDeepLevels + 1) << "directory lines";
#ifndef FERRULE_SANITIZED
    // A level costs a few hundred bytes, however long the path it adds to.
    EXPECT_LT(ended.peak_kilobytes, 64 * 1024) << "KB at most resident";
#endif
}

// The same depth without readers, in the export, which names each level once instead of
// writing its whole path: every level opened once, and all closed at the end.
TEST(TextReportDeep, AHundredThousandLevelsAreExportedToTheEndWithoutReaders) {
    ferrule::test::TempTree drive;
    make_chain(drive.root(), kDeepLevels, [](int) { return "d"; });
    ferrule::test::PlainProcess run(SIZEWALK_PATH, {"-o", "-", drive.root()}, "",
                                    {{"FERRULE_READERS", "0"}});
    constexpr std::string_view kLevel = "\n[{\"name\":\"d\"";
    std::string carried;  // the end of the last piece, where a level may begin
    long levels = 0;
    long closing = 0;  // the "]" at the end so far
    std::vector<char> buffer(1 << 20);
    for (std::string_view got; !(got = run.read_output(buffer)).empty();) {
        const std::string piece = carried + std::string(got);
        for (std::size_t at = 0; (at = piece.find(kLevel, at)) != std::string::npos;
             at += kLevel.size())
            ++levels;
        for (const char c : got) closing = c == ']' ? closing + 1 : c == '\n' ? closing : 0;
        carried = piece.substr(piece.size() - std::min(piece.size(), kLevel.size() - 1));
    }
    const ferrule::test::PlainRun ended = run.wait();
    EXPECT_EQ(ended.status, (ExitStatus{0, 0})) << ended.error_output;
    EXPECT_EQ(levels, kDeepLevels) << "levels below the top";
    // One for each directory and one for the export itself.
    EXPECT_EQ(closing, kDeepLevels + 2);
}

TEST_F(TextReport, ARunTimeErrorNamesItsCauseOnStandardError) {
    PtyHarness h(through_shell({"w:", "/printer"}, "", {{"FERRULE_LPT1", "/dev/full"}}));
    ASSERT_TRUE(h.wait_for_exit());
    EXPECT_EQ(*h.exit_status(), (ExitStatus{1, 0})) << h.output();
    EXPECT_TRUE(h.output().starts_with("Error 27 at pgm-ctr: ")) << h.output();
    EXPECT_TRUE(h.output().ends_with("\r\nsizewalk: printer: no space left on device\r\n"))
        << h.output();
}

struct RefusedCase {
    std::vector<std::string> arguments;
    Environment environment;
    std::string error_output;  // written to the terminal, as standard error was not redirected
};

TEST_F(TextReport, ARefusalIsWrittenToStandardErrorWithWhatToSetAndStatus1) {
    const std::string missing_printer = output.path("none/lpt1");
    const std::vector<RefusedCase> cases = {
        {{"q:"},
         {},
         "sizewalk: Invalid drive specification\r\n"
         "sizewalk: drive Q: is not set up; set FERRULE_DRIVE_Q to a directory\r\n"},
        {{"a:"},
         {},
         "sizewalk: Not ready reading drive A:\r\n"
         "sizewalk: drive A: has no disk; set FERRULE_DRIVE_A to a directory\r\n"},
        {{"w:", "/printer"},
         {{"FERRULE_LPT1", missing_printer}},
         "sizewalk: Printer not ready...\r\nsizewalk: printer " + missing_printer +
             " is not ready (no such file or directory); set FERRULE_LPT1 to a printer "
             "device or a file\r\n"},
        {{"./f1"}, {}, "sizewalk: Path not found\r\nsizewalk: ./f1 is not a directory\r\n"},
    };
    for (const RefusedCase& c : cases) {
        const std::string context = c.arguments.front();
        PtyHarness h(through_shell(c.arguments, "", c.environment));
        ASSERT_TRUE(h.wait_for_exit()) << context;
        EXPECT_EQ(*h.exit_status(), (ExitStatus{1, 0})) << context;
        EXPECT_EQ(h.output(), c.error_output) << context;
        EXPECT_EQ(read_all(report()), "") << context;
        EXPECT_EQ(h.modes_changed(), "") << context;
    }
}

TEST(TextReportInterrupted, CtrlCEndsItWithStatus130) {
    // More lines than a pipe holds, so that the report is still being written when the
    // interrupt comes: nothing reads the pipe after the first piece.
    ferrule::test::TempTree drive;
    const std::string long_name(200, 'n');
    for (int i = 0; i < 1000; ++i) make_directory(drive.root(), long_name + std::to_string(i));
    ferrule::test::PlainProcess program(SIZEWALK_PATH, {"w:"}, "",
                                        {{"FERRULE_DRIVE_W", drive.root()}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(program.some_output());
    program.send_signal(SIGINT);
    EXPECT_EQ(program.wait().status, (ExitStatus{130, 0}));
}

}  // namespace
}  // namespace ferrule::sizewalk::test
