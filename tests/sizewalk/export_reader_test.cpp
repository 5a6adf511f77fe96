// The reader of exports on texts made for each case: the figures it gives each directory's
// line, and how it refuses a text that is not a whole export, with where.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sizewalk/export_input.h"
#include "tests/support/temp_tree.h"

namespace ferrule::sizewalk {
namespace {

// A line's figures: entries, bytes, "?" for one not known.
std::string figures(const DirectoryCount& count) {
    // Each figure follows its own flag, so a count can stand beside unknown bytes, as in "2 ?".
    return (count.entries_known ? std::to_string(count.entries) : "?") + " " +
           (count.bytes_known ? std::to_string(count.bytes) : "?");
}

// What one reading leaves behind, in a form the tests can compare as plain text.
struct Reading {
    // Empty when the text was read whole; otherwise the message with what precedes it, up to the
    // file's path, cut off.
    std::string fault;
    std::vector<std::string> lines;
    std::string root_name;
};

Reading read_text(const std::string& text, const std::vector<std::string>& excluded = {}) {
    const ferrule::test::TempTree dir;
    const std::string path = dir.path("walk.json");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // reader opens it. Binary mode keeps every byte as given, which the byte offsets in the faults
    // rely on.
    std::ofstream(path, std::ios::binary) << text;
    ImportedExport in;
    in.path = path;
    in.excluded = excluded;
    Reading reading;
    reading.fault = read_export_figures(in);
    for (const DirectoryCount& count : in.counts) reading.lines.push_back(figures(count));
    reading.root_name = in.root_name;
    // The search starts at index 10 to pass over the ": " in a leading "sizewalk: ". From
    // "sizewalk: F: cut short at byte 0" it leaves "cut short at byte 0", and a later ": ", as in
    // "not an export: expected", stays.
    if (!reading.fault.empty()) reading.fault.erase(0, reading.fault.find(": ", 10) + 2);
    return reading;
}

// Leaves the outer array open after a comma: each text adds its tree and the closing "]".
const std::string kHeader = R"([1,2,{"progname":"x","progver":"1","timestamp":1},)";

struct FiguresCase {
    const char* name;
    std::string tree;  // after the header, up to the closing "]"
    // One per directory that gets a line, the root first, in the order the text opens them.
    std::vector<std::string> lines;
    std::vector<std::string> excluded{};
};

TEST(ExportReader, EachDirectoryLineHasTheFiguresOfItsEntriesAsTheWalkCountsThem) {
    // Bytes are those of a directory's own entries, not of what lies deeper: in the first case the
    // root has a, d and c, 5 + 0 + 3 = 8, and b's 7 count only for d. One entry not examined makes
    // the whole sum unknown, though the count stands. The largest size here is the top of a signed
    // 64-bit integer.
    const std::vector<FiguresCase> cases = {
        {"files and a directory, whose own size counts 0",
         R"([{"name":"/r","asize":4096},{"name":"a","asize":5},[{"name":"d","asize":4096},)"
         R"({"name":"b","asize":7}],{"name":"c","asize":3}])",
         {"3 8", "1 7"}},
        {"no entries", R"([{"name":"/r"}])", {"0 0"}},
        {"an unreadable directory: neither figure, and nothing below it walked",
         R"([{"name":"/r"},[{"name":"u","read_error":true},{"name":"f","asize":1},)"
         R"([{"name":"v"}]]])",
         {"1 0", "? ?"}},
        {"an entry not examined: no bytes",
         R"([{"name":"/r"},{"name":"f","asize":1},{"name":"g","read_error":true}])",
         {"2 ?"}},
        {"excluded by a pattern: left out, also a directory",
         R"([{"name":"/r"},{"name":"f","asize":1,"excluded":"pattern"},)"
         R"([{"name":"d","excluded":"pattern"}],{"name":"g","asize":2}])",
         {"1 2"}},
        {"other file systems: counted with no bytes, not walked",
         R"([{"name":"/r"},[{"name":"m","asize":4096,"excluded":"othfs"}],)"
         R"({"name":"k","asize":4096,"excluded":"kernfs"},{"name":"o","excluded":"otherfs"}])",
         {"3 0"}},
        {"patterns of -f's own",
         R"([{"name":"/r"},{"name":"x.log","asize":9},[{"name":"tmp"},{"name":"y","asize":1}],)"
         R"({"name":"z","asize":2}])",
         {"1 2"},
         {"*.log", "tmp"}},
        {"unknown fields and nested values read past",
         R"([{"name":"/r","extra":{"a":[1,{"b":"]}"}],"c":null}},)"
         R"({"nlink":2,"name":"f","notreg":true,"asize":9223372036854775807}])",
         {"1 9223372036854775807"}},
        {"blanks anywhere",
         " [ { \"name\" : \"/r\" } ,\n\t{ \"name\" : \"f\" , \"asize\" : 4 } ] ",
         {"1 4"}},
    };
    for (const FiguresCase& c : cases) {
        // The newline after the last bracket must be accepted, while other text there is a fault.
        const Reading reading = read_text(kHeader + c.tree + "]\n", c.excluded);
        EXPECT_EQ(reading.fault, "") << c.name;
        EXPECT_EQ(reading.lines, c.lines) << c.name;
        EXPECT_EQ(reading.root_name, "/r") << c.name;
    }
}

