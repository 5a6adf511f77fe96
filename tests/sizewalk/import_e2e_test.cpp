// The report made from an export (-f), as a user meets it: for a tree walked once with -o, or
// by ncdu, the same text report, tab-separated lines and screen as the walk of the tree gives,
// and a file that is not a whole export refused with where.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/support/plain_run.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;
using ferrule::test::HarnessOptions;
using ferrule::test::PtyHarness;

constexpr int kSkipStatus = 77;

// Drive W as the unprivileged user sees it: names with a blank, beyond ASCII and with a
// control character, a sparse file of 5 GiB, a hard link and a symbolic link, names that
// --exclude leaves out, a directory that cannot be opened and one whose entries cannot be
// examined, with a directory in it, and one of thousands of files.
class ImportForms : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path root = drive.root();
        make_file(root, "f1", 100);
        make_file(root, "with space/file", 11);
        make_file(root, "café/日本/x", 13);
        make_file(root, "ctrl\x01name/y", 4);
        make_file(root, "sparse", 5ull << 30);
        make_file(root, "hard1", 17);
        make_directory(root, "sub");
        fs::create_hard_link(root / "hard1", root / "sub/hard2");
        fs::create_symlink("f1", root / "link");
        make_file(root, "skip.log", 1000);
        make_file(root, "sub/skipped/z", 5);
        make_file(root, "closed/x", 5);
        make_file(root, "names/a", 1);
        make_directory(root, "names/inner");
        // More entries than a reading keeps whole, a directory and a name left out among them.
        for (int i = 0; i < 5000; ++i) make_file(root, "many/f" + std::to_string(i), i % 9);
        make_file(root, "many/inner/x", 3);
        make_file(root, "many/skip.me", 10);
        fs::permissions(root / "closed", fs::perms::none);
        fs::permissions(root / "names",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        for (const std::string& reachable : {drive.root(), output.root()})
            fs::permissions(reachable, fs::perms::all);
    }

    // `program` (sizewalk unless given) with `arguments` as the unprivileged user, its
    // standard output to `out`; nullopt when that user cannot be had here.
    std::optional<ExitStatus> run(const std::vector<std::string>& arguments, const std::string& out,
                                  std::string program = "") {
        HarnessOptions options = unprivileged_options(
            arguments, {{"FERRULE_DRIVE_W", drive.root()}, {"FERRULE_LABEL_W", "IMPORTS"}},
            drive.root(), out, program);
        options.capture_stderr = true;
        PtyHarness h(options);
        EXPECT_TRUE(h.wait_for_exit()) << h.screen().glyph_picture();
        last_error = h.error_output();
        if (h.exit_status()->code == kSkipStatus) return std::nullopt;
        EXPECT_EQ(h.output(), "") << "nothing on the terminal";
        return h.exit_status();
    }

    std::string path(const std::string& name) const { return output.path(name); }

    ferrule::test::TempTree drive;
    ferrule::test::TempTree output;
    std::string last_error;
};

struct RoundTrip {
    const char* name;
    std::vector<std::string> walk;      // the walk's arguments
    std::vector<std::string> exporter;  // -o's, before the file
    std::vector<std::string> import;    // -f's, before the file
    std::string landmark;               // a line the walk must have written
};

// What the walk's report of the tree becomes through its export: the directory whose entries
// cannot be examined is exported as ncdu exports it, not read and without its entries, so
// its line has neither figure and the directory in it has no line of its own.
std::string as_exported(std::string report, const std::string& root) {
    const std::pair<std::string, std::string> forms[] = {
        {"   2            ?  W:\\names\n   ?            ?  W:\\names\\inner\n",
         "   ?            ?  W:\\names\n"},
        {"2\t?\t" + root + "/names\n?\t?\t" + root + "/names/inner\n",
         "?\t?\t" + root + "/names\n"},
        {"sizewalk: cannot read directory '" + root + "/names/inner': Permission denied\n", ""},
        {"sizewalk: 3 directories could not be read", "sizewalk: 2 directories could not be read"},
    };
    for (const auto& [walked, exported] : forms)
        if (const auto at = report.find(walked); at != std::string::npos)
            report.replace(at, walked.size(), exported);
    return report;
}

