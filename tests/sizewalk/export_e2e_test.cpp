// The forms for scripts and for browsing elsewhere, as a user without privileges gets them
// from a tree with every kind of entry: the tab-separated lines and the ncdu export, each
// compared whole with an own listing of the tree, and the export read back by ncdu itself
// (on a terminal, as its user sees it) and by gdu.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/ncdu_json.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/sizewalk/tsv_fields.h"
#include "tests/support/plain_run.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

constexpr int kSkipStatus = 77;
const std::string kBadUtf8 =
    "bad\xff"
    "name";

// The host path of a listed directory ("W:" or "W:\A\B") below `root`.
std::string host_path(const std::string& root, const std::string& listed) {
    const std::size_t slash = listed.find('\\');
    if (slash == std::string::npos) return root;
    std::string below = listed.substr(slash + 1);
    std::replace(below.begin(), below.end(), '\\', '/');
    return root + "/" + below;
}

std::string figure(std::int64_t value) {
    return value == kNotGot ? "?" : std::to_string(value);
}

// The directories of an export in the order it holds them, as a report lists them: entries,
// the sizes of its entries summed, its path; "?" where the export marks a read error.
void list_export(const ExportedEntry& directory, const std::string& path,
                 std::vector<ListedDirectory>& out) {
    ListedDirectory line{0, 0, path};
    if (directory.field("read_error") == "true") {
        out.push_back({kNotGot, kNotGot, path});
        return;
    }
    line.entries = static_cast<std::int64_t>(directory.entries.size());
    for (const ExportedEntry& entry : directory.entries) {
        if (entry.directory) continue;  // its own size is ncdu's, not the report's
        if (entry.field("read_error") == "true") line.bytes = kNotGot;
        if (line.bytes != kNotGot) line.bytes += entry.number("asize");
    }
    out.push_back(line);
    for (const ExportedEntry& entry : directory.entries)
        if (entry.directory && entry.field("excluded").empty())
            list_export(entry, path + "\\" + entry.field("name"), out);
}

// The report's directories as the export holds them: one whose entries cannot be examined is
// one ncdu cannot enter, unreadable and with nothing below it.
std::vector<ListedDirectory> as_exported(const std::vector<ListedDirectory>& report) {
    std::vector<ListedDirectory> exported;
    std::string unentered;  // the last such directory, ending in "\"
    for (const ListedDirectory& d : report) {
        if (!unentered.empty() && d.path.starts_with(unentered)) continue;
        const bool listed_only = d.entries != kNotGot && d.bytes == kNotGot;
        exported.push_back(listed_only ? ListedDirectory{kNotGot, kNotGot, d.path} : d);
        if (listed_only) unentered = d.path + "\\";
    }
    return exported;
}

const ExportedEntry* find_entry(const ExportedEntry& directory, const std::string& name) {
    for (const ExportedEntry& entry : directory.entries)
        if (entry.field("name") == name) return &entry;
    return nullptr;
}

// Drive W as the unprivileged user sees it: dot names, a hard link, a symbolic link, a
// FIFO, a sparse file, names with a blank, beyond ASCII, not UTF-8 and with a control
// character, a directory that cannot be opened and one whose entries cannot be examined.
class ExportForms : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path root = drive.root();
        make_file(root, "f1", 100);
        make_file(root, ".hidden", 3);
        make_file(root, ".dotdir/inner", 7);
        make_file(root, "with space/file", 11);
        make_file(root, "café/x", 13);
        make_file(root, kBadUtf8, 2);
        make_file(root, "ctrl\x01name/y", 4);
        make_file(root, "hard1", 17);
        make_directory(root, "sub");
        fs::create_hard_link(root / "hard1", root / "sub/hard2");
        fs::create_symlink("f1", root / "link");
        ::mkfifo((root / "pipe").c_str(), 0644);
        make_file(root, "sparse", 10'000'000);
        make_file(root, "closed/x", 5);
        make_file(root, "names/a", 1);
        make_file(root, "names/b", 2);
        fs::permissions(root / "closed", fs::perms::none);
        fs::permissions(root / "names",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        for (const std::string& reachable : {drive.root(), output.root()})
            fs::permissions(reachable, fs::perms::all);
    }

    // sizewalk with `arguments` as the unprivileged user, standard output to stdout.txt;
    // false when that user cannot be had here.
    bool run(const std::vector<std::string>& arguments, PtyHarness*& shown) {
        HarnessOptions options = unprivileged_options(arguments,
                                                      {{"FERRULE_DRIVE_W", drive.root()},
                                                       {"FERRULE_LABEL_W", ""},
                                                       {"FERRULE_LPT1", output.path("lpt1")}},
                                                      drive.root(), standard_output());
        options.capture_stderr = true;
        harness = std::make_unique<PtyHarness>(options);
        shown = harness.get();
        EXPECT_TRUE(harness->wait_for_exit());
        return harness->exit_status()->code != kSkipStatus;
    }

    std::vector<ListedDirectory> listed() const {
        return listed_directories(drive.root(), "W:", {.not_walked = {}, .unprivileged = true});
    }

    // What standard error must say of the two directories that cannot be read.
    std::string unreadable_lines() const {
        std::string lines;
        for (const ListedDirectory& d : listed())
            if (d.bytes == kNotGot)
                lines += "sizewalk: cannot read directory '" + host_path(drive.root(), d.path) +
                         "': Permission denied\n";
        return lines + "sizewalk: 2 directories could not be read\n";
    }

    std::string standard_output() const { return output.path("stdout.txt"); }
    std::string export_file() const { return output.path("walk.json"); }

    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
    std::unique_ptr<PtyHarness> harness;
};

