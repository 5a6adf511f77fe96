// The ways users start sizewalk, and what its threads must never change about them: Ctrl+Z
// at a page prompt stops the whole program, a pipe whose reader goes away ends it by
// SIGPIPE, a limit of address space or descriptors inherited from the caller still give the
// whole report, and a shell as its parent gives the same walk as a direct start.

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"
#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/support/plain_run.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PlainProcess;
using ferrule::test::PlainRun;
using ferrule::test::PtyHarness;

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error))
        names.push_back(entry.path().filename().string());
    return names;
}

int thread_count(pid_t pid) {
    return static_cast<int>(names_in("/proc/" + std::to_string(pid) + "/task").size());
}

// The first line of a file of /proc, "" when it is gone.
std::string first_line(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether the program has reader threads and every one of them sleeps on a futex: they have
// read all the bounds let them, and wait for the walk, so no more are started.
bool readers_waiting(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    int readers = 0;
    for (const std::string& task : names_in(tasks)) {
        if (first_line(tasks + "/" + task + "/comm") != "read-ahead") continue;
        ++readers;
        std::istringstream call(first_line(tasks + "/" + task + "/syscall"));
        std::string number;
        call >> number;
        if (number != std::to_string(SYS_futex)) return false;
    }
    return readers > 0;
}

// The processes whose parent is `parent`, found through every process's stat line.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    for (const std::string& name : names_in("/proc")) {
        if (name.empty() || !std::all_of(name.begin(), name.end(),
                                         [](unsigned char c) { return std::isdigit(c) != 0; }))
            continue;
        const std::string stat = first_line("/proc/" + name + "/stat");
        const auto name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        std::istringstream rest(stat.substr(name_end + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// Environment for sizewalk started without the pty harness, which keeps the caller's
// environment: the settings a developer may have exported are cleared ("" counts as unset).
Environment plain_environment(const std::string& root, const std::string& readers) {
    return {{"FERRULE_DRIVE_W", root},
            {"FERRULE_LABEL_W", ""},
            {"FERRULE_READERS", readers},
            {"FERRULE_LPT1", ""},
            {"LC_ALL", "C.UTF-8"}};
}

// `groups` directories g0, g1... of `each` empty directories each, named `name` and a
// number: none so big that readers share its listing, nor so wide that removing it is slow.
void make_groups(const std::string& root, int groups, int each, const std::string& name = "d") {
    for (int i = 0; i < groups; ++i)
        for (int j = 0; j < each; ++j)
            make_directory(root, "g" + std::to_string(i) + "/" + name + std::to_string(j));
}

// The whole text report of drive W at `root`, from the host's own listing of it.
std::string expected_report(const fs::path& root) {
    std::string text = "Volumn in drive W has no label.\nFiles    Bytes     Path\n";
    for (const ListedDirectory& directory : listed_directories(root, "W:"))
        text += report_line(directory) + "\n";
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "" when `written` is `expected`; else the first line where they differ, so that a report of
// a thousand lines does not bury it.
std::string difference(const std::string& written, const std::string& expected) {
    if (written == expected) return "";
    const std::vector<std::string> got = lines_of(written);
    const std::vector<std::string> due = lines_of(expected);
    std::size_t at = 0;
    while (at < got.size() && at < due.size() && got[at] == due[at]) ++at;
    return std::to_string(got.size()) + " lines of " + std::to_string(due.size()) + "; line " +
           std::to_string(at + 1) + " is \"" + (at < got.size() ? got[at] : "") + "\" where \"" +
           (at < due.size() ? due[at] : "") + "\" is due";
}

// --- Ctrl+Z at a page prompt -------------------------------------------------------------

// The shell's job control: Ctrl+Z stops every thread of the program with the terminal given
// back, `fg` continues the job, the page it stopped at is painted again and keys go on from
// there. With readers and without: the walk's own thread is there either way.
TEST(SuspendedAtAPagePrompt, CtrlZStopsTheProgramAndFgRepaintsTheSamePage) {
    ferrule::test::TempTree drive;
    for (int i = 0; i < 100; ++i) make_file(drive.root(), "D" + std::to_string(i) + "/f", 1);
    for (const char* readers : {"4", "0"}) {
        const std::string context = std::string("FERRULE_READERS=") + readers;
        PtyHarness h(sizewalk_options({"W:"}, {{"FERRULE_DRIVE_W", drive.root()},
                                               {"FERRULE_LABEL_W", ""},
                                               {"FERRULE_READERS", readers}}));
        ASSERT_TRUE(wait_for_page_prompt(h)) << context << "\n" << h.screen().glyph_picture();
        const std::string glyphs = h.screen().glyph_picture();
        const std::string attributes = h.screen().attribute_picture();
        const pid_t pid = h.process().pid();

        h.press("Ctrl+z");
        ASSERT_TRUE(h.wait_until([&] { return h.stopped(); }))
            << context << ": Ctrl+Z did not stop it; it runs on with " << thread_count(pid)
            << " threads";
        EXPECT_TRUE(h.wait_until([&] {
            return h.modes_changed().empty() && !h.screen().alternate_screen();
        })) << context
            << ": the terminal was not given back while stopped: " << h.modes_changed();

        // As `fg` does: the job's whole process group.
        ASSERT_EQ(::kill(-pid, SIGCONT), 0);
        EXPECT_TRUE(h.wait_until([&] {
            return !h.stopped() && h.screen().alternate_screen() &&
                   h.screen().glyph_picture() == glyphs &&
                   h.screen().attribute_picture() == attributes;
        })) << context
            << ": the page was not painted again:\n"
            << h.screen().glyph_picture();

        // The walk goes on from that page, and Esc stops it.
        h.press("Space");
        EXPECT_TRUE(h.wait_until([&] { return h.screen().glyph_picture() != glyphs; }))
            << context << ": the key after the resume did not turn the page";
        h.press("Esc");
        ASSERT_TRUE(wait_for_exit_prompt(h)) << context << "\n" << h.screen().glyph_picture();
        expect_clean_exit(h, context);
    }
}

// --- A pipe whose reader goes away ---------------------------------------------------------

struct PipeForm {
    const char* name;
    std::vector<std::string> arguments;  // before the directory
};

// `sizewalk DIR | head`: the reader takes a little and closes its end while the report is far
// from written, more than a pipe holds. The program ends by SIGPIPE, as du does, so that the
// shell says nothing and a pipeline's status tells it; no message.
TEST(ReaderGoesAway, TheReportEndsBySigpipeWithoutAWord) {
    ferrule::test::TempTree drive;
    make_groups(drive.root(), 30, 100, std::string(120, 'n'));
    const ferrule::test::TempTree scratch;
    const std::vector<PipeForm> forms = {
        {"the text report", {}},
        {"--tsv", {"--tsv"}},
        {"-o -", {"-o", "-"}},
    };
    for (const PipeForm& form : forms) {
        std::vector<std::string> arguments = form.arguments;
        arguments.push_back(drive.root());
        const Environment environment = plain_environment(drive.root(), "");

        // Whole, it is more than a pipe holds, so the program is still writing when the
        // reader goes.
        const std::string whole = scratch.path("whole");
        const PlainRun to_file = PlainProcess(SIZEWALK_PATH, arguments, whole, environment).wait();
        ASSERT_EQ(to_file.status, (ExitStatus{0, 0}))
            << form.name << ": " << describe(to_file.status) << "\n"
            << to_file.error_output;
        ASSERT_GT(fs::file_size(whole), std::uintmax_t{256} << 10) << form.name;

        PlainProcess run(SIZEWALK_PATH, arguments, "", environment);
        ASSERT_TRUE(run.some_output()) << form.name;
        run.close_output();
        const PlainRun ended = run.wait();
        EXPECT_EQ(ended.status, (ExitStatus{0, SIGPIPE}))
            << form.name << " gave " << describe(ended.status);
        EXPECT_EQ(ended.error_output, "") << form.name;
    }
}

// --- A limit of address space (ulimit -v) ---------------------------------------------------

#ifdef FERRULE_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The line of a chain's text report at `level`: "   1            0  W:\d\d...", the last
// level "   0".
bool right_chain_line(std::string_view line, int level, int depth) {
    const std::string_view figures = level < depth ? "   1" : "   0";
    if (line.size() != 21 + 2 * static_cast<std::size_t>(level)) return false;
    if (!line.starts_with(figures) || line.substr(4, 17) != "            0  W:") return false;
    for (std::size_t at = 21; at < line.size(); at += 2)
        if (line.substr(at, 2) != "\\d") return false;
    return true;
}

// Reads the text report of a chain of `depth` levels as it comes, a line at a time, and
// gives the number of directory lines and the first that is wrong.
struct ChainLines {
    int directories = 0;
    std::string wrong;
};

ChainLines read_chain_report(PlainProcess& run, int depth) {
    ChainLines seen;
    int line_number = 0;
    std::string line;
    std::vector<char> buffer(1 << 20);
    for (std::string_view got; !(got = run.read_output(buffer)).empty();) {
        for (std::size_t end; (end = got.find('\n')) != std::string_view::npos;) {
            line += got.substr(0, end);
            got.remove_prefix(end + 1);
            if (line_number >= 2) {
                if (seen.wrong.empty() && !right_chain_line(line, seen.directories, depth))
                    seen.wrong = "level " + std::to_string(seen.directories) + ": " +
                                 line.substr(0, 40) + " (" + std::to_string(line.size()) +
                                 " bytes)";
                ++seen.directories;
            } else if (line != (line_number == 0 ? "Volumn in drive W has no label."
                                                 : "Files    Bytes     Path") &&
                       seen.wrong.empty()) {
                seen.wrong = "head: " + line;
            }
            ++line_number;
            line.clear();
        }
        line += got;
    }
    if (!line.empty() && seen.wrong.empty()) seen.wrong = "an unended last line";
    return seen;
}

// A user's `ulimit -v` counts every mapping the program makes, the stacks of its threads
// with them: a small tree, with the readers the program chooses, fits in 40,000 KiB, as it
// does for du.
TEST(AddressSpaceLimit, ASmallTreeIsWrittenWhole) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' shadow memory needs terabytes of address space";
    ferrule::test::TempTree drive;
    make_groups(drive.root(), 30, 40);
    const ferrule::test::TempTree scratch;
    const std::string report = scratch.path("report.txt");
    PlainProcess run(CONFINED_START_PATH,
                     {"--address-space", "40000", "--stdout", report, "--", SIZEWALK_PATH, "w:"},
                     "/dev/null", plain_environment(drive.root(), ""));
    const PlainRun ended = run.wait();
    EXPECT_EQ(ended.status, (ExitStatus{0, 0})) << describe(ended.status);
    EXPECT_EQ(ended.error_output, "");
    const std::string written = file_contents(report);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2 + 1 + 30 + 30 * 40)
        << "lines written";
    EXPECT_EQ(difference(written, expected_report(drive.root())), "");
}

// Deep trees under the same kind of limit: the walk's stack and what it keeps per level
// must fit in what the limit leaves, as du's do (du walks this chain in 200,000 KiB).
TEST(AddressSpaceLimit, ADeepChainIsWrittenToTheEndWithoutReaders) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' shadow memory needs terabytes of address space";
    constexpr int kLevels = 30'000;
    ferrule::test::TempTree drive;
    make_chain(drive.root(), kLevels, [](int) { return "d"; });
    PlainProcess run(CONFINED_START_PATH, {"--address-space", "200000", "--", SIZEWALK_PATH, "w:"},
                     "", plain_environment(drive.root(), "0"));
    const ChainLines seen = read_chain_report(run, kLevels);
    const PlainRun ended = run.wait();
    EXPECT_EQ(ended.status, (ExitStatus{0, 0})) << describe(ended.status);
    EXPECT_EQ(ended.error_output, "");
    EXPECT_EQ(seen.wrong, "");
    EXPECT_EQ(seen.directories, kLevels + 1) << "directory lines";
}

// --- Descriptors inherited from the caller -------------------------------------------------

// A parent that leaks descriptors (an editor, a build tool, a shell's `exec 3<...`) leaves
// the program fewer than its limit says. Here 200 of a limit of 256 are taken: the readers
// the program starts must make do with what is left, and the report is whole and the same
// as without readers.
TEST(InheritedDescriptors, TwoHundredOfALimitOf256TakenGiveTheWholeReport) {
    ferrule::test::TempTree drive;
    make_groups(drive.root(), 30, 40);
    const ferrule::test::TempTree scratch;
    const std::string expected = expected_report(drive.root());
    for (const char* readers : {"", "8", "0"}) {
        const std::string context = std::string("FERRULE_READERS=") + readers;
        const std::string report = scratch.path("report.txt");
        PlainProcess run(CONFINED_START_PATH,
                         {"--open-files", "256", "--inherited", "200", "--stdout", report, "--",
                          SIZEWALK_PATH, "w:"},
                         "/dev/null", plain_environment(drive.root(), readers));
        const PlainRun ended = run.wait();
        EXPECT_EQ(ended.status, (ExitStatus{0, 0})) << context << ": " << describe(ended.status);
        EXPECT_EQ(ended.error_output, "") << context;
        EXPECT_EQ(difference(file_contents(report), expected), "") << context;
    }
}

// --- A shell as the parent ---------------------------------------------------------------

// What a thread count at the first prompt tells, once the readers have read all the bounds
// let them and wait for the walk.
int threads_at_first_prompt(PtyHarness& h, pid_t pid, const std::string& context) {
    EXPECT_TRUE(wait_for_page_prompt(h)) << context << "\n" << h.screen().glyph_picture();
    EXPECT_TRUE(h.wait_until([&] { return readers_waiting(pid); }, std::chrono::seconds(20)))
        << context << ": the readers did not come to wait";
    return thread_count(pid);
}

// Starts `options` the way bash starts a command: bash holds descriptor 255, so the program
// begins with a descriptor table of 256 slots, all that its walk and readers open.
std::unique_ptr<PtyHarness> started_as_bash_starts_it(const HarnessOptions& options) {
    const UniqueFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const UniqueFd held(::fcntl(null.get(), F_DUPFD_CLOEXEC, 255));
    EXPECT_GE(held.get(), 255) << "no descriptor to hold as bash holds its 255";
    return std::make_unique<PtyHarness>(options);
}

// Run by dash (`sh -c "sizewalk DIR > FILE"`, a script, make), the program begins with the
// kernel's first table of 64 slots, which grows as its threads open directories; started by
// bash, with one of 256. The walk of a warm tree must not depend on it: at the first prompt
// it has as many threads either way.
TEST(StartedByAShell, TheWalkHasAsManyThreadsBelowDashAsStartedByBash) {
    ferrule::test::TempTree drive;
    make_groups(drive.root(), 30, 100);
    (void)listed_directories(drive.root(), "W:");  // warm

    const HarnessOptions direct =
        sizewalk_options({"W:"}, {{"FERRULE_DRIVE_W", drive.root()}, {"FERRULE_LABEL_W", ""}});
    const std::unique_ptr<PtyHarness> h = started_as_bash_starts_it(direct);
    const int by_bash = threads_at_first_prompt(*h, h->process().pid(), "started by bash");
    h->press("Esc");
    ASSERT_TRUE(wait_for_exit_prompt(*h)) << h->screen().glyph_picture();
    expect_clean_exit(*h, "started by bash");

    // A command after it, so that the shell does not run the program in its own place.
    HarnessOptions through_shell = direct;
    through_shell.program = "/bin/sh";
    through_shell.arguments = {"-c", "\"$0\" \"$1\"; exit \"$?\"", SIZEWALK_PATH, "W:"};
    PtyHarness s(through_shell);
    std::vector<pid_t> children;
    ASSERT_TRUE(s.wait_until([&] {
        children = children_of(s.process().pid());
        return children.size() == 1 &&
               first_line("/proc/" + std::to_string(children.front()) + "/comm") == "sizewalk";
    })) << "no sizewalk below the shell";
    const int below_dash = threads_at_first_prompt(s, children.front(), "below dash");
    EXPECT_EQ(below_dash, by_bash) << "threads at the first prompt below dash, and started by bash";
    s.press("Esc");
    ASSERT_TRUE(wait_for_exit_prompt(s)) << s.screen().glyph_picture();
    expect_clean_exit(s, "below dash");
}

}  // namespace
}  // namespace ferrule::sizewalk::test
