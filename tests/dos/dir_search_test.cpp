/*
 * Runs find_first and find_next against a real directory tree and compares what they give with the
 * host's own listing, so expectations follow the order on disk instead of a fixed one. The
 * searches share one current record: find_first starts it, find_next goes on from it, and a nested
 * search replaces it unless the caller saves it and puts it back. Tests that must not profit from
 * an earlier search therefore clear the record first. The rest covers masks, patterns, failures,
 * reuse of a directory's reading, drive labels and mount points.
 */
#include "platform/dos/dir_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/dos/search_fixture.h"
#include "tests/dos/search_results.h"

namespace ferrule::dos {
namespace {

using test::ExpectedEntry;
using test::host_listing;

// Drops attributes and sizes, for tests where the names and their order are what matters.
std::vector<std::string> names_of(const std::string& search_path, int mask) {
    std::vector<std::string> names;
    for (const Found& f : search_all(search_path, mask)) names.push_back(f.name);
    return names;
}

class DirSearchTest : public ::testing::Test, protected test::SearchFixture {
  protected:
    // A name without an expectation stands for itself, so names from inside subdirectories can be
    // passed too.
    static std::string shown(const std::string& host) {
        const auto it = expected_entries().find(host);
        return it == expected_entries().end() ? host : it->second.shown;
    }

