// The readers ahead of a walk, in-process: the search gives the same names, attributes and
// sizes with readers as without, in walk order, whatever they met: a directory changed after
// they read it, a wait at a prompt, the limit on descriptors reached while they read, or
// more directories than the walk holds open, which it comes back up to by "..".

#include "platform/dos/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/descriptor_budget.h"
#include "platform/dos/dir_search.h"
#include "platform/runtime_error.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace ferrule::dos {
namespace {

// What the walk saw of one entry, with the directory it was in.
struct Seen {
    std::string directory;
    std::string name;
    int attribute;
    std::int64_t size;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << s.directory << s.name << " (" << s.attribute << ", " << s.size << ")";
}

// The walk's way over drive T: each directory searched, and each plain subdirectory entered
// with the search record saved and put back around it. `after_entry` runs once after each
// entry, as the walk's key poll does.
void walk(const std::string& directory, std::vector<Seen>& seen,
          const std::function<void(const std::string&)>& after_entry) {
    for (std::string name = find_first(directory + "*.*", kDirectory); !name.empty();
         name = find_next()) {
        const SearchRecord record = current_search_record();
        seen.push_back({directory, name, record.attribute, record.size});
        if (record.attribute == kDirectory) {
            walk(directory + name + "\\", seen, after_entry);
            current_search_record() = record;
        }
        after_entry(directory + name);
    }
}

std::vector<Seen> walk_all(const std::function<void(const std::string&)>& after_entry = {}) {
    current_search_record() = SearchRecord{};
    std::vector<Seen> seen;
    walk(
        "T:\\", seen, after_entry ? after_entry : [](const std::string&) {});
    return seen;
}

// A tree of `width` directories at each of `depth` levels, each with two files.
void make_tree(test::TempTree& tree, const std::string& at, int width, int depth) {
    if (depth == 0) return;
    for (int i = 0; i < width; ++i) {
        const std::string below = at + "d" + std::to_string(i);
        tree.add_directory(below);
        tree.add_file(below + "/a", std::string(static_cast<std::size_t>(i + 1), 'x'));
        tree.add_file(below + "/b");
        make_tree(tree, below + "/", width, depth - 1);
    }
}

class ReadAheadTest : public ::testing::Test {
  protected:
    // The walk without readers, then with `readers` of them.
    std::vector<Seen> without_readers() {
        const test::ScopedEnv none("FERRULE_READERS", "0");
        return walk_all();
    }

    test::TempTree tree;
    test::ScopedEnv drive{"FERRULE_DRIVE_T", tree.root()};
    test::ScopedEnv label{"FERRULE_LABEL_T", std::nullopt};
};

// More directories at every level than the walk holds open, so that it comes back up by ".."
// and down again by name, with readers far ahead of it.
TEST_F(ReadAheadTest, TheWalkSeesWhatItWouldSeeWithoutReaders) {
    make_tree(tree, "", 20, 3);
    const std::vector<Seen> alone = without_readers();
    ASSERT_EQ(alone.size(), 20u * 3 + 400u * 3 + 8000u * 3);
    for (const char* readers : {"1", "4"}) {
        const test::ScopedEnv count("FERRULE_READERS", readers);
        const ReadAhead ahead(tree.root());
        EXPECT_EQ(ahead.readers(), std::stoi(readers));
        EXPECT_EQ(walk_all(), alone) << readers << " readers";
    }
}

// A directory that changes after the readers read it, while the walk waits at a prompt (here
// just after its first entry), is seen as it is after the change.
TEST_F(ReadAheadTest, AChangeWhileTheWalkWaitsIsSeen) {
    make_tree(tree, "", 6, 2);
    const test::ScopedEnv count("FERRULE_READERS", "3");
    const ReadAhead ahead(tree.root());
    bool changed = false;
    const std::vector<Seen> seen = walk_all([&](const std::string&) {
        if (changed) return;
        changed = true;
        // Long enough for the readers to have read the whole tree.
        ::usleep(200'000);
        tree.add_file("d5/d3/new", "12345");
        ::unlink(tree.path("d4/d0/a").c_str());
        note_walk_waited();
    });
    EXPECT_EQ(seen, without_readers());
    const auto has = [&](const std::string& directory, const std::string& name) {
        for (const Seen& s : seen)
            if (s.directory == directory && s.name == name) return true;
        return false;
    };
    EXPECT_TRUE(has("T:\\d5\\d3\\", "new"));
    EXPECT_FALSE(has("T:\\d4\\d0\\", "a"));
}

// In a child, which may lower its own limit: once the readers hold what they may, the limit
// is lowered below the descriptors open, by more than the walk holds. The walk, out of descriptors
// with none of its own to close, has the readers give up theirs, and the readers, out of them too,
// leave the directories to the walk, whose report is whole.
TEST_F(ReadAheadTest, ReadersThatRunOutOfDescriptorsLeaveTheWalkWhole) {
    make_tree(tree, "", 12, 3);
    const std::vector<Seen> alone = without_readers();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const test::ScopedEnv count("FERRULE_READERS", "4");
        // Few readings ahead, so that the walk reads most directories itself.
        const test::ScopedEnv bounds("FERRULE_READ_AHEAD_BOUNDS", "4,100,24");
        const ReadAhead ahead(tree.root());
        if (ahead.readers() != 4) ::_exit(2);
        bool limited = false;
        try {
            const std::vector<Seen> seen = walk_all([&](const std::string&) {
                if (limited) return;
                limited = true;
                ::usleep(200'000);  // for the readers to fill what they may hold
                // Below what is open: more than the walk holds in a tree three levels deep
                // must be closed before it can open one more.
                constexpr rlim_t kBelow = 12;
                const rlim_t open = measure_descriptors().open;
                if (open < 3 + kBelow + 8) ::_exit(5);
                const rlimit files{open - kBelow, open - kBelow};
                if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(3);
            });
            ::_exit(seen == alone ? 0 : 1);
        } catch (const ProgramEnd& end) {
            std::fprintf(stderr, "%s: %s\n", end.report.c_str(), end.cause.c_str());
            ::_exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the walk differed, 2: no readers, 3: no limit, 4: the walk stopped, "
           "5: the readers held too little";
}

}  // namespace
}  // namespace ferrule::dos