TEST_F(ExportForms, TabSeparatedLinesAreTheTreeAsItsListingGivesIt) {
    PtyHarness* h = nullptr;
    if (!run({"--tsv", "w:"}, h)) GTEST_SKIP() << h->error_output();
    std::string expected;
    for (const ListedDirectory& d : listed())
        expected += figure(d.entries) + "\t" + figure(d.bytes) + "\t" +
                    tsv_escaped(host_path(drive.root(), d.path)) + "\n";
    EXPECT_EQ(read_all(standard_output()), expected);
    EXPECT_EQ(*h->exit_status(), (ExitStatus{1, 0}));
    EXPECT_EQ(h->error_output(), unreadable_lines());
    EXPECT_EQ(h->output(), "") << "nothing on the terminal";
}

TEST_F(ExportForms, TheExportHoldsEveryEntryWithTheWalksFigures) {
    for (const bool to_standard_output : {false, true}) {
        const std::string context = to_standard_output ? "-o -" : "-o FILE";
        PtyHarness* h = nullptr;
        if (!run({"-o", to_standard_output ? "-" : export_file(), "w:"}, h))
            GTEST_SKIP() << h->error_output();
        EXPECT_EQ(*h->exit_status(), (ExitStatus{1, 0})) << context;
        EXPECT_EQ(h->error_output(), unreadable_lines()) << context;
        EXPECT_EQ(h->output(), "") << context << ": no screen";
        const std::string text = read_all(to_standard_output ? standard_output() : export_file());
        if (!to_standard_output) {
            EXPECT_EQ(read_all(standard_output()), "") << context;
        }

        Export exported;
        ASSERT_NO_THROW(exported = read_export(text)) << context << "\n" << text;
        EXPECT_EQ(exported.major, 1) << context;
        EXPECT_EQ(exported.minor, 2) << context;
        EXPECT_EQ(exported.metadata["progname"], "sizewalk") << context;
        EXPECT_EQ(exported.root.field("name"), drive.root()) << context;
        EXPECT_NE(exported.root.field("dev"), "") << context;

        std::vector<ListedDirectory> directories;
        list_export(exported.root, "W:", directories);
        EXPECT_EQ(directories, as_exported(listed())) << context << "\n" << text;

        const ExportedEntry& root = exported.root;
        const ExportedEntry* hard1 = find_entry(root, "hard1");
        const ExportedEntry* sub = find_entry(root, "sub");
        ASSERT_TRUE(hard1 && sub) << context << "\n" << text;
        const ExportedEntry* hard2 = find_entry(*sub, "hard2");
        ASSERT_TRUE(hard2) << context;
        for (const ExportedEntry* link : {hard1, hard2}) {
            EXPECT_EQ(link->field("hlnkc"), "true") << context;
            EXPECT_EQ(link->number("nlink"), 2) << context;
            EXPECT_EQ(link->number("asize"), 17) << context;
        }
        EXPECT_EQ(hard1->field("ino"), hard2->field("ino")) << context;
        EXPECT_NE(hard1->field("ino"), "") << context;

        const ExportedEntry* symlink = find_entry(root, "link");
        const ExportedEntry* pipe = find_entry(root, "pipe");
        const ExportedEntry* sparse = find_entry(root, "sparse");
        const ExportedEntry* odd = find_entry(root, kBadUtf8);
        ASSERT_TRUE(symlink && pipe && sparse && odd) << context << "\n" << text;
        EXPECT_EQ(symlink->field("notreg"), "true") << context;
        EXPECT_EQ(symlink->number("asize"), 2) << context << ": the link itself";
        EXPECT_EQ(pipe->field("notreg"), "true") << context;
        EXPECT_EQ(sparse->number("asize"), 10'000'000) << context;
        struct stat st {};
        ASSERT_EQ(::stat((fs::path(drive.root()) / "sparse").c_str(), &st), 0);
        EXPECT_EQ(sparse->number("dsize"), static_cast<std::int64_t>(st.st_blocks) * 512)
            << context << ": the disk usage the host gives";
        EXPECT_NE(text.find("\"ctrl\\u0001name\""), std::string::npos) << context;

        const ExportedEntry* closed = find_entry(root, "closed");
        const ExportedEntry* names = find_entry(root, "names");
        ASSERT_TRUE(closed && names) << context;
        for (const ExportedEntry* unread : {closed, names}) {
            EXPECT_EQ(unread->field("read_error"), "true") << context;
            EXPECT_TRUE(unread->entries.empty()) << context;
        }
        // Directories carry their own sizes, as ncdu gives them.
        for (const auto& [directory, name] :
             {std::pair{&root, "."}, {sub, "sub"}, {names, "names"}}) {
            ASSERT_EQ(::stat((fs::path(drive.root()) / name).c_str(), &st), 0) << name;
            EXPECT_EQ(directory->number("asize"), static_cast<std::int64_t>(st.st_size))
                << context << ": " << name;
            EXPECT_EQ(directory->number("dsize"), static_cast<std::int64_t>(st.st_blocks) * 512)
                << context << ": " << name;
        }
    }
}