TEST_F(ImportForms, AnExportOfTheWalkGivesTheWalksReportByteForByte) {
    const std::string root = drive.root();
    const std::vector<RoundTrip> cases = {
        {"text report of a host path", {root}, {root}, {}, "%5,368,710,239  W:\n"},
        {"text report of a drive", {"w:"}, {"w:"}, {}, "W:\\ctrl?name\n"},
        {"tab-separated lines", {"--tsv", root}, {root}, {"--tsv"}, "\t" + root + "/café/日本\n"},
        {"names excluded in the export",
         {"--exclude=skip*", root},
         {"--exclude=skip*", root},
         {},
         "  W:\\sub\n"},
        {"names excluded by -f",
         {"--tsv", "-X", path("patterns"), root},
         {root},
         {"--tsv", "-X", path("patterns")},
         "1\t17\t" + root + "/sub\n"},
    };
    std::ofstream(path("patterns")) << "skip*\n";
    for (const RoundTrip& c : cases) {
        const auto walked = run(c.walk, path("walk.txt"));
        if (!walked) GTEST_SKIP() << last_error;
        const std::string walk_errors = last_error;
        std::vector<std::string> exporter = {"-o", path("walk.json")};
        exporter.insert(exporter.end(), c.exporter.begin(), c.exporter.end());
        ASSERT_EQ(run(exporter, "/dev/null"), (ExitStatus{1, 0})) << c.name;
        std::vector<std::string> import = c.import;
        import.insert(import.end(), {"-f", path("walk.json")});
        const auto imported = run(import, path("import.txt"));

        const std::string walk = read_all(path("walk.txt"));
        EXPECT_NE(walk.find(c.landmark), std::string::npos) << c.name << "\n" << walk;
        EXPECT_EQ(read_all(path("import.txt")), as_exported(walk, root)) << c.name;
        EXPECT_EQ(imported, walked) << c.name;
        std::string named = as_exported(walk_errors, root);
        for (auto at = named.find("Permission denied"); at != std::string::npos;
             at = named.find("Permission denied"))
            named.replace(at, 17, "not read when exported");
        EXPECT_EQ(last_error, named) << c.name;
    }
}

// ncdu counts as the walk does but for a directory whose entries cannot be examined: ncdu
// marks it as not read and lists none of its entries, so its line has neither figure and
// the directories in it have none.
TEST_F(ImportForms, AnExportOfNcduGivesTheWalksLinesWhereTheirCountingAgrees) {
    if (!fs::exists("/usr/bin/ncdu")) GTEST_SKIP() << "ncdu is not installed";
    const auto walked = run({drive.root()}, path("walk.txt"));
    if (!walked) GTEST_SKIP() << last_error;
    ASSERT_EQ(run({"--ignore-config", "-0", "-x", "-o", path("ncdu.json"), drive.root()},
                  "/dev/null", "/usr/bin/ncdu"),
              (ExitStatus{0, 0}))
        << last_error;
    EXPECT_EQ(run({"-f", path("ncdu.json")}, path("import.txt")), (ExitStatus{1, 0}));

    std::string expected = read_all(path("walk.txt"));
    const std::string names = "   2            ?  W:\\names\n";
    const std::string inner = "   ?            ?  W:\\names\\inner\n";
    ASSERT_NE(expected.find(names + inner), std::string::npos) << expected;
    expected.replace(expected.find(names + inner), names.size() + inner.size(),
                     "   ?            ?  W:\\names\n");
    EXPECT_EQ(read_all(path("import.txt")), expected);
}

struct Refused {
    const char* name;
    std::string text;  // of walk.json
    std::vector<std::string> arguments;
    ExitStatus status;
    std::string error;  // its first line
};

