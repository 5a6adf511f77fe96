// The readers that fetch directories ahead of the walk, as a user meets them: busy in a slow
// directory (every entry they examine takes 2 ms, the walk's own thread is not slowed), they
// never hold up Esc or Ctrl+C, and however the walk ends no reader thread and no directory
// of theirs is left.

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

// A reader needs 3 s for it; the bound below leaves the machine plenty of room either way.
constexpr int kSlowEntries = 1500;
constexpr auto kPromptly = std::chrono::milliseconds(1000);

// The program on drive X: at `root`, its readers slowed; `readers` "" for as many as it
// chooses.
HarnessOptions slow_reader_options(const std::string& root, const char* readers) {
    return sizewalk_options({"X:"}, {{"FERRULE_DRIVE_X", root},
                                     {"FERRULE_READERS", readers},
                                     {"LD_PRELOAD", SLOW_READERS_PATH},
                                     // The sanitizers' runtime would rather come first.
                                     {"ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0"}});
}

// 17 lines down to L16 fill the first page; below L16 the slow directory comes next.
class ReadersAhead : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string chain = "L1";
        for (int level = 2; level <= 16; ++level) chain += "/L" + std::to_string(level);
        for (int i = 0; i < kSlowEntries; ++i)
            make_file(drive.root(), chain + "/SLOW/f" + std::to_string(i), 1);
    }

    HarnessOptions options(const char* readers) const {
        return slow_reader_options(drive.root(), readers);
    }

    ferrule::test::TempTree drive;
};

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// Whether a thread of the program sleeps: only a reader in the middle of the slow directory
// does.
bool reader_busy(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string& task : names_in(tasks)) {
        if (task == std::to_string(pid)) continue;
        std::ifstream in(tasks + "/" + task + "/syscall");
        std::string number;
        in >> number;
        if (number == std::to_string(SYS_nanosleep) ||
            number == std::to_string(SYS_clock_nanosleep))
            return true;
    }
    return false;
}

// The folders in /proc of the program's reader threads.
std::vector<std::string> reader_tasks(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::vector<std::string> readers;
    for (const std::string& task : names_in(tasks)) {
        std::ifstream in(tasks + "/" + task + "/comm");
        std::string name;
        std::getline(in, name);
        if (name == "read-ahead") readers.push_back(tasks + "/" + task);
    }
    return readers;
}

int reader_threads(pid_t pid) {
    return static_cast<int>(reader_tasks(pid).size());
}

// Whether every reader of the program sleeps on a futex: with nothing left to read, they
// wait for work.
bool readers_waiting(pid_t pid) {
    const std::vector<std::string> readers = reader_tasks(pid);
    return !readers.empty() && std::all_of(readers.begin(), readers.end(), [](const auto& task) {
        std::ifstream in(task + "/syscall");
        std::string number;
        in >> number;
        return number == std::to_string(SYS_futex);
    });
}

int thread_count(pid_t pid) {
    return static_cast<int>(names_in("/proc/" + std::to_string(pid) + "/task").size());
}

// The CPUs this process may run on, as the program counts them for its readers.
int usable_cpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
        ADD_FAILURE() << "sched_getaffinity failed";
        return 0;
    }
    return CPU_COUNT(&cpus);
}

// A first page of 16 levels, L1 to L16, and below them `directories` directories D0... of
// `files` files each.
void make_page_then_directories(const std::string& root, int directories, int files) {
    std::string chain = "L1";
    for (int level = 2; level <= 16; ++level) chain += "/L" + std::to_string(level);
    for (int d = 0; d < directories; ++d)
        for (int f = 0; f < files; ++f)
            make_file(root, chain + "/D" + std::to_string(d) + "/f" + std::to_string(f), 1);
}

// The program's open descriptors by kind (a directory by its path, a terminal, a pipe...).
std::map<std::string, int> descriptors(pid_t pid) {
    std::map<std::string, int> kinds;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : names_in(fds)) {
        std::error_code error;
        std::string target = fs::read_symlink(fds + "/" + fd, error).string();
        if (target.starts_with("/dev/pts/")) target = "terminal";
        if (target.starts_with("pipe:")) target = "pipe";
        ++kinds[target];
    }
    return kinds;
}