// Fifty are named, as du would name them, and the rest counted, so that a tree of many
// closed directories does not bury the terminal.
TEST_F(ExportForms, AtMostFiftyUnreadableDirectoriesAreNamed) {
    for (int i = 0; i < 51; ++i) {
        const fs::path closed = fs::path(drive.root()) / ("shut" + std::to_string(i));
        fs::create_directory(closed);
        fs::permissions(closed, fs::perms::none);
    }
    PtyHarness* h = nullptr;
    if (!run({"--tsv", "w:"}, h)) GTEST_SKIP() << h->error_output();
    std::string named;
    int lines = 0;
    for (const ListedDirectory& d : listed())
        if (d.bytes == kNotGot && lines++ < 50)
            named += "sizewalk: cannot read directory '" + host_path(drive.root(), d.path) +
                     "': Permission denied\n";
    EXPECT_EQ(lines, 53);
    EXPECT_EQ(h->error_output(),
              named + "sizewalk: and 3 more\nsizewalk: 53 directories could not be read\n");
    EXPECT_EQ(*h->exit_status(), (ExitStatus{1, 0}));
}

// As ncdu's, the export has no screen; the printer still gets the volume line.
TEST_F(ExportForms, ThePrinterStillGetsTheVolumeLine) {
    PtyHarness* h = nullptr;
    if (!run({"-o", export_file(), "w:", "/printer"}, h)) GTEST_SKIP() << h->error_output();
    EXPECT_EQ(*h->exit_status(), (ExitStatus{1, 0})) << h->error_output();
    EXPECT_EQ(read_all(output.path("lpt1")), "Volumn in drive W has no label\r\n");
    EXPECT_NO_THROW(read_export(read_all(export_file())));
    EXPECT_EQ(h->output(), "") << "no screen";
}

bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// ncdu itself browses the export: its first screen shows the root and each of its entries,
// and counts every entry of the tree.
TEST_F(ExportForms, NcduBrowsesTheExport) {
    ASSERT_TRUE(installed("ncdu")) << "ncdu is one of the packages the tests need";
    PtyHarness* h = nullptr;
    if (!run({"-o", export_file(), "w:"}, h)) GTEST_SKIP() << h->error_output();
    std::int64_t items = 0;
    for (const ListedDirectory& d : as_exported(listed()))
        items += std::max<std::int64_t>(d.entries, 0);

    HarnessOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "exec ncdu -f \"$0\"", export_file()};
    options.rows = 40;
    options.columns = 120;
    PtyHarness ncdu(options);
    ASSERT_TRUE(ncdu.wait_until([&] {
        return ncdu.screen().glyph_picture().find("Items:") != std::string::npos;
    })) << ncdu.screen().glyph_picture();
    const std::string screen = ncdu.screen().glyph_picture();
    EXPECT_NE(screen.find("--- " + drive.root() + " "), std::string::npos) << screen;
    for (const fs::directory_entry& entry : fs::directory_iterator(drive.root())) {
        const std::string name = entry.path().filename().string();
        if (name == kBadUtf8 || name.find('\x01') != std::string::npos) continue;  // shown changed
        EXPECT_NE(screen.find(name), std::string::npos) << name << "\n" << screen;
    }
    EXPECT_NE(screen.find("Items: " + std::to_string(items)), std::string::npos) << items << "\n"
                                                                                 << screen;
    ncdu.press("q");
    EXPECT_TRUE(ncdu.wait_for_exit());
    EXPECT_EQ(*ncdu.exit_status(), (ExitStatus{0, 0})) << ncdu.screen().glyph_picture();
}

