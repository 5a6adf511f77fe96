/*
 * Checks that the disk services report on the entry the DOS search gave last. They read one shared
 * record, which every find_first and find_next may change and which a caller can copy and write
 * back to return to an earlier entry.
 */
#include "sizewalk/disk/disk_services.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/dos/search_fixture.h"

namespace ferrule::sizewalk::disk {
namespace {

class DiskServicesTest : public ::testing::Test, protected test::SearchFixture {};

// Moves the search on to the entry named `wanted`.
bool find_entry(const std::string& search_path, int mask, const std::string& wanted) {
    // Stops as soon as the name turns up, which leaves the record on that entry for the readers;
    // on false the search has run out.
    for (std::string name = dos::find_first(search_path, mask); !name.empty();
         name = dos::find_next())
        if (name == wanted) return true;
    return false;
}

struct EntryCase {
    std::string name;
    int mask;
    int attribute;
    std::int64_t size;
};

TEST_F(DiskServicesTest, ReadersReportTheEntryFoundLast) {
    const EntryCase cases[] = {
        {"sub", 16, 16, 0},        {"plain.txt", 16, 0, 11},       {"readonly.txt", 16, 1, 5},
        {".hiddendir", 16, 16, 0}, {"big", 16, 0, test::kFiveGiB},  // in full: no 32-bit field to
                                                                    // wrap
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(find_entry("T:\\*.*", c.mask, c.name)) << c.name;
        EXPECT_EQ(entry_attribute(), c.attribute) << c.name;
        EXPECT_EQ(entry_size(), c.size) << c.name;
    }
}

TEST_F(DiskServicesTest, AWrittenBackRecordReportsTheParentsEntryAgain) {
    ASSERT_TRUE(find_entry("T:\\*.*", 16, "sub"));
    // Taken by value, since the call gives a reference to the very object the next search
    // overwrites.
    const dos::SearchRecord saved = transfer_area_address();
    ASSERT_TRUE(find_entry("T:\\sub\\*.*", 16, "inner.txt"));
    EXPECT_EQ(entry_size(), 1);
    transfer_area_address() = saved;
    // These are the values of sub again; inner.txt, found in between, has size 1.
    EXPECT_EQ(entry_attribute(), 16);
    EXPECT_EQ(entry_size(), 0);
}

TEST_F(DiskServicesTest, TheAreaIsOneObjectForTheWholeRun) {
    dos::find_first("T:\\*.*", 16);
    // The address is kept across a second search, so a record made anew for each search would fail
    // the comparison.
    dos::SearchRecord* first = &transfer_area_address();
    dos::find_first("T:\\sub\\*.*", 16);
    EXPECT_EQ(&transfer_area_address(), first);
}

}  // namespace
}  // namespace ferrule::sizewalk::disk
