// The progress line's text on its own: its figures, the directory's path cut to the terminal's
// width by the columns its characters take, its end kept, and no control character of a name.

#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sizewalk/progress_line.h"

namespace ferrule::sizewalk::test {
namespace {

struct TextCase {
    ProgressFigures figures;
    std::string path;
    int columns;
    bool utf8;
    std::string text;
};

// Characters of two columns each, as a terminal in a UTF-8 locale shows them.
const std::string kWide = "/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
const std::string kLast = "\xE8\xAA\x9E";

TEST(ProgressText, FiguresThenThePathCutToTheWidth) {
    // 35 columns before the path.
    const std::string small = "1 entries, 2 bytes, 3 directories: ";
    const std::vector<TextCase> cases = {
        {{1, 2, 3}, "/srv/abc", 80, true, small + "/srv/abc"},
        {{1234567, 1234567890123, 1234},
         "/x",
         80,
         true,
         "1,234,567 entries, 1,234,567,890,123 bytes, 1,234 directories: /x"},
        // One column is left free, where a terminal would wrap the line.
        {{1, 2, 3}, "/srv/abc", 44, true, small + "/srv/abc"},
        {{1, 2, 3}, "/srv/abc", 43, true, small + ".../abc"},
        {{1, 2, 3}, "/srv/data/projects", 45, true, small + "...ojects"},
        {{1, 2, 3}, "/srv/abc", 40, true, small + "...c"},
        {{1, 2, 3}, "/srv/abc", 39, true, small},
        {{1, 2, 3}, "/srv/abc", 10, true, "1 entries"},
        {{1, 2, 3}, "/srv/abc", 0, true, ""},
        // Cut by columns, never inside a character.
        {{1, 2, 3}, kWide, 43, true, small + kWide},
        {{1, 2, 3}, kWide, 42, true, small + "..." + kLast},
        {{1, 2, 3}, kWide, 41, true, small + "..." + kLast},
        {{1, 2, 3}, kWide, 40, true, small + "..."},
        // Controls of names, broken UTF-8, and beyond ASCII where the locale is not UTF-8.
        {{1, 2, 3}, "/a\x1b]2;x\x07\nb\x7f", 80, true, small + "/a?]2;x??b?"},
        {{1, 2, 3},
         "/a\xC2\x9B"
         "2J\xFF",
         80,
         true,
         small + "/a?2J?"},
        {{1, 2, 3}, "/caf\xC3\xA9", 80, false, small + "/caf?"},
        {{1, 2, 3}, "/caf\xC3\xA9", 80, true, small + "/caf\xC3\xA9"},
    };
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const TextCase& c : cases)
        EXPECT_EQ(progress_text(c.figures, c.path, c.columns, c.utf8), c.text)
            << c.path << " in " << c.columns << " columns";
    std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace ferrule::sizewalk::test
