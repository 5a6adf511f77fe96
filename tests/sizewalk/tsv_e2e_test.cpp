// The text forms as a script reads them back from the real program, with no terminal: every
// directory found again by the path of its tab-separated line, whatever bytes its name
// holds, and through NUL-ended lines with raw paths; the lines a threshold keeps, and the
// total of those.

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/unique_fd.h"
#include "tests/sizewalk/fixture_tree.h"
#include "tests/sizewalk/sizewalk_session.h"
#include "tests/sizewalk/tsv_fields.h"
#include "tests/support/plain_run.h"

namespace ferrule::sizewalk::test {
namespace {

namespace fs = std::filesystem;
using ferrule::test::ExitStatus;

struct Written {
    ferrule::test::PlainRun run;
    std::string output;
};

// sizewalk run as a script runs it, its standard output into a file.
Written run_sizewalk(const std::vector<std::string>& arguments, const Environment& environment) {
    ferrule::test::TempTree output;
    const std::string file = output.path("out");
    ferrule::test::PlainProcess program(SIZEWALK_PATH, arguments, file, environment);
    ferrule::test::PlainRun ended = program.wait();
    return {std::move(ended), read_all(file)};
}

// A line for scripts as read back: the path as the host spells it, and the figures.
using Record = std::tuple<std::string, std::string, std::string>;

// Names that hold every byte from 1 to 255 but "/", in runs of 16, and names that a form
// which loses bytes makes alike: TAB, newline and "?" in one place; a backslash before what
// an escape would be.
std::vector<std::string> every_byte_names() {
    std::vector<std::string> names;
    std::string run;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '/') continue;
        run += static_cast<char>(byte);
        if (run.size() == 16 || byte == 255) names.push_back(std::exchange(run, {}));
    }
    for (const char* name :
         {"a\tb", "a\nb", "a?b", "a\\b", "a\\tb", "a\\nb", "a\\\\b", "a\\x09b", "a\\x", "\\"})
        names.emplace_back(name);
    return names;
}

// Every directory of the tree at `root`, root included, with its figures as the lines give
// them: the host's own listing, read without the program.
std::vector<Record> host_records(const fs::path& root) {
    std::vector<fs::path> directories = {root};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory()) directories.push_back(entry.path());
    std::vector<Record> records;
    for (const fs::path& directory : directories) {
        std::int64_t entries = 0;
        std::uintmax_t bytes = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            ++entries;
            if (entry.is_regular_file()) bytes += entry.file_size();
        }
        records.emplace_back(directory.string(), std::to_string(entries), std::to_string(bytes));
    }
    std::sort(records.begin(), records.end());
    return records;
}

// Each line's path as the host spells it, once it has opened as a directory.
class EveryName : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::string> names = every_byte_names();
        fs::create_directory(root);
        for (std::size_t i = 0; i < names.size(); ++i) {
            make_file(root, names[i] + "/f", i + 1);
            make_directory(root, names[i] + "/" + names[(i + 1) % names.size()]);
        }
    }

    // Records whose path does not open as a directory fail the test.
    void expect_opens(const Record& record) const {
        const std::string& path = std::get<0>(record);
        const UniqueFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_TRUE(directory) << tsv_escaped(path);
    }

    ferrule::test::TempTree tree;
    // The root's own name needs escapes too.
    const fs::path root = tree.path("top\tof\ntree\x7f");
};

TEST_F(EveryName, EachTabSeparatedLineLeadsBackToItsDirectory) {
    const Written written = run_sizewalk({"--tsv", root.string()}, {});
    ASSERT_EQ(written.run.status, (ExitStatus{0, 0})) << written.run.error_output;
    std::vector<std::string> lines = split(written.output, '\n');
    ASSERT_EQ(lines.back(), "") << "each line ends with a newline";
    lines.pop_back();
    std::vector<Record> records;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = split(line, '\t');
        ASSERT_EQ(fields.size(), 3u) << line;
        const std::optional<std::string> path = tsv_unescaped(fields[2]);
        ASSERT_TRUE(path) << "a backslash that begins no escape: " << line;
        records.emplace_back(*path, fields[0], fields[1]);
        expect_opens(records.back());
    }
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, host_records(root));
}

TEST_F(EveryName, EachNulEndedRecordHoldsItsPathRaw) {
    for (const char* option : {"--null", "-0"}) {
        const Written written = run_sizewalk({"--tsv", option, root.string()}, {});
        ASSERT_EQ(written.run.status, (ExitStatus{0, 0})) << written.run.error_output;
        std::vector<std::string> lines = split(written.output, '\0');
        ASSERT_EQ(lines.back(), "") << option << ": each record ends with NUL";
        lines.pop_back();
        std::vector<Record> records;
        for (const std::string& line : lines) {
            // The path itself may hold tabs: only the first two end fields.
            const std::size_t first = line.find('\t');
            const std::size_t second = line.find('\t', first + 1);
            ASSERT_NE(second, std::string::npos) << option << ": " << line;
            records.emplace_back(line.substr(second + 1), line.substr(0, first),
                                 line.substr(first + 1, second - first - 1));
            expect_opens(records.back());
        }
        std::sort(records.begin(), records.end());
        EXPECT_EQ(records, host_records(root)) << option;
    }
}

