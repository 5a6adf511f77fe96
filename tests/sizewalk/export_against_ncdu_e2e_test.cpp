// sizewalk's export of a tree against ncdu's own export of the same tree, both made as the
// unprivileged user: what ncdu -f and gdu -f make of the two must be the same. The tree holds
// what the two programs could tell apart: the root of another file system (a tmpfs mounted
// in a mount namespace of the test's own), hard links, a symbolic link, a directory left out
// by --exclude, one that cannot be opened and two that can be listed but not searched, one of
// them with a subdirectory.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/ncdu_json.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/support/plain_run.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;
using ferrule::test::run_plainly;

constexpr int kSkipStatus = 77;

// The output of `command`, a shell command line given `arguments` as $0, $1...; "" when it
// fails.
std::string shell_output(const std::string& command, const std::vector<std::string>& arguments,
                         const std::string& output) {
    std::vector<std::string> all = {"-c", command};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto run = run_plainly("/bin/sh", all, output);
    return run.status == ExitStatus{0, 0} ? read_all(output) : std::string();
}

// Every entry of an export, one line each, sorted: its path below the root and its fields
// but the name. ncdu does not examine a name it leaves out, and gives it a device of 0.
void list_entries(const ExportedEntry& entry, const std::string& path,
                  std::vector<std::string>& lines) {
    std::string line = path + (entry.directory ? "/ [" : " {");
    for (const auto& [key, value] : entry.fields)
        if (key != "name" && !(key == "dev" && entry.field("excluded") == "pattern"))
            line += " " + key + "=" + value;
    lines.push_back(line);
    for (const ExportedEntry& below : entry.entries)
        list_entries(below, path + "/" + below.field("name"), lines);
}

std::vector<std::string> entries_of(const Export& exported) {
    std::vector<std::string> lines;
    list_entries(exported.root, "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The totals ncdu shows for the root: the apparent size and the disk usage of every entry,
// a file with hard links once, and the entries below the root.
struct Totals {
    std::int64_t apparent = 0;
    std::int64_t disk = 0;
    std::int64_t items = 0;
    friend bool operator==(const Totals&, const Totals&) = default;
};

void add_up(const ExportedEntry& entry, std::set<std::string>& linked, Totals& totals) {
    if (entry.field("hlnkc") != "true" || linked.insert(entry.field("ino")).second) {
        totals.apparent += entry.number("asize");
        totals.disk += entry.number("dsize");
    }
    for (const ExportedEntry& below : entry.entries) {
        ++totals.items;
        add_up(below, linked, totals);
    }
}

Totals totals_of(const Export& exported) {
    Totals totals;
    std::set<std::string> linked;
    add_up(exported.root, linked, totals);
    return totals;
}

std::string describe(const Totals& totals) {
    std::ostringstream text;
    text << "apparent " << totals.apparent << ", disk " << totals.disk << ", items "
         << totals.items;
    return text.str();
}

// The lines of `text`, sorted: gdu orders entries of the same size as it likes.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class ExportAgainstNcdu : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path root = drive.root();
        make_file(root, "f1", 100);
        // Both links in one directory: gdu counts a file of many links where it meets it
        // first, and the two exports meet the entries of a directory in the same order, but
        // not the directories among the files.
        make_file(root, "sub/hard1", 17);
        make_file(root, "sub/file", 5);
        fs::create_hard_link(root / "sub/hard1", root / "sub/hard2");
        fs::create_symlink("f1", root / "link");
        make_file(root, "ex/inner/c", 7);
        make_file(root, "closed/x", 3);
        make_file(root, "names/a", 11);
        make_file(root, "names/deep/b", 13);
        make_directory(root, "blank");
        make_directory(root, "mnt");
        constexpr fs::perms kListedOnly =
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        fs::permissions(root / "closed", fs::perms::none);
        fs::permissions(root / "names", kListedOnly);
        fs::permissions(root / "blank", kListedOnly);
        for (const std::string& reachable : {drive.root(), output.root()})
            fs::permissions(reachable, fs::perms::all);
    }

    // Makes both exports, in a child with a mount namespace of its own where a tmpfs, with a
    // file in it, is mounted on "mnt": "" when made, otherwise why they could not be.
    std::string export_both() {
        if (std::system("command -v ncdu >/dev/null 2>&1") != 0) return "ncdu is not installed";
        // The format as 1.18 writes it: ncdu 2 writes a variant of its own.
        const std::string version = shell_output("exec ncdu -v", {}, output.path("version"));
        if (!version.starts_with("ncdu 1.")) return "the export is compared with ncdu 1's";
        const std::string& sizewalk = sizewalk_for_any_user();
        const pid_t child = ::fork();
        if (child < 0) return "no process for the mount namespace";
        if (child == 0) ::_exit(export_in_namespace(sizewalk));
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "child lost";
        if (WEXITSTATUS(status) == kSkipStatus)
            return "no mount namespace, tmpfs or unprivileged user here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1 ncdu failed, 2 sizewalk failed";
        return "";
    }

    // Runs in the child: its exit status.
    int export_in_namespace(const std::string& sizewalk) const {
        const std::string mount_point = drive.path("mnt");
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1m") != 0)
            return kSkipStatus;
        make_file(mount_point, "elsewhere", 19);
        const std::string confined = CONFINED_START_PATH;
        const auto ncdu =
            run_plainly(confined,
                        {"--unprivileged", "--", "/bin/sh", "-c",
                         "exec ncdu --ignore-config -0 -x --exclude ex -o \"$0\" \"$1\"",
                         ncdu_export(), drive.root()},
                        output.path("ncdu.out"));
        if (ncdu.status.code == kSkipStatus) return kSkipStatus;
        if (ncdu.status != ExitStatus{0, 0}) {
            std::fprintf(stderr, "ncdu: %s\n", ncdu.error_output.c_str());
            return 1;
        }
        const auto walk = run_plainly(confined,
                                      {"--unprivileged", "--", sizewalk, "--exclude", "ex", "-o",
                                       sizewalk_export(), drive.root()},
                                      output.path("sizewalk.out"));
        if (walk.status != ExitStatus{1, 0}) {
            std::fprintf(stderr, "sizewalk: %s\n", walk.error_output.c_str());
            return 2;
        }
        return 0;
    }

    // An export as ncdu -f reads it and writes it again.
    Export read_back(const std::string& file) {
        const std::string text =
            shell_output("exec ncdu --ignore-config -f \"$0\" -o -", {file}, file + ".again");
        Export exported;
        EXPECT_NO_THROW(exported = read_export(text)) << file << "\n" << text;
        return exported;
    }

    std::string ncdu_export() const { return output.path("ncdu.json"); }
    std::string sizewalk_export() const { return output.path("sizewalk.json"); }

    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
};

