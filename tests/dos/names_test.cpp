/*
 * Checks the text rules beneath the directory search: how host names are shown in code page 437,
 * how DOS patterns match them, and how a path is taken apart. The functions are called directly on
 * literal strings, with no files or drives. Escapes above \x7F are UTF-8 in host names but single
 * code page bytes in shown names and patterns.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/host_names.h"

namespace ferrule::dos {
namespace {

struct DisplayCase {
    std::string host;
    std::string shown;
};

// A well-formed character missing from the code page gives one question mark, however many bytes
// it has: the three bytes of the euro sign become one. Malformed input gives one for each invalid
// byte, so \xC0\xAF becomes two.
TEST(DisplayName, ShowsWhatCodePage437HasAndAQuestionMarkForTheRest) {
    const DisplayCase cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9", "caf\x82"},                // é
        {"\xC3\x89t\xC3\xA9", "\x90t\x82"},        // É and é
        {"a\xE2\x82\xAC", "a?"},                   // € is not in the code page
        {"a\xE2\x9C\x93", "a?"},                   // neither is ✓
        {"bad\xFF", "bad?"},                       // not UTF-8 at all
        {"\xC3", "?"},                             // cut short
        {"\xC0\xAF", "??"},                        // overlong "/"
        {"\xED\xA0\x80", "???"},                   // a surrogate
        {"\xF4\x90\x80\x80", "????"},              // beyond U+10FFFF
        {"\xE2\x95\x90\xE2\x96\x88", "\xCD\xDB"},  // ═ █
        {"\xC2\xA0", "\xFF"},                      // no-break space
        {"esc\x1B[2J", "esc\x1B[2J"},              // a glyph on the screen, never a control
        {"\xF0\x9F\x98\x80x", "?x"},               // one mark per character, not per byte
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_name(c.host), c.shown) << "host name \"" << c.host << "\"";
}

TEST(DisplayName, SpellingGoesBackToTheSameDisplay) {
    // Only this direction can be checked, since a question mark no longer tells which character it
    // stood for.
    for (const std::string shown : {"caf\x82", "\x90t\x82", "\x01\x7F\xFE", "ab"})
        EXPECT_EQ(display_name(host_spelling(shown)), shown) << "display \"" << shown << "\"";
    EXPECT_EQ(host_spelling("caf\x82"), "caf\xC3\xA9");
}

struct PatternCase {
    std::string pattern;
    std::string name;
    bool matches;
};

// A ? takes exactly one character: in p?ain.* it takes the a of pain.txt, and the next a then
// meets i and fails. A * may run across a dot, a final .* also accepts a name without one, and *.
// accepts only names without one.
TEST(MatchesPattern, FollowsDosWildcardsOverLongNames) {
    const PatternCase cases[] = {
        {"*.*", "Makefile", true},
        {"*.*", "archive.tar.gz", true},
        {"*.*", ".hidden", true},
        {"*", "a.b", true},
        {"*.TXT", "plain.txt", true},
        {"*.txt", "plain.txt.bak", false},
        {"*.gz", "archive.tar.gz", true},
        {"P?AIN.*", "plain.txt", true},
        {"p?ain.*", "pain.txt", false},
        {"README.*", "README", true},
        {"README.*", "README.md", true},
        {"*.", "README", true},
        {"*.", "a.txt", false},
        {"?", "ab", false},
        {"??", "ab", true},
        {"a*z", "abc.xyz", true},
        {"a*z", "abc.xy", false},
        {"CAF\x90", "caf\x82", true},  // É and é
        {"a?", "a?", true},
        {"", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches_pattern(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
}

TEST(SameNameIgnoringCase, FoldsLettersOnly) {
    EXPECT_TRUE(same_name_ignoring_case("Sub", "SUB"));
    // The distance between small and capital letters varies here: 84h to 8Eh is 10, 94h to 99h is
    // 5 and 81h to 9Ah is 25, so no single offset can fold them.
    EXPECT_TRUE(same_name_ignoring_case("\x84\x94\x81", "\x8E\x99\x9A"));  // äöü ÄÖÜ
    EXPECT_FALSE(same_name_ignoring_case("a?", "a!"));
    EXPECT_FALSE(same_name_ignoring_case("ab", "abc"));
    EXPECT_FALSE(
        same_name_ignoring_case("[", "{"));  // 5Bh and 7Bh differ by 20h but are no letters
}

struct SplitCase {
    std::string search_path;
    std::string directory;
    std::string pattern;
};

// The cut falls after the last backslash, or after the colon if there is none, and the directory
// keeps that character. A missing pattern becomes *.*, except that an empty path stays empty in
// both parts.
TEST(SplitSearchPath, OnlyTheLastComponentIsAPattern) {
    const SplitCase cases[] = {
        {"C:\\*.*", "C:\\", "*.*"}, {"C:\\", "C:\\", "*.*"},
        {"C:", "C:", "*.*"},        {"C:*.TXT", "C:", "*.TXT"},
        {"AB\\", "AB\\", "*.*"},    {"C:\\st*r\\a?\\*.*", "C:\\st*r\\a?\\", "*.*"},
        {"*.*", "", "*.*"},         {"", "", ""},
    };
    for (const auto& c : cases) {
        const SearchPath parts = split_search_path(c.search_path);
        EXPECT_EQ(parts.directory, c.directory) << "search_path \"" << c.search_path << "\"";
        EXPECT_EQ(parts.pattern, c.pattern) << "search_path \"" << c.search_path << "\"";
    }
}

// The drive letter comes back as a capital, and neither the doubled backslash nor the one at the
// end makes an empty component.
TEST(ParseDosPath, ADriveIsALetterBeforeTheColon) {
    const auto path = parse_dos_path("d:\\DATA\\\\x\\");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->drive, 'D');
    EXPECT_TRUE(path->absolute);
    EXPECT_EQ(path->components, (std::vector<std::string_view>{"DATA", "x"}));

    const auto relative = parse_dos_path("AB\\");
    ASSERT_TRUE(relative);
    // 0 means that the path names no drive, which is different from the wrong drives below, where
    // parsing gives no path at all.
    EXPECT_EQ(relative->drive, 0);
    EXPECT_FALSE(relative->absolute);
    EXPECT_EQ(relative->components, (std::vector<std::string_view>{"AB"}));

    EXPECT_FALSE(parse_dos_path("1:\\"));
    EXPECT_FALSE(parse_dos_path("@:\\"));
}

}  // namespace
}  // namespace ferrule::dos