// gdu reads it too: every entry of the root, each file with its own size.
TEST_F(ExportForms, GduReadsTheExport) {
    if (!installed("gdu")) GTEST_SKIP() << "gdu is not installed";
    PtyHarness* h = nullptr;
    if (!run({"-o", export_file(), "w:"}, h)) GTEST_SKIP() << h->error_output();
    const std::string listing = output.path("gdu.txt");
    const auto gdu = ferrule::test::run_plainly(
        "/bin/sh", {"-c", "exec gdu -f \"$0\" -n -p -a --no-prefix", export_file()}, listing);
    ASSERT_EQ(gdu.status, (ExitStatus{0, 0})) << gdu.error_output;
    const std::string text = read_all(listing);
    for (const auto& [name, size] : std::vector<std::pair<std::string, int>>{
             {"f1", 100}, {".hidden", 3}, {"hard1", 17}, {"link", 2}, {"sparse", 10'000'000}}) {
        const auto at = text.find(" " + name + "\n");
        ASSERT_NE(at, std::string::npos) << name << "\n" << text;
        const std::string line = text.substr(text.rfind('\n', at) + 1, at - text.rfind('\n', at));
        EXPECT_NE(line.find(" " + std::to_string(size) + " "), std::string::npos)
            << name << ": " << line;
    }
    for (const char* directory : {"/.dotdir", "/with space", "/café", "/sub", "/closed", "/names"})
        EXPECT_NE(text.find(std::string(" ") + directory + "\n"), std::string::npos)
            << directory << "\n"
            << text;
}

// Names matching an --exclude pattern, or one of a file of them, are left out of every form:
// not counted in their directory, not walked, and named as left out in the export.
TEST(ExcludedNames, AreNeitherCountedNorWalkedAndTheExportNamesThem) {
    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
    make_file(drive.root(), "keep/a", 3);
    make_file(drive.root(), "keep/b.tmp", 5);
    make_file(drive.root(), "cache.tmp/inner/c", 7);
    make_file(drive.root(), "d", 11);
    const std::string root = drive.root();
    const std::string patterns = output.path("patterns");
    std::ofstream(patterns) << "nothing\n*.tmp\n";
    struct Form {
        std::vector<std::string> arguments;
        std::string expected;  // the whole report, or for the export what it must hold
    };
    const Form forms[] = {
        {{"--tsv", "--exclude", "*.tmp", root}, "2\t11\t" + root + "\n1\t3\t" + root + "/keep\n"},
        {{"--tsv", "-X", patterns, root}, "2\t11\t" + root + "\n1\t3\t" + root + "/keep\n"},
        {{"--exclude=cache.tmp", "--exclude=b.*", "--tsv", root},
         "2\t11\t" + root + "\n1\t3\t" + root + "/keep\n"},
        {{"--exclude", "*.tmp", "-o", "-", root}, ""},
    };
    for (const Form& form : forms) {
        const std::string context = form.arguments[0] + " " + form.arguments[1];
        const std::string out = output.path("out");
        const auto run = ferrule::test::run_plainly(SIZEWALK_PATH, form.arguments, out);
        EXPECT_EQ(run.status, (ExitStatus{0, 0})) << context << ": " << run.error_output;
        const std::string written = read_all(out);
        if (!form.expected.empty()) {
            EXPECT_EQ(written, form.expected) << context;
            continue;
        }
        const Export walk = read_export(written);
        std::vector<std::string> excluded;
        std::vector<std::string> walked;
        const std::function<void(const ExportedEntry&)> visit = [&](const ExportedEntry& e) {
            if (e.field("excluded") == "pattern") excluded.push_back(e.field("name"));
            if (e.directory) walked.push_back(e.field("name"));
            for (const ExportedEntry& below : e.entries) visit(below);
        };
        visit(walk.root);
        std::sort(excluded.begin(), excluded.end());
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(excluded, (std::vector<std::string>{"b.tmp", "cache.tmp"})) << context;
        EXPECT_EQ(walked, (std::vector<std::string>{root, "keep"})) << context;
    }
}

