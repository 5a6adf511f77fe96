// A directory of more entries than a reading keeps whole: every search of it still gives
// every entry in the host's order, with its attribute and size, the first search and every
// later one, and a record put back goes on where it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/dir_search.h"
#include "platform/dos/directory_listing.h"
#include "tests/dos/search_fixture.h"
#include "tests/dos/search_results.h"

namespace ferrule::dos {
namespace {

using test::host_listing;

// The search fixture's entries among as many more as a reading keeps whole again: files of
// a few bytes, some read-only, and subdirectories among them, so that the host's order puts
// some of every kind in the part kept and some in the part read as the search goes.
class BigDirectoryTest : public ::testing::Test, protected test::SearchFixture {
  protected:
    BigDirectoryTest() {
        current_search_record() = SearchRecord{};  // none of an earlier test's tree
        for (std::size_t i = 0; i < kKeptWhole + 1500; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "fill%05zu", i);
            if (i % 300 == 0) {
                tree.add_directory(name);
                added[name] = {name, 16, 0};
            } else {
                const bool read_only = i % 211 == 0;
                tree.add_file(name, std::string(i % 7, 'x'), read_only ? 0444 : 0644);
                added[name] = {name, read_only ? 1 : 0, static_cast<std::int64_t>(i % 7)};
            }
        }
    }

    // Every entry of the root in the host's order, as a search under `mask` gives it.
    std::vector<Found> expected(int mask) const {
        std::vector<Found> all;
        for (const std::string& host : host_listing(tree.root())) {
            const auto fixture = expected_entries().find(host);
            const test::ExpectedEntry e =
                fixture != expected_entries().end() ? fixture->second : added.at(host);
            if ((e.attribute & 16) == 0 || (mask & 16))
                all.push_back({e.shown, e.attribute, e.size});
        }
        return all;
    }

    std::map<std::string, test::ExpectedEntry> added;
};

TEST_F(BigDirectoryTest, EverySearchGivesEveryEntryInTheHostsOrder) {
    const std::vector<Found> every = expected(16);
    ASSERT_GT(every.size(), kKeptWhole);
    EXPECT_EQ(search_all("T:\\*.*", 16), every) << "the first search, as the directory is read";
    const std::shared_ptr<const DirectoryListing> reading = current_search_record().listing;
    ASSERT_TRUE(reading);
    std::size_t subdirectories = 0;
    for (const Found& f : every) subdirectories += f.attribute == 16;
    EXPECT_LE(reading->entries.size(), kKeptWhole + subdirectories)
        << "the reading kept more than its first entries and its subdirectories";
    EXPECT_EQ(search_all("T:\\*.*", 16), every) << "the second search, read again";
    EXPECT_EQ(current_search_record().listing, reading) << "its reading was not kept";
    EXPECT_EQ(search_all("T:\\*.*", 0), expected(0)) << "files only";

    std::vector<Found> texts;
    for (const Found& f : every)
        if (f.name == "plain.txt" || f.name == "readonly.txt") texts.push_back(f);
    EXPECT_EQ(search_all("T:\\*.TXT", 0), texts) << "a pattern";
}

TEST_F(BigDirectoryTest, ARestoredRecordGoesOnWhereItWas) {
    search_all("T:\\*.*", 16);  // the first search, which reads it
    const std::vector<Found> every = expected(16);
    std::vector<Found> resumed;
    for (std::string name = find_first("T:\\*.*", 16); !name.empty(); name = find_next()) {
        resumed.push_back(found(name));
        if (current_search_record().attribute != 16) continue;
        const SearchRecord saved = current_search_record();
        search_all("T:\\" + name + "\\*.*", 16);
        current_search_record() = saved;
    }
    EXPECT_EQ(resumed, every);
}

TEST_F(BigDirectoryTest, AChangeBetweenTwoSearchesIsSeen) {
    const std::vector<Found> before = search_all("T:\\*.*", 16);
    tree.add_file("added.txt", "abc");
    tree.add_directory("added_dir");
    ::unlink(tree.path("fill00001").c_str());
    // The host's clock may be coarser than two quick changes.
    timespec later[2]{};
    later[0].tv_nsec = UTIME_OMIT;
    later[1].tv_sec = 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.root().c_str(), later, 0), 0);
    added["added.txt"] = {"added.txt", 0, 3};
    added["added_dir"] = {"added_dir", 16, 0};
    const std::vector<Found> after = search_all("T:\\*.*", 16);
    EXPECT_EQ(after, expected(16));
    EXPECT_EQ(after.size(), before.size() + 1);
}

}  // namespace
}  // namespace ferrule::dos
