#pragma once
// The tree the directory search tests run on, mapped to drive T, with what the search must
// report for each of its entries.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace ferrule::test {

struct ExpectedEntry {
    std::string shown;
    int attribute;
    std::int64_t size;
};

inline constexpr std::int64_t kFiveGiB = std::int64_t{5} << 30;

class SearchFixture {
  public:
    SearchFixture() {
        tree.add_file("plain.txt", "hello world");
        tree.add_file("empty");
        tree.add_file("readonly.txt", "12345", 0444);
        tree.add_file(".hidden", "abc");
        tree.add_directory(".hiddendir");
        tree.add_directory("sub");
        tree.add_file("sub/inner.txt", "x");
        tree.add_directory("noread");
        tree.add_file("noread/secret", "s");
        tree.set_mode("noread", 0);
        tree.add_symlink("link_to_sub", "sub");
        tree.add_symlink("loop", "..");
        tree.add_fifo("fifo");
        tree.add_sparse_file("big", kFiveGiB);
        tree.add_file("caf\xC3\xA9", "e");
        // Directories whose names show alike or hold what a path must not split or expand.
        for (const auto& [host, marker] : marked_directories()) {
            tree.add_directory(host);
            tree.add_file(host + "/" + marker);
        }
    }

    // Host name and the one file inside, which tells the directories apart.
    static const std::map<std::string, std::string>& marked_directories() {
        static const std::map<std::string, std::string> directories = {
            {"bad\xFF", "ff.txt"},          {"bad\xFE", "fe.txt"},
            {"back\\slash", "slash.txt"},   {"st*r", "star.txt"},
            {"with blank", "blank.txt"},    {"a\xE2\x82\xAC", "euro.txt"},
            {"a\xE2\x9C\x93", "check.txt"},
        };
        return directories;
    }

    static const std::map<std::string, ExpectedEntry>& expected_entries() {
        static const std::map<std::string, ExpectedEntry> entries = [] {
            std::map<std::string, ExpectedEntry> e = {
                {"plain.txt", {"plain.txt", 0, 11}},
                {"empty", {"empty", 0, 0}},
                {"readonly.txt", {"readonly.txt", 1, 5}},
                {".hidden", {".hidden", 0, 3}},  // a dot name is an ordinary entry
                {".hiddendir", {".hiddendir", 16, 0}},
                {"sub", {"sub", 16, 0}},
                {"noread", {"noread", 16, 0}},
                {"link_to_sub", {"link_to_sub", 0, 3}},  // the link itself: "sub"
                {"loop", {"loop", 0, 2}},
                {"fifo", {"fifo", 0, 0}},
                {"big", {"big", 0, kFiveGiB}},
                {"caf\xC3\xA9", {"caf\x82", 0, 1}},
                {"bad\xFF", {"bad?", 16, 0}},
                {"bad\xFE", {"bad?", 16, 0}},
                {"back\\slash", {"back\\slash", 16, 0}},
                {"st*r", {"st*r", 16, 0}},
                {"with blank", {"with blank", 16, 0}},
                {"a\xE2\x82\xAC", {"a?", 16, 0}},
                {"a\xE2\x9C\x93", {"a?", 16, 0}},
            };
            return e;
        }();
        return entries;
    }

    TempTree tree;
    ScopedEnv drive{"FERRULE_DRIVE_T", tree.root()};
    ScopedEnv label{"FERRULE_LABEL_T", std::nullopt};
};

}  // namespace ferrule::test