enum class Planted { nobody, own_link, another_users_link };
enum class Where { last, on_the_way };

struct OutputFileCase {
    const char* name;
    Planted planted;  // in a sticky directory that anyone may write to, as /tmp
    Where where;      // the link names the file, or a directory on the way to it
    bool target_there;
    bool written;
};

// -o FILE, as root, where another user may have planted a link to one of root's files (or to
// where one would be made): it is followed only when it is root's own, wherever in the path
// it stands, and otherwise the file is left as it was, with one line that says why. A file
// that is made has the mode the umask leaves of 0666; one that is there is emptied first.
TEST(ExportFile, IsWrittenThroughALinkOnlyWhereAnotherUserCannotHavePlantedIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of another user can only be made as root";
    constexpr uid_t kNobody = 65534;
    constexpr uid_t kSharedOwner = 65533;  // neither root nor the planter, as /tmp's owner
    const OutputFileCase cases[] = {
        {"another user's link as the file", Planted::another_users_link, Where::last, true, false},
        {"another user's link to where a file would be made", Planted::another_users_link,
         Where::last, false, false},
        {"another user's link on the way", Planted::another_users_link, Where::on_the_way, true,
         false},
        {"another user's link on the way to where a file would be made",
         Planted::another_users_link, Where::on_the_way, false, false},
        {"root's own link as the file", Planted::own_link, Where::last, true, true},
        {"root's own link to where a file would be made", Planted::own_link, Where::last, false,
         true},
        {"root's own link on the way", Planted::own_link, Where::on_the_way, true, true},
        {"a file of root's own there", Planted::nobody, Where::last, true, true},
        {"a new file", Planted::nobody, Where::last, false, true},
    };
    const std::string secret = "kept to itself\n";
    ferrule::test::TempTree drive;
    make_file(drive.root(), "d/f", 5);
    for (const OutputFileCase& c : cases) {
        ferrule::test::TempTree place;
        place.add_directory("own", 0700);
        place.add_directory("shared");
        ASSERT_EQ(::chmod(place.path("shared").c_str(), 01777), 0);
        ASSERT_EQ(::chown(place.path("shared").c_str(), kSharedOwner, kSharedOwner), 0);
        const std::string target =
            place.path(c.planted == Planted::nobody ? "shared/walk.json" : "own/walk.json");
        if (c.target_there) place.add_file(target.substr(place.root().size() + 1), secret, 0600);
        std::string path = target;
        if (c.planted != Planted::nobody) {
            const bool last = c.where == Where::last;
            place.add_symlink("shared/x", last ? target : place.path("own"));
            const uid_t owner = c.planted == Planted::own_link ? 0 : kNobody;
            ASSERT_EQ(::lchown(place.path("shared/x").c_str(), owner, owner), 0);
            path = place.path(last ? "shared/x" : "shared/x/walk.json");
        }

        ferrule::test::PlainProcess sizewalk(
            "/bin/sh", {"-c", "umask 027 && exec \"$0\" \"$@\"", SIZEWALK_PATH, "-o", path, "w:"},
            "/dev/null", {{"FERRULE_DRIVE_W", drive.root()}, {"FERRULE_LABEL_W", ""}});
        const ferrule::test::PlainRun run = sizewalk.wait();
        struct stat st {};
        const bool there = ::stat(target.c_str(), &st) == 0;
        if (c.written) {
            EXPECT_EQ(run.status, (ExitStatus{0, 0})) << c.name << ": " << run.error_output;
            EXPECT_EQ(run.error_output, "") << c.name;
            ASSERT_TRUE(there) << c.name;
            EXPECT_EQ(st.st_mode & 07777, c.target_there ? 0600u : 0640u) << c.name;
            const std::string written = read_all(target);
            const bool exported = written.starts_with("[1,2,{\"progname\":\"sizewalk\"");
            EXPECT_TRUE(exported) << c.name;
            if (exported) {
                EXPECT_EQ(read_export(written).root.entries.size(), 1u) << c.name;
            }
            continue;
        }
        EXPECT_EQ(run.status, (ExitStatus{1, 0})) << c.name;
        EXPECT_EQ(run.error_output, "sizewalk: cannot write '" + path +
                                        "': a symbolic link in a sticky directory that another "
                                        "user owns\n")
            << c.name;
        EXPECT_EQ(there, c.target_there) << c.name << ": nothing is made";
        if (c.target_there) {
            EXPECT_EQ(read_all(target), secret) << c.name;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
        }
    }
}

}  // namespace
}  // namespace ferrule::sizewalk::test