// Read back by ncdu, sizewalk's export is entry for entry what ncdu wrote of the tree itself:
// the same sizes, directories' own included, the same hard links and the same marks. The
// totals of the two, as ncdu reads them, are the same too. ncdu 1.18 reads the mark it writes
// itself on another file system's root back as an excluded pattern, so its own export is
// compared as written.
TEST_F(ExportAgainstNcdu, NcduReadsBothAlike) {
    if (const std::string why = export_both(); !why.empty()) GTEST_SKIP() << why;
    const std::string own_text = read_all(ncdu_export());
    Export own;
    ASSERT_NO_THROW(own = read_export(own_text)) << own_text;
    const Export walked = read_back(sizewalk_export());
    EXPECT_EQ(entries_of(walked), entries_of(own)) << "sizewalk's:\n"
                                                   << read_all(sizewalk_export()) << "\nncdu's:\n"
                                                   << own_text;
    const Totals own_totals = totals_of(read_back(ncdu_export()));
    const Totals walked_totals = totals_of(walked);
    EXPECT_EQ(walked_totals, own_totals)
        << "sizewalk's " << describe(walked_totals) << "; ncdu's " << describe(own_totals);
    EXPECT_GT(own_totals.items, 10) << describe(own_totals);
}

// gdu shows the same listing and the same totals, in apparent size and in disk usage, for
// both exports.
TEST_F(ExportAgainstNcdu, GduReadsBothAlike) {
    if (std::system("command -v gdu >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdu is not installed";
    if (const std::string why = export_both(); !why.empty()) GTEST_SKIP() << why;
    for (const char* options : {"", "-a", "-s", "-s -a"}) {
        const std::string command =
            std::string("exec gdu -f \"$0\" -n -p -c --no-prefix ") + options;
        const std::string own = shell_output(command, {ncdu_export()}, output.path("gdu.own"));
        const std::string walked =
            shell_output(command, {sizewalk_export()}, output.path("gdu.walked"));
        EXPECT_NE(own, "") << options;
        EXPECT_EQ(sorted_lines(walked), sorted_lines(own)) << "gdu " << options << "\n"
                                                           << walked << "\nncdu's:\n"
                                                           << own;
    }
}

}  // namespace
}  // namespace ferrule::sizewalk::test