// The text report keeps its form with NUL at each line's end: names as on its newline-ended
// lines, control characters as "?", for a reader, such as sort -z, that splits on NUL.
TEST(NullEnds, EndEveryLineOfTheTextReportTheTotalIncluded) {
    ferrule::test::TempTree tree;
    make_file(tree.root(), "a\nb/f", 12);
    const Written written = run_sizewalk(
        {"-0", "--total", "w:"}, {{"FERRULE_DRIVE_W", tree.root()}, {"FERRULE_LABEL_W", ""}});
    EXPECT_EQ(written.run.status, (ExitStatus{0, 0})) << written.run.error_output;
    using namespace std::string_literals;
    EXPECT_EQ(written.output,
              "Volumn in drive W has no label.\0"
              "Files    Bytes     Path\0"
              "   1            0  W:\0"
              "   1           12  W:\\a?b\0"
              "   2           12  total\0"s);
}

// Drive W: directories whose bytes lie on both sides of each suffix's power, none in the
// root's own entries.
class Threshold : public ::testing::Test {
  protected:
    void SetUp() override {
        make_directory(tree.root(), "none");
        for (const auto& [name, size] :
             std::vector<std::pair<std::string, std::uintmax_t>>{{"b999", 999},
                                                                 {"b1000", 1000},
                                                                 {"b1024", 1024},
                                                                 {"mb", 1'000'000},
                                                                 {"mib", 1'048'576},
                                                                 {"hundredmb", 100'000'000}})
            make_file(tree.root(), name + "/f", size);
    }

    Environment environment() const {
        return {{"FERRULE_DRIVE_W", tree.root()}, {"FERRULE_LABEL_W", ""}};
    }

    ferrule::test::TempTree tree;
};

struct ThresholdCase {
    std::vector<std::string> options;
    std::vector<std::string> shown;  // the directories whose lines are kept; "" the root
};

// The text report and the tab-separated lines the host's listing gives for the lines of
// `shown`, with a total line when asked.
std::string expected_lines(const std::string& root, bool tsv, bool total,
                           const std::vector<std::string>& shown) {
    std::string text = tsv ? "" : "Volumn in drive W has no label.\nFiles    Bytes     Path\n";
    ListedDirectory sum{0, 0, "total"};
    for (const ListedDirectory& directory : listed_directories(root, "W:")) {
        const std::string name = directory.path.size() > 2 ? directory.path.substr(3) : "";
        if (std::find(shown.begin(), shown.end(), name) == shown.end()) continue;
        sum.entries += directory.entries;
        sum.bytes += directory.bytes;
        if (!tsv) {
            text += report_line(directory) + "\n";
            continue;
        }
        text += std::to_string(directory.entries) + "\t" + std::to_string(directory.bytes) + "\t" +
                root + (name.empty() ? "" : "/" + name) + "\n";
    }
    if (total && tsv)
        text += std::to_string(sum.entries) + "\t" + std::to_string(sum.bytes) + "\ttotal\n";
    if (total && !tsv) text += report_line(sum) + "\n";
    return text;
}

TEST_F(Threshold, KeepsTheLinesOfDirectoriesOfAtLeastOrAtMostSize) {
    const std::vector<std::string> all = {"",      "none", "b999", "b1000",
                                          "b1024", "mb",   "mib",  "hundredmb"};
    const std::vector<ThresholdCase> cases = {
        {{}, all},
        {{"-t", "0"}, all},
        {{"-t", "1000"}, {"b1000", "b1024", "mb", "mib", "hundredmb"}},
        {{"-t", "1001"}, {"b1024", "mb", "mib", "hundredmb"}},
        {{"-t", "1K"}, {"b1024", "mb", "mib", "hundredmb"}},
        {{"-t1KB"}, {"b1000", "b1024", "mb", "mib", "hundredmb"}},
        {{"--threshold=1M"}, {"mib", "hundredmb"}},
        {{"--threshold", "1MB"}, {"mb", "mib", "hundredmb"}},
        {{"-t", "95M"}, {"hundredmb"}},
        {{"-t", "1G"}, {}},
        {{"-t", "-1000"}, {"", "none", "b999", "b1000"}},
        {{"-t", "-1K"}, {"", "none", "b999", "b1000", "b1024"}},
        {{"--threshold=-1MB"}, {"", "none", "b999", "b1000", "b1024", "mb"}},
        {{"-t", "-1"}, {"", "none"}},
        // The last one given counts, as du takes it.
        {{"-t", "1G", "-t", "-1"}, {"", "none"}},
    };
    for (const ThresholdCase& c : cases) {
        for (const bool tsv : {false, true}) {
            for (const bool total : {false, true}) {
                std::vector<std::string> arguments = c.options;
                if (tsv) arguments.push_back("--tsv");
                if (total) arguments.push_back(c.options.size() % 2 ? "-c" : "--total");
                arguments.push_back("w:");
                std::string context;
                for (const std::string& argument : arguments) context += " " + argument;
                const Written written = run_sizewalk(arguments, environment());
                EXPECT_EQ(written.run.status, (ExitStatus{0, 0})) << context << "\n"
                                                                  << written.run.error_output;
                EXPECT_EQ(written.output, expected_lines(tree.root(), tsv, total, c.shown))
                    << context;
            }
        }
    }
}

}  // namespace
}  // namespace ferrule::sizewalk::test