// What is left of the program at its exit prompt.
struct Left {
    int threads = 0;
    std::map<std::string, int> descriptors;
};

Left left_at_exit_prompt(PtyHarness& h) {
    return {thread_count(h.process().pid()), descriptors(h.process().pid())};
}

TEST_F(ReadersAhead, EscStopsReadersBusyInASlowDirectoryAtOnce) {
    PtyHarness h(options("8"));
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    ASSERT_TRUE(h.wait_until([&] { return reader_busy(h.process().pid()); }))
        << "no reader is busy in the slow directory";
    const auto pressed = Clock::now();
    h.press("Esc");
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    EXPECT_LT(Clock::now() - pressed, kPromptly) << "the exit prompt waited for the readers";
    const Left left = left_at_exit_prompt(h);
    EXPECT_EQ(left.threads, 1) << "a reader outlived the walk";
    expect_clean_exit(h, "Esc while readers are busy");

    // The same way out without readers leaves the same descriptors.
    PtyHarness alone(options("0"));
    ASSERT_TRUE(wait_for_page_prompt(alone)) << alone.screen().glyph_picture();
    alone.press("Esc");
    ASSERT_TRUE(wait_for_exit_prompt(alone)) << alone.screen().glyph_picture();
    EXPECT_EQ(left.descriptors, left_at_exit_prompt(alone).descriptors);
    expect_clean_exit(alone, "Esc without readers");
}

TEST_F(ReadersAhead, AWholeWalkLeavesNoReaderAndNoDirectoryOfTheirs) {
    PtyHarness h(options("8"));
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    h.press("Space");
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    const std::vector<std::string> rows = window_rows(h.screen());
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
        return row.starts_with("1500        1,500  ") && row.ends_with("\\L16\\SLOW");
    })) << h.screen().glyph_picture();
    const Left left = left_at_exit_prompt(h);
    EXPECT_EQ(left.threads, 1) << "a reader outlived the walk";
    expect_clean_exit(h, "a whole walk with readers");

    PtyHarness alone(options("0"));
    ASSERT_TRUE(wait_for_page_prompt(alone)) << alone.screen().glyph_picture();
    alone.press("Space");
    ASSERT_TRUE(wait_for_exit_prompt(alone)) << alone.screen().glyph_picture();
    EXPECT_EQ(left.descriptors, left_at_exit_prompt(alone).descriptors);
    expect_clean_exit(alone, "a whole walk without readers");
}

// The directory requests of the walk's own thread and of the readers, as the preload noted
// them when the program ended.
struct ThreadRequests {
    long walk_listings = 0;
    long reader_listings = 0;
    std::vector<std::string> walk_checked;  // the paths the walk checked itself
};

ThreadRequests thread_requests(const std::string& file) {
    ThreadRequests made;
    std::ifstream in(file);
    for (std::string kind; in >> kind;) {
        if (kind == "walk-listings") in >> made.walk_listings;
        if (kind == "reader-listings") in >> made.reader_listings;
        if (kind == "walk-checked") {
            std::string path;
            std::getline(in >> std::ws, path);
            made.walk_checked.push_back(path);
        }
    }
    return made;
}