    // The entries of the fixture's root, in the host's order, that `keep` accepts.
    std::vector<Found> expected(const std::function<bool(const ExpectedEntry&)>& keep) {
        std::vector<Found> entries;
        for (const std::string& host : host_listing(tree.root())) {
            const auto it = expected_entries().find(host);
            if (it == expected_entries().end()) {
                // An unexpected entry fails the test but does not stop it, so the remaining
                // entries are still compared.
                ADD_FAILURE() << "the fixture has no expectation for " << host;
                continue;
            }
            if (keep(it->second))
                entries.push_back({it->second.shown, it->second.attribute, it->second.size});
        }
        return entries;
    }
};

// `keep` states the selection in terms of the entries' attributes, apart from the mask bits, so
// the expectation does not repeat the mask logic under test.
struct MaskCase {
    int mask;
    const char* gives;
    std::function<bool(const ExpectedEntry&)> keep;
};

TEST_F(DirSearchTest, MasksSelectEntriesInTheHostsOrder) {
    const auto every = [](const ExpectedEntry&) { return true; };
    const auto not_directory = [](const ExpectedEntry& e) { return (e.attribute & 16) == 0; };
    // The third mask adds up to 241; of its bits only 16 is among those that count, so it must
    // give what plain 16 gives. Bit 8 is left out here because it asks for the drive's label,
    // which has its own test.
    const MaskCase cases[] = {
        {16, "files and subdirectories, dot names too", every},
        {16 | 4, "the same: nothing is a system entry", every},
        {16 | 1 | 32 | 64 | 128, "the same: only 2, 4, 8 and 16 count", every},
        {0, "files only", not_directory},
        {2, "the same: nothing is hidden", not_directory},
        {2 | 16, "everything", every},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_all("T:\\*.*", c.mask), expected(c.keep))
            << "mask " << c.mask << " gives " << c.gives;
}

struct PatternSearchCase {
    std::string search_path;
    int mask;
    std::set<std::string> hosts;  // the entries it gives, in the host's order
};

TEST_F(DirSearchTest, PatternsPickNamesAndASearchPathEndingInABackslashMeansAll) {
    // "CAF?" matches a name whose last letter takes two bytes on the host, so "?" stands for one
    // shown character, not one byte. The two "b*" cases differ in the mask alone: without 16 the
    // subdirectories drop out and "big" remains.
    const PatternSearchCase cases[] = {
        {"T:\\*.TXT", 0, {"plain.txt", "readonly.txt"}},
        {"t:\\P?AIN.*", 0, {"plain.txt"}},
        {"T:\\CAF?", 0, {"caf\xC3\xA9"}},
        {"T:\\a?", 16, {"a\xE2\x82\xAC", "a\xE2\x9C\x93"}},
        {"T:\\b*", 16, {"bad\xFF", "bad\xFE", "back\\slash", "big"}},
        {"T:\\b*", 0, {"big"}},
        {"T:\\sub\\", 16, {"inner.txt"}},
        {"T:\\sub\\*.*", 16, {"inner.txt"}},
    };
    for (const auto& c : cases) {
        const std::string directory = c.search_path.starts_with("T:\\sub") ? "sub" : "";
        std::vector<std::string> want;
        // Walking the listing and not the set gives the expected names the host's order; the set
        // is sorted by bytes.
        for (const std::string& host : host_listing(tree.path(directory)))
            if (c.hosts.count(host)) want.push_back(shown(host));
        EXPECT_EQ(names_of(c.search_path, c.mask), want) << "search " << c.search_path;
    }
}

TEST_F(DirSearchTest, FailuresGiveNothingAndFindNextStaysEmpty) {
    // "*.none" is a search of a readable directory that matches nothing, and "st?r" fails because
    // a wildcard in a directory component does not match "st*r". Both must look the same to the
    // caller as a missing path or drive.
    const std::string cases[] = {
        "T:\\nothing\\*.*",
        "T:\\plain.txt\\*.*",
        "T:\\link_to_sub\\*.*",
        "T:\\loop\\*.*",
        "T:\\fifo\\*.*",
        "T:\\*.none",
        "1:\\*.*",
        "Q:\\*.*",
        "T:\\st?r\\*.*",
        "",
    };
    for (const auto& search_path : cases) {
        EXPECT_EQ(find_first(search_path, 16), "") << "search \"" << search_path << "\"";
        // After a failed find_first the search counts as ended, so going on gives an empty name
        // and not the error raised when there was no search at all.
        EXPECT_EQ(find_next(), "") << "after search \"" << search_path << "\"";
    }
}

// As root every directory can be read, so the search runs in a child without privileges.
TEST_F(DirSearchTest, ADirectoryThatCannotBeReadGivesNothing) {
    // The child may run as another user, who must be able to pass through and list the tree's
    // root.
    tree.set_mode("", 0755);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group is changed first, because once the user id is given up the process may no
        // longer change its group. Status 3 keeps this failure apart from a failed search, which
        // exits with 1.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
        // The fork copied the parent's record; clearing it makes the child read directories with
        // its own rights.
        current_search_record() = SearchRecord{};
        // The name comes from the parent directory, so it must be found even though the directory
        // it names cannot be opened.
        const bool parent_lists_it = find_first("T:\\noread", 16) == "noread";
        const bool inside_empty = find_first("T:\\noread\\*.*", 16).empty();
        ::_exit(parent_lists_it && inside_empty ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unreadable directory gave names";
}

// The walk's way: for each subdirectory, search parent\name\*.* with the record saved and
// put back around it.
TEST_F(DirSearchTest, EveryNameLeadsBackToItsOwnDirectory) {
    std::vector<std::vector<std::string>> visited;
    for (std::string name = find_first("T:\\*.*", 16); !name.empty(); name = find_next()) {
        // Compared with exactly 16, not tested as a bit: a mount point carries 16 | 32 = 48 and is
        // passed over like a file.
        if (current_search_record().attribute != 16) continue;
        // The inner search runs to its end in the same current record. Without the copy, the outer
        // find_next would continue that finished search and the loop would stop after the first
        // subdirectory.
        const SearchRecord saved = current_search_record();
        visited.push_back(names_of("T:\\" + name + "\\*.*", 16));
        current_search_record() = saved;
    }
    std::vector<std::vector<std::string>> want;
    for (const std::string& host : host_listing(tree.root())) {
        const auto& e = expected_entries().at(host);
        // Root can list "noread" whatever its mode, so an empty result is expected there only for
        // other users.
        if (e.attribute == 16)
            want.push_back(host == "noread" && ::geteuid() != 0 ? std::vector<std::string>{}
                                                                : host_listing(tree.path(host)));
    }
    EXPECT_EQ(visited, want);
}

struct LiteralCase {
    std::string search_path;
    std::string gives;
};

// With no search holding the parent's listing, the path is resolved component by component:
// "*" and "?" in a directory's name are letters there, never wildcards.
TEST_F(DirSearchTest, WildcardsInDirectoryComponentsAreLiteral) {
    std::string first_a;  // the look-alike the host lists first
    for (const std::string& host : host_listing(tree.root()))
        if (first_a.empty() && expected_entries().at(host).shown == "a?")
            first_a = marked_directories().at(host);
    // Two directories of the fixture are both shown as "a?", so the path can lead to just one of
    // them; the marker file inside tells which one was opened.
    const LiteralCase cases[] = {
        {"T:\\st*r\\*.*", "star.txt"},
        {"T:\\with blank\\*.*", "blank.txt"},
        {"T:\\WITH BLANK\\", "blank.txt"},
        {"T:\\a?\\*.*", first_a},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that no case can lean on what the one before it left in the
        // record.
        current_search_record() = SearchRecord{};
        EXPECT_EQ(names_of(c.search_path, 16), std::vector<std::string>{c.gives})
            << "search " << c.search_path;
    }
}

TEST_F(DirSearchTest, ARestoredRecordContinuesItsOwnSearch) {
    const std::vector<Found> whole = search_all("T:\\*.*", 16);
    std::vector<Found> resumed;
    for (std::string name = find_first("T:\\*.*", 16); !name.empty(); name = find_next()) {
        resumed.push_back(found(name));
        if (name != "sub") continue;
        const SearchRecord saved = current_search_record();
        EXPECT_EQ(names_of("T:\\sub\\*.*", 16), std::vector<std::string>{"inner.txt"});
        // This search is in the same directory as the outer one but with another pattern, so the
        // restored record must bring back pattern and position, not just the directory.
        EXPECT_EQ(find_first("T:\\plain.txt", 0), "plain.txt");
        current_search_record() = saved;
        EXPECT_EQ(found(name), (Found{"sub", 16, 0})) << "the entry given last is back";
    }
    EXPECT_EQ(resumed, whole);
}

TEST_F(DirSearchTest, FindNextBeforeAnyFindFirstIsError5) {
    current_search_record() = SearchRecord{};
    try {
        // Has to throw: returning even an empty name, the right answer after a failed search,
        // fails the test here.
        find_next();
        ADD_FAILURE() << "find_next went on without a search";
    } catch (const ProgramEnd& end) {
        EXPECT_TRUE(end.report.starts_with("Error 5 at pgm-ctr: ")) << end.report;
    }
}

TEST_F(DirSearchTest, TheSecondSearchOfADirectoryReusesItsReading) {
    const std::vector<Found> first = search_all("T:\\*.*", 16);
    // A weak pointer watches the reading without keeping it alive; a shared one would make the
    // last check of this test fail by itself.
    const std::weak_ptr<const DirectoryListing> reading = current_search_record().listing;
    ASSERT_FALSE(reading.expired());
    EXPECT_EQ(search_all("T:\\*.*", 16), first);
    EXPECT_EQ(current_search_record().listing, reading.lock()) << "the directory was read again";

    // A change the host can see (its clock may be coarser than two quick changes) is read.
    tree.add_file("added.txt");
    timespec later[2]{};
    // The access time is left alone, and the modification time gets a fixed value far from the
    // present, so the change shows however coarse the clock.
    later[0].tv_nsec = UTIME_OMIT;
    later[1].tv_sec = 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.root().c_str(), later, 0), 0);
    // The added file has no entry in the fixture's expectations, so the number of entries is
    // compared and not the entries themselves.
    EXPECT_EQ(search_all("T:\\*.*", 16).size(), first.size() + 1) << "a changed directory";