TEST(ExportReader, NamesAreTheBytesTheirEscapesStandFor) {
    const Reading reading = read_text(kHeader + R"([{"name":"/r\u0001\"\\\/\t\u00e9\ud83d\ude00)" +
                                      "\xff" + R"("}])" + "]");
    EXPECT_EQ(reading.fault, "");
    EXPECT_EQ(reading.root_name, "/r\x01\"\\/\t\xc3\xa9\xf0\x9f\x98\x80\xff");
}

struct FaultCase {
    std::string text;
    std::string fault;
};

TEST(ExportReader, ATextThatIsNotAWholeExportIsRefusedWithWhere) {
    const std::string tree = R"([{"name":"/r"},{"name":"f","asize":1}])";
    const std::string whole = kHeader + tree + "]";
    // Offsets count from 0 and point at what is wrong: for a bad name or a missing one, the
    // entry's opening brace; for a bad escape, the character after the backslash. The cut at 60
    // falls inside the root's name, the one at 58 between a key and its colon. Of the twenty
    // nines, which start at 35 past the header, the nineteenth, at 53, takes the size past the
    // limit.
    const std::vector<FaultCase> cases = {
        {"", "cut short at byte 0"},
        {whole.substr(0, whole.size() - 1),
         "cut short at byte " + std::to_string(whole.size() - 1)},
        {whole.substr(0, 60), "cut short at byte 60"},
        {whole.substr(0, 58), "cut short at byte 58"},
        {"{\"a\":1}", "not an export: expected '[' at byte 0"},
        {"[2,0,{},[{\"name\":\"/r\"}]]", "not an export: format 2, not 1 at byte 1"},
        {"[1,2,{},{\"name\":\"/r\"}]", "not an export: expected the root directory at byte 8"},
        {kHeader + R"([{"name":"/r"};{"name":"f"}]])",
         "not an export: expected ',' or ']' at byte " + std::to_string(kHeader.size() + 14)},
        {kHeader + R"([{"asize":3}]])",
         "not an export: an entry without a name at byte " + std::to_string(kHeader.size() + 1)},
        {kHeader + R"([{"name":"/r"},{"name":"a/b"}]])",
         "not an export: a name that is not a file name at byte " +
             std::to_string(kHeader.size() + 15)},
        {kHeader + R"([{"name":"/r"},{"name":"f","asize":-1}]])",
         "not an export: expected a size in bytes at byte " + std::to_string(kHeader.size() + 35)},
        {kHeader + R"([{"name":"/r"},{"name":"f","asize":99999999999999999999}]])",
         "not an export: expected a size within 64 bits at byte " +
             std::to_string(kHeader.size() + 53)},
        {kHeader + R"([{"name":"/r"},5]])",
         "not an export: expected an entry at byte " + std::to_string(kHeader.size() + 15)},
        {whole + "x",
         "not an export: text after the export at byte " + std::to_string(whole.size())},
        {kHeader + R"([{"name":"/r\x"}]])",
         "not an export: expected an escape at byte " + std::to_string(kHeader.size() + 13)},
    };
    for (const FaultCase& c : cases) {
        const Reading reading = read_text(c.text);
        EXPECT_EQ(reading.fault, c.fault) << c.text;
    }
}

// A tree far deeper than any stack: read item by item, the depth a count.
TEST(ExportReader, AHundredThousandLevelsAreRead) {
    constexpr int kLevels = 100'000;
    std::string text = kHeader + R"([{"name":"/r"})";
    // Each level opens an array and leaves it open, so the next directory becomes an entry of this
    // one.
    for (int i = 0; i < kLevels; ++i) text += R"(,[{"name":"d"},{"name":"f","asize":1})";
    // One bracket for each level and one for the root, then the header's own.
    text += std::string(kLevels + 1, ']') + "]";
    const Reading reading = read_text(text);
    ASSERT_EQ(reading.fault, "");
    // Stops the test here on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(reading.lines.size(), kLevels + 1u);
    EXPECT_EQ(reading.lines.front(), "1 0");
    // A middle level holds f and the next directory, 2 entries and 1 byte; the root holds only a
    // directory, the deepest level only f.
    EXPECT_EQ(reading.lines[kLevels / 2], "2 1");
    EXPECT_EQ(reading.lines.back(), "1 1");
}

}  // namespace
}  // namespace ferrule::sizewalk