TEST(ImportRefusals, AFileThatIsNotAWholeExportIsRefusedWithWhereAndStatus1) {
    const ferrule::test::TempTree files;
    const std::string file = files.path("walk.json");
    const std::string whole = R"([1,2,{},[{"name":"/r"},{"name":"f","asize":1}]])";
    const std::vector<Refused> cases = {
        {"cut short",
         whole.substr(0, 30),
         {"-f", file},
         {1, 0},
         "sizewalk: " + file + ": cut short at byte 30"},
        {"not an export",
         "hello",
         {"-f", file},
         {1, 0},
         "sizewalk: " + file + ": not an export: expected '[' at byte 0"},
        {"no such file",
         "",
         {"-f", files.path("none")},
         {1, 0},
         "sizewalk: cannot read '" + files.path("none") + "': No such file or directory"},
        {"a directory",
         "",
         {"-f", files.root()},
         {1, 0},
         "sizewalk: " + files.root() + ": cannot read: Is a directory"},
        {"with -o",
         whole,
         {"-f", file, "-o", files.path("x")},
         {2, 0},
         "sizewalk: -f and -o cannot be used together"},
        {"with a directory",
         whole,
         {"-f", file, files.root()},
         {2, 0},
         "sizewalk: -f takes the tree from its file: no directory or drive with it"},
        {"with a drive",
         whole,
         {"-f", file, "d:"},
         {2, 0},
         "sizewalk: -f takes the tree from its file: no directory or drive with it"},
    };
    for (const Refused& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        const ferrule::test::PlainRun run =
            ferrule::test::run_plainly(SIZEWALK_PATH, c.arguments, files.path("out.txt"));
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.error_output.substr(0, run.error_output.find('\n')), c.error) << c.name;
        EXPECT_EQ(read_all(files.path("out.txt")), "") << c.name;
    }
}

// The pages of a report on the terminal, each as its window rows and its status line, a key
// pressed at each page prompt.
std::vector<std::string> screen_pages(const std::vector<std::string>& arguments,
                                      const ferrule::test::TempTree& drive) {
    PtyHarness h(sizewalk_options(arguments, {{"FERRULE_DRIVE_W", drive.root()}}, drive.root()));
    std::vector<std::string> pages;
    for (std::size_t mark = 0;;) {
        const bool shown = h.wait_until([&] {
            const std::string status = h.screen().row_cp437(25);
            return h.output().size() > mark && (status.find("continue") != std::string::npos ||
                                                status.find("exit") != std::string::npos);
        });
        EXPECT_TRUE(shown) << h.screen().glyph_picture();
        if (!shown) return pages;
        std::string page;
        for (const std::string& row : window_rows(h.screen())) page += row + "\n";
        page += h.screen().row_cp437(25);
        pages.push_back(page);
        if (page.find("exit") != std::string::npos) break;
        mark = h.output().size();
        h.press("Space");
    }
    expect_clean_exit(h, arguments.front());
    return pages;
}

TEST(ImportScreen, TheScreenOfAnExportIsTheWalksPageByPage) {
    const ferrule::test::TempTree drive;
    const ferrule::test::TempTree files;
    for (int i = 0; i < 40; ++i)
        make_file(drive.root(), "dir " + std::to_string(i) + "/é" + std::to_string(i),
                  static_cast<std::uintmax_t>(i) * 1000);
    make_file(drive.root(), "a long name that goes on/and on and on and on/and on", 7);
    const ferrule::test::PlainRun exported = ferrule::test::run_plainly(
        SIZEWALK_PATH, {"-o", files.path("walk.json"), drive.root()}, "/dev/null");
    ASSERT_EQ(exported.status, (ExitStatus{0, 0})) << exported.error_output;
    const std::vector<std::string> walk = screen_pages({drive.root()}, drive);
    ASSERT_EQ(walk.size(), 3u) << "pages of the walk";
    EXPECT_EQ(screen_pages({"-f", files.path("walk.json")}, drive), walk);
}

TEST(ImportDeep, AHundredThousandLevelsAreReportedToTheEnd) {
    constexpr int kLevels = 100'000;
    const ferrule::test::TempTree files;
    {
        std::ofstream out(files.path("deep.json"));
        out << R"([1,2,{},[{"name":"/r"})";
        for (int i = 0; i < kLevels; ++i) out << R"(,[{"name":"d"})";
        out << std::string(kLevels + 1, ']') << "]";
    }
    const ferrule::test::PlainRun run = ferrule::test::run_plainly(
        SIZEWALK_PATH, {"--tsv", "-f", files.path("deep.json")}, "/dev/null");
    EXPECT_EQ(run.status, (ExitStatus{0, 0}));
    EXPECT_EQ(run.error_output, "");
}

}  // namespace
}  // namespace ferrule::sizewalk::test
