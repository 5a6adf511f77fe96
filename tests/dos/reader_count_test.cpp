// The number of readers a walk gets, and the descriptors they may keep: a rule of the CPUs,
// the file system and the free descriptors, with no clock in it.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/descriptor_budget.h"
#include "platform/dos/reader_count.h"

namespace ferrule::dos {
namespace {

// Checks the two halves of the descriptor arithmetic separately. A table of cases goes through
// share_readers, which takes CPUs, file system and free descriptors as plain arguments, so the
// results don't depend on the machine. The budget is then measured on a real process, in a forked
// child whose exit status carries the verdict back to the parent.
struct ShareCase {
    const char* name;
    std::optional<int> requested;
    int cpus;
    bool network;
    std::size_t free_descriptors;
    int readers;
};

TEST(ReaderCount, FollowsTheRule) {
    // An unset request leaves the choice to the rule, where one CPU gives 0 readers even across a
    // network. A set number overrides the CPU count, so 3 stands on one CPU, but 100 is still cut
    // to 64.
    const ShareCase cases[] = {
        {"one CPU", std::nullopt, 1, false, 1000, 0},
        {"one CPU, network", std::nullopt, 1, true, 1000, 0},
        {"two CPUs", std::nullopt, 2, false, 1000, 2},
        {"fifteen CPUs", std::nullopt, 15, false, 1000, 8},
        {"network", std::nullopt, 2, true, 1000, 64},
        {"set to 0", 0, 8, false, 1000, 0},
        {"set to 3 on one CPU", 3, 1, false, 1000, 3},
        {"set above the most", 100, 8, false, 1000, 64},
        {"few descriptors", std::nullopt, 8, false, 21, 5},
        {"no descriptors", std::nullopt, 8, true, 3, 0},
    };
    for (const ShareCase& c : cases) {
        const ReaderShare share = share_readers(c.requested, c.cpus, c.network, c.free_descriptors);
        EXPECT_EQ(share.readers, c.readers) << c.name;
        EXPECT_LE(share.descriptors(), c.free_descriptors) << c.name;
        // Without readers nothing may stay reserved, or the walk would lose descriptors for no
        // gain.
        if (share.readers == 0) {
            EXPECT_EQ(share.descriptors(), 0u) << c.name;
        }
    }
    // With 1000 descriptors free the fixed bounds decide the share, not the shortage.
    const ReaderShare plenty = share_readers(std::nullopt, 8, false, 1000);
    EXPECT_EQ(plenty.held_directories, kMostHeldByReaders);
    EXPECT_EQ(plenty.readings_kept_open, kMostReadingsKeptOpen);
    EXPECT_EQ(plenty.readings_ready, 0u) << "a local disk's readers hold their own bound ready";
    const ReaderShare far = share_readers(std::nullopt, 8, true, 1000);
    EXPECT_EQ(far.readings_kept_open, kMostReadingsKeptOpenAcrossANetwork);
    EXPECT_EQ(far.readings_ready, far.readings_kept_open)
        << "across a network, every reading held ready keeps its own open";
}

// In a child, which may change its own limit and descriptors: inherited descriptors count
// against what the readers may have, and growing the table opens nothing.
TEST(DescriptorBudget, CountsWhatIsOpenAndKeepsTheWalksOwn) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit files{256, 256};
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(10);
        const DescriptorBudget before = measure_descriptors();
        std::vector<int> inherited;
        // If an open failed, the count would rise by less than 200 and end in status 12.
        for (int i = 0; i < 200; ++i) inherited.push_back(::open("/dev/null", O_RDONLY));
        const DescriptorBudget after = measure_descriptors();
        if (before.limit != 256) ::_exit(11);
        if (after.open != before.open + 200) ::_exit(12);
        if (after.for_readers() != 256 - after.open - kWalkDescriptors) ::_exit(13);
        grow_descriptor_table(256);
        if (measure_descriptors().open != after.open) ::_exit(14);
        for (int i = 0; i < 30; ++i) inherited.push_back(::open("/dev/null", O_RDONLY));
        // With 4 open at first, 234 are open now and 22 remain, all within the walk's own part, so
        // the result must stop at 0 and not go below.
        if (measure_descriptors().for_readers() != 0) ::_exit(15);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, not after a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the budget's check that failed (see the child)";
}

}  // namespace
}  // namespace ferrule::dos