    // Moves the current record to another directory, so that it no longer holds a listing of the
    // root.
    search_all("T:\\sub\\*.*", 16);
    EXPECT_TRUE(reading.expired()) << "a reading no record holds is kept";
}

struct LabelCase {
    std::optional<std::string> variable;
    std::string search_path;
    std::string gives;
};

TEST_F(DirSearchTest, TheLabelSearchGivesTheDrivesLabelInShortForm) {
    // The short form puts up to eight characters before the dot and three after: HARDDISK123
    // splits into 8 and 3, while the sixteen letters lose L to P.
    const LabelCase cases[] = {
        {"HARDDISK123", "T:\\", "HARDDISK.123"},
        {"DATA", "T:\\", "DATA"},
        {"DATA", "t:\\*.*", "DATA"},
        {"ABCDEFGHIJKLMNOP", "T:\\", "ABCDEFGH.IJK"},  // at most 11 characters
        {"\xC3\x9C"
         "ber",
         "T:\\",
         "\x9A"
         "ber"},                    // code page 437
        {"", "T:\\", ""},           // set but empty: no label
        {"DATA", "T:\\sub\\", ""},  // labels live in the root only
        {"DATA", "1:\\", ""},
        {"DATA", "Q:\\", ""},
    };
    for (const auto& c : cases) {
        test::ScopedEnv variable("FERRULE_LABEL_T", c.variable);
        EXPECT_EQ(find_first(c.search_path, 8), c.gives)
            << "label " << c.variable.value_or("(unset)") << ", search " << c.search_path;
        // An empty result names no entry, so there is no attribute to check.
        if (!c.gives.empty()) {
            EXPECT_EQ(current_search_record().attribute, 8);
        }
        EXPECT_EQ(find_next(), "") << "a drive has one label";
    }
}

// Mount points are counted in their parent but carry a bit beside 16, so they are not walked.
TEST(DirSearch, MountPointsCarryTheArchiveBit) {
    test::ScopedEnv drive("FERRULE_DRIVE_Z", "/");
    struct stat root {};
    ASSERT_EQ(::stat("/", &root), 0);
    std::set<std::string> mounted;
    for (const std::string& host : host_listing("/")) {
        struct stat st {};
        // A device number other than the root's marks a mounted file system. lstat does not follow
        // links, so a symbolic link to a directory elsewhere is not taken for a mount point.
        if (::lstat(("/" + host).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_dev != root.st_dev)
            mounted.insert(host);
    }
    if (mounted.empty()) GTEST_SKIP() << "no file system is mounted below /";
    for (const Found& f : search_all("Z:\\*.*", 16)) {
        if (mounted.count(f.name)) {
            EXPECT_EQ(f.attribute, 16 | 32) << "mount point " << f.name;
        }
    }
}

}  // namespace
}  // namespace ferrule::dos

