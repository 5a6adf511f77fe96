// The pieces of the text forms in-process: the path field of the tab-separated lines, the
// SIZE of --threshold, which lines pass it, and what a total sums.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sizewalk/directory_line.h"
#include "sizewalk/size_threshold.h"
#include "sizewalk/tsv_path.h"
#include "tests/sizewalk/tsv_fields.h"

namespace ferrule::sizewalk {
namespace {

using test::tsv_escaped;
using test::tsv_unescaped;

// The output starts with "kept " so that a call which overwrote the string, instead of appending
// to it, would fail every case, the empty path included.
std::string field_of(std::string_view host_path) {
    std::string out = "kept ";
    append_tsv_path(out, host_path);
    return out;
}

struct PathCase {
    std::string host;
    std::string field;
};

// TAB and newline have short escapes and the backslash is doubled; other control bytes, 0x7f among
// them, become \x and two lower-case hex digits, so a carriage return gives \x0d and not \r. Bytes
// from 0x80 up pass unchanged, whether or not they form valid UTF-8.
TEST(TsvPath, ControlBytesAndTheBackslashAreEscapedAndNothingElse) {
    const std::vector<PathCase> cases = {
        {"/srv/plain name", "/srv/plain name"},
        {"/a\tb", "/a\\tb"},
        {"/a\nb", "/a\\nb"},
        {"/a?b", "/a?b"},
        {"/a\\b", "/a\\\\b"},
        // Not to be read back as a TAB or as "A".
        {"/a\\tb\\x41", "/a\\\\tb\\\\x41"},
        {"/\x01\x1f\x7f", "/\\x01\\x1f\\x7f"},
        {"/esc\x1b[31mred\r", "/esc\\x1b[31mred\\x0d"},
        // Beyond ASCII, as the host gives it: UTF-8, a C1 control in UTF-8, no UTF-8 at all.
        {"/caf\xc3\xa9/\xc2\x85/bad\xff", "/caf\xc3\xa9/\xc2\x85/bad\xff"},
        {"", ""},
    };
    for (const PathCase& c : cases) EXPECT_EQ(field_of(c.host), "kept " + c.field) << c.field;
}

TEST(TsvPath, EveryByteButNulIsWrittenByTheRuleAndReadsBack) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. NUL is left out.
    for (int byte = 1; byte < 256; ++byte) {
        const std::string host = std::string("x") + static_cast<char>(byte) + "y";
        std::string field;
        append_tsv_path(field, host);
        EXPECT_EQ(field, tsv_escaped(host)) << "byte " << byte;
        // A raw TAB would split the field and a raw newline the line, so neither may remain,
        // whatever the helper's rule says.
        EXPECT_EQ(field.find_first_of("\t\n"), std::string::npos) << "byte " << byte;
        EXPECT_EQ(tsv_unescaped(field), host) << "byte " << byte;
    }
}

// For a refused text only the error is compared; bytes and at_most count only where error is "".
struct ThresholdCase {
    const char* text;
    std::int64_t bytes;
    bool at_most;
    const char* error;  // "" for a SIZE
};

// A bare letter or KiB counts in powers of 1024 and KB in powers of 1000, so 2KiB is 2048 but 1KB
// is 1000. A leading minus sets at_most and leaves bytes positive; 0 is accepted but -0 is not.
// The limit is INT64_MAX: 7E is 7 * 2^60 and fits, while 8E is 2^63, one too many.
TEST(SizeThreshold, ReadAsDuReadsIt) {
    const std::vector<ThresholdCase> cases = {
        {"0", 0, false, ""},
        {"1000", 1000, false, ""},
        {"007", 7, false, ""},
        {"-1000", 1000, true, ""},
        {"1K", 1024, false, ""},
        {"1k", 1024, false, ""},
        {"2KiB", 2048, false, ""},
        {"1KB", 1000, false, ""},
        {"3M", 3 * 1024 * 1024, false, ""},
        {"3MB", 3'000'000, false, ""},
        {"-2G", 2LL << 30, true, ""},
        {"1GB", 1'000'000'000, false, ""},
        {"1T", 1LL << 40, false, ""},
        {"5TB", 5'000'000'000'000, false, ""},
        {"7E", 7LL << 60, false, ""},
        {"9223372036854775807", INT64_MAX, false, ""},
        {"", 0, false, "invalid --threshold argument ''"},
        {"-", 0, false, "invalid --threshold argument '-'"},
        {"-0", 0, false, "invalid --threshold argument '-0'"},
        {"-0K", 0, false, "invalid --threshold argument '-0K'"},
        {"1x", 0, false, "invalid --threshold argument '1x'"},
        {"1.5M", 0, false, "invalid --threshold argument '1.5M'"},
        {"1kb", 0, false, "invalid --threshold argument '1kb'"},
        {"1KiBB", 0, false, "invalid --threshold argument '1KiBB'"},
        {"K", 0, false, "invalid --threshold argument 'K'"},
        {"+5", 0, false, "invalid --threshold argument '+5'"},
        {" 5", 0, false, "invalid --threshold argument ' 5'"},
        {"--5", 0, false, "invalid --threshold argument '--5'"},
        {"5\n", 0, false, "invalid --threshold argument '5?'"},
        {"8E", 0, false, "--threshold argument '8E' too large"},
        {"9223372036854775808", 0, false, "--threshold argument '9223372036854775808' too large"},
        {"99999999999999999999999", 0, false,
         "--threshold argument '99999999999999999999999' too large"},
    };
    for (const ThresholdCase& c : cases) {
        const ThresholdText read = read_threshold(c.text);
        EXPECT_EQ(read.error, c.error) << c.text;
        if (*c.error != '\0') continue;
        EXPECT_EQ(read.threshold.bytes, c.bytes) << c.text;
        EXPECT_EQ(read.threshold.at_most, c.at_most) << c.text;
    }
}

// An empty threshold stands for a run without a limit, where the line is shown.
struct PassCase {
    DirectoryCount count;
    std::optional<SizeThreshold> threshold;
    bool shown;
};

// Both limits are inclusive: 1024 bytes pass as at least 1024 and as at most 1024, but not as at
// least 1025 or at most 1023. The counts with unknown bytes hold 0, which would fail a minimum of
// 2^40 if it were compared, so those cases prove that bytes_known decides first.
TEST(SizeThreshold, ALineIsShownByItsBytesAndBytesNotGotAlways) {
    const DirectoryCount kilo{3, 1024, true, true};
    const DirectoryCount unknown_bytes{3, 0, true, false};
    const DirectoryCount unreadable{0, 0, false, false};
    const std::vector<PassCase> cases = {
        {kilo, std::nullopt, true},
        {kilo, SizeThreshold{1024, false}, true},
        {kilo, SizeThreshold{1025, false}, false},
        {kilo, SizeThreshold{1024, true}, true},
        {kilo, SizeThreshold{1023, true}, false},
        {kilo, SizeThreshold{0, false}, true},
        {unknown_bytes, SizeThreshold{1LL << 40, false}, true},
        {unknown_bytes, SizeThreshold{1, true}, true},
        {unreadable, SizeThreshold{1LL << 40, false}, true},
    };
    for (const PassCase& c : cases) {
        // A maximum is printed with its minus, as on the command line, for example "1024 against
        // -1023".
        const std::string context =
            std::to_string(c.count.bytes) + (c.count.bytes_known ? "" : " (not got)") +
            " against " +
            (c.threshold ? (c.threshold->at_most ? "-" : "") + std::to_string(c.threshold->bytes)
                         : std::string("none"));
        EXPECT_EQ(passes_threshold(c.count, c.threshold), c.shown) << context;
    }
}

// Each figure is added by its own flag: entries give 3 + 2 + 1 = 6 and bytes 100 + 5 = 105. The
// 999, 7 and 555 are nonzero so that adding a figure flagged unknown would change the sums.
TEST(DirectoryTotal, SumsTheFiguresThatWereGot) {
    DirectoryCount total;
    add_to_total(total, {3, 100, true, true});
    add_to_total(total, {2, 999, true, false});   // listed, its entries not examined
    add_to_total(total, {7, 555, false, false});  // not read at all
    add_to_total(total, {1, 5, true, true});
    EXPECT_EQ(total.entries, 6);
    EXPECT_EQ(total.bytes, 105);
    // The total stays known though some addends were not, so it is written as numbers and not as
    // "?".
    EXPECT_TRUE(total.entries_known);
    EXPECT_TRUE(total.bytes_known);
    // The figures end with a TAB, so the path or the word total can be appended directly.
    EXPECT_EQ(tab_separated_figures(total), "6\t105\t");
}

}  // namespace
}  // namespace ferrule::sizewalk
