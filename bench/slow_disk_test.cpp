// The slow disk passes its directory through unchanged, asks the source anew for every
// request, makes each one wait and serves many at once. Skipped where FUSE cannot mount.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bench/slow_disk_mount.h"
#include "tests/support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using ferrule::bench::Requests;
using ferrule::bench::SlowDiskMount;
using ferrule::bench::Whose;

// Every entry below `root`: its type, size and link target, by relative path.
std::map<std::string, std::string> describe(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const fs::file_status st = e.symlink_status();
        std::string what = std::to_string(static_cast<int>(st.type()));
        if (fs::is_regular_file(st)) what += " " + std::to_string(e.file_size());
        if (fs::is_symlink(st)) what += " -> " + fs::read_symlink(e.path()).string();
        entries[fs::relative(e.path(), root).string()] = what;
    }
    return entries;
}

class SlowDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
        tree_.add_directory("source");
        tree_.add_directory("source/a");
        tree_.add_directory("source/a/b");
        tree_.add_file("source/a/b/data", "twelve bytes");
        tree_.add_file("source/empty");
        tree_.add_symlink("source/link", "a/b");
        for (int i = 0; i < 8; ++i) tree_.add_file("source/f" + std::to_string(i), "x");
    }
    // Mounts with `delay_ms`, or skips the test when FUSE cannot mount here.
    void mount(int delay_ms) {
        try {
            disk_.emplace(SLOW_DISK_PROGRAM, source(), tree_.path("mount"), delay_ms,
                          tree_.path("stats"));
        } catch (const std::runtime_error& e) {
            GTEST_SKIP() << e.what();
        }
    }
    fs::path source() const { return tree_.path("source"); }
    const fs::path& mounted() const { return disk_->path(); }
    Requests finish() { return disk_->finish(Whose::own); }

    ferrule::test::TempTree tree_;
    std::optional<SlowDiskMount> disk_;
};

TEST_F(SlowDiskTest, PassesTheTreeThroughUnchanged) {
    mount(0);
    if (IsSkipped()) return;
    EXPECT_EQ(describe(mounted()), describe(source()));
    const Requests r = finish();
    EXPECT_GE(r.by_kind[3] + r.by_kind[4], 3);  // each directory read
}

TEST_F(SlowDiskTest, AsksForEveryLookAgain) {
    mount(0);
    if (IsSkipped()) return;
    const std::string file = (mounted() / "a/b/data").string();
    struct stat st {};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(::stat(file.c_str(), &st), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(describe(mounted()).size(), describe(source()).size());
    const Requests r = finish();
    EXPECT_GE(r.by_kind[0], 3 * 5);  // a, b and data, looked up at every stat
    EXPECT_GE(r.by_kind[2], 3 * 3);  // the three directories opened at every listing
}

TEST_F(SlowDiskTest, EachRequestWaitsItsDelay) {
    mount(50);
    if (IsSkipped()) return;
    const std::string file = (mounted() / "empty").string();
    struct stat st {};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    const Requests r = finish();
    ASSERT_GE(r.by_kind[0], 1);  // the lookups are the lstat's alone
    EXPECT_GE(waited, r.by_kind[0] * std::chrono::milliseconds(50));
}

TEST_F(SlowDiskTest, ServesManyRequestsAtOnce) {
    mount(200);
    if (IsSkipped()) return;
    // The kernel looks up a name it has never seen one at a time in a directory: the listing
    // lets it know them all.
    for (const auto& entry : fs::directory_iterator(mounted())) (void)entry;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([path = (mounted() / ("f" + std::to_string(i))).string()] {
            struct stat st {};
            ::lstat(path.c_str(), &st);
        });
    for (std::thread& t : threads) t.join();
    const Requests r = finish();
    EXPECT_EQ(r.threads, 9);  // this one, and the eight
    EXPECT_GE(r.peak_in_flight, 2);
}

}  // namespace