namespace ferrule::dos {
namespace {

// A drive's directory removed and made again is read anew, itself and below it, not the one
// kept open from before.
TEST(DirSearch, ADrivesDirectoryMadeAgainIsReadAnew) {
    test::TempTree tree;
    tree.add_directory("top");
    tree.add_directory("top/sub");
    tree.add_file("top/sub/before.txt");
    const test::ScopedEnv drive{"FERRULE_DRIVE_T", tree.path("top")};
    current_search_record() = SearchRecord{};
    // Makes the search code resolve and read both levels once, so that anything it keeps open or
    // remembers is in place before the tree is replaced.
    ASSERT_EQ(names_of("T:\\SUB\\*.*", 16), std::vector<std::string>{"before.txt"});
    // The new directories have the old paths but are different ones; a descriptor still open on
    // the old "top" would lead to a removed, empty directory.
    std::filesystem::remove_all(tree.path("top"));
    tree.add_directory("top");
    tree.add_directory("top/sub");
    tree.add_file("top/sub/after.txt");
    tree.add_file("top/new.txt");
    // The record is deliberately not cleared here, since it is the state left by the earlier
    // search that must not be used. The subdirectory is searched before the root, so it cannot
    // benefit from a fresh reading of its parent.
    EXPECT_EQ(names_of("T:\\SUB\\*.*", 16), std::vector<std::string>{"after.txt"});
    EXPECT_EQ(names_of("T:\\*.TXT", 16), std::vector<std::string>{"new.txt"});
}

}  // namespace
}  // namespace ferrule::dos