// The program on drive X at `root` with 4 readers, its requests noted in `requests`.
HarnessOptions counted_options(const std::string& root, const std::string& requests) {
    return sizewalk_options({"X:"}, {{"FERRULE_DRIVE_X", root},
                                     {"FERRULE_READERS", "4"},
                                     {"LD_PRELOAD", THREAD_REQUESTS_PATH},
                                     {"FERRULE_THREAD_REQUESTS", requests},
                                     {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
}

// Waits at the first prompt until the readers have read all there is and wait for more, and
// a moment after: a pause, as the walk counts them.
void wait_for_readers_at_first_prompt(PtyHarness& h) {
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    const pid_t pid = h.process().pid();
    ASSERT_TRUE(h.wait_until([&] { return readers_waiting(pid); }, std::chrono::seconds(20)))
        << "the readers did not finish";
    h.pause(std::chrono::milliseconds(100));
}

// What the readers read while the user waits at the first prompt, the walk takes from them
// on the pages after it, in one go or one by one, and lists none of it again itself; each
// later prompt is answered after a moment, as a user reads the page, and so the walk hands
// back what it took ahead for the readers to check. (A listing is two calls at least: the
// entries, then their end.)
TEST(ReadersAheadOfThePages, WhatTheyReadAtAPromptTheWalkDoesNotListAgain) {
    constexpr int kDirectories = 200;
    ferrule::test::TempTree drive;
    make_page_then_directories(drive.root(), kDirectories, 2);
    const ferrule::test::TempTree scratch;
    const std::string requests = scratch.root() + "/requests";

    PtyHarness h(counted_options(drive.root(), requests));
    wait_for_readers_at_first_prompt(h);
    std::size_t answered_at = 0;  // what the program had written when the last key went
    ASSERT_TRUE(h.wait_until(
        [&] {
            const std::string status = h.screen().row_text(25);
            if (status.find("Press any key to exit.") != std::string::npos) return true;
            if (status.find("Press any key to continue") != std::string::npos &&
                h.output().size() > answered_at) {
                h.pause(std::chrono::milliseconds(50));
                answered_at = h.output().size();
                h.send(" ");
            }
            return false;
        },
        std::chrono::seconds(60)))
        << h.screen().glyph_picture();
    expect_clean_exit(h, "a walk that waited at its first prompt");

    const ThreadRequests made = thread_requests(requests);
    EXPECT_GE(made.reader_listings, 2 * kDirectories) << "the readers did not list the directories";
    // The first page's 17 directories the walk may list itself, as its readers start, and
    // the root once more for its volume label.
    EXPECT_LE(made.walk_listings, 2 * (17 + 2))
        << "the walk listed again what its readers had read";
    EXPECT_GE(made.walk_listings, 1) << "the walk, which lists the root itself, was not counted";
}

// At a prompt's key, the readers check the readings of the next page again at once, and the
// walk waits for their checks rather than making its own one by one: on a disk far away the
// page comes after one check, not one per directory. (Here each check the walk
// makes itself takes 5 ms, and theirs none.)
TEST(ReadersAheadOfThePages, AfterAPauseTheWalkTakesTheReadersChecksOfThePage) {
    constexpr int kDirectories = 17;  // the second page
    ferrule::test::TempTree drive;
    make_page_then_directories(drive.root(), kDirectories, 2);
    const ferrule::test::TempTree scratch;
    const std::string requests = scratch.root() + "/requests";

    HarnessOptions options = counted_options(drive.root(), requests);
    options.set_environment.push_back({"FERRULE_SLOW_WALK_CHECKS_US", "5000"});
    PtyHarness h(options);
    wait_for_readers_at_first_prompt(h);
    h.press("Space");
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    expect_clean_exit(h, "a walk that waited at its first prompt");

    const ThreadRequests made = thread_requests(requests);
    ASSERT_FALSE(made.walk_checked.empty()) << "the walk's own checks were not counted";
    std::vector<std::string> second_page;
    for (const std::string& path : made.walk_checked)
        if (path.find("/L16/D") != std::string::npos) second_page.push_back(path);
    // The readers were asked at the key, and the walk waits for their checks.
    EXPECT_TRUE(second_page.empty()) << "the walk checked the second page itself:\n"
                                     << testing::PrintToString(second_page);
}

// The entries the line of the directory `name` shows on the page, or -1 when no line ends
// with it.
int entries_shown(const std::vector<std::string>& rows, const std::string& name) {
    for (const std::string& row : rows)
        if (row.ends_with(name)) return std::atoi(row.substr(0, 4).c_str());
    return -1;
}

// A mount that appears at a page prompt changes no directory's times, but the walk after it
// goes into the mount as a walk without readers does, not into the directory the readers
// read beneath it. In a child with a mount namespace of its own, as root.
TEST(ReadersAheadOfThePages, AMountMadeAtAPromptIsWalkedAsWithoutReaders) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounts can be made as root only";
    // Few enough directories below the first page that all of them, D0 among them in whatever
    // order the host lists them, are on the second.
    ferrule::test::TempTree drive;
    make_page_then_directories(drive.root(), 10, 1);
    ferrule::test::TempTree mounted;
    for (const char* file : {"S1/x", "S2/y", "z"}) make_file(mounted.root(), file, 1);
    const std::string target =
        drive.root() + "/L1/L2/L3/L4/L5/L6/L7/L8/L9/L10/L11/L12/L13/" + "L14/L15/L16/D0";
    constexpr int kNoNamespace = 77;
    for (const char* readers : {"4", "0"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                ::_exit(kNoNamespace);
            PtyHarness h(sizewalk_options(
                {"X:"}, {{"FERRULE_DRIVE_X", drive.root()}, {"FERRULE_READERS", readers}}));
            if (!wait_for_page_prompt(h)) ::_exit(1);
            // The readers have read what the next page holds, and wait.
            const pid_t pid = h.process().pid();
            if (std::string(readers) != "0" && !h.wait_until([&] { return readers_waiting(pid); }))
                ::_exit(2);
            if (::mount(mounted.root().c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                ::_exit(kNoNamespace);
            h.press("Space");
            if (!h.wait_until([&] { return entries_shown(window_rows(h.screen()), "\\D0") >= 0; }))
                ::_exit(3);
            const std::vector<std::string> rows = window_rows(h.screen());
            const bool walked = entries_shown(rows, "\\D0") == 3;
            if (!walked)
                for (const std::string& row : rows) std::fprintf(stderr, "%s\n", row.c_str());
            h.press("Esc");
            ::_exit(walked ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << readers << " readers";
        if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "with " << readers << " readers: 1 no prompt, 2 readers busy, 3 no D0 line, "
            << "4 D0 not walked as the mount";
    }
}

TEST_F(ReadersAhead, CtrlCEndsTheProgramWhileReadersAreBusy) {
    PtyHarness h(options("8"));
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    ASSERT_TRUE(h.wait_until([&] { return reader_busy(h.process().pid()); }))
        << "no reader is busy in the slow directory";
    const auto pressed = Clock::now();
    h.send("\x03");
    ASSERT_TRUE(h.wait_for_exit()) << h.screen().glyph_picture();
    EXPECT_LT(Clock::now() - pressed, kPromptly) << "the end waited for the readers";
    EXPECT_EQ(*h.exit_status(), (ExitStatus{130, 0}));
    EXPECT_EQ(h.modes_changed(), "");
    EXPECT_FALSE(h.screen().alternate_screen());
}

// However slow the readers' requests are (every entry they examine takes 2 ms here), the walk
// has the readers the rule gives it for its CPUs on a local disk, no more and no fewer; and
// Esc stops every one of them at once.
TEST(ReadersOnASlowDisk, TheReaderCountHoldsAndEscStopsEveryOne) {
    const int usable = usable_cpus();
    if (usable < 2) GTEST_SKIP() << "a single CPU gets no readers";
    const int rule = std::min(usable, 8);

    // A page of levels, then many directories for the readers to wait on.
    ferrule::test::TempTree drive;
    make_page_then_directories(drive.root(), 100, 20);

    PtyHarness h(slow_reader_options(drive.root(), ""));
    ASSERT_TRUE(wait_for_page_prompt(h)) << h.screen().glyph_picture();
    const pid_t pid = h.process().pid();
    EXPECT_EQ(reader_threads(pid), rule) << "readers at the first prompt";
    // A while of slow requests at the prompt starts no more.
    ASSERT_TRUE(h.wait_until([&] { return reader_busy(pid); })) << "no reader was busy";
    EXPECT_EQ(reader_threads(pid), rule) << "readers while they wait on slow requests";
    const auto pressed = Clock::now();
    h.press("Esc");
    ASSERT_TRUE(wait_for_exit_prompt(h)) << h.screen().glyph_picture();
    EXPECT_LT(Clock::now() - pressed, kPromptly) << "the exit prompt waited for the readers";
    EXPECT_EQ(thread_count(pid), 1) << "a reader outlived the walk";
    expect_clean_exit(h, "Esc with readers on a slow disk");
}

}  // namespace
}  // namespace ferrule::sizewalk::test
