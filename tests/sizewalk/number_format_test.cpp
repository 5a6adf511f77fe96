// The two number pictures of the directory lines.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sizewalk/number_format.h"

namespace ferrule::sizewalk {
namespace {

struct FormatCase {
    std::int64_t value;
    const char* format;
    const char* expected;
};

// The picture's length is the width, commas included: 1234 fills "####", while 10000 needs five
// places and comes out whole behind a %, wider than the picture. A minus sign takes a place too,
// so -5 fits "####" but -1234 does not. The values from 2147483648 up need more than a signed
// 32-bit integer.
const std::vector<FormatCase> kCases = {
    {0, "####", "   0"},
    {7, "####", "   7"},
    {1234, "####", "1234"},
    {9999, "####", "9999"},
    {10000, "####", "%10000"},
    {40000, "####", "%40000"},
    {1234567, "####", "%1234567"},
    {0, "###,###,###", "          0"},
    {999, "###,###,###", "        999"},
    {1000, "###,###,###", "      1,000"},
    {1234, "###,###,###", "      1,234"},
    {12345, "###,###,###", "     12,345"},
    {123456, "###,###,###", "    123,456"},
    {1234567, "###,###,###", "  1,234,567"},
    {99999999, "###,###,###", " 99,999,999"},
    {999999999, "###,###,###", "999,999,999"},
    {1000000000, "###,###,###", "%1,000,000,000"},
    {2147483648, "###,###,###", "%2,147,483,648"},
    {5368709120, "###,###,###", "%5,368,709,120"},
    {INT64_MAX, "###,###,###", "%9,223,372,036,854,775,807"},
    {-5, "####", "  -5"},
    {-1234, "###,###,###", "     -1,234"},
    {-1234, "####", "%-1234"},
};

TEST(NumberFormat, RightAlignsGroupsAndMarksOverflow) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row with its
    // value and picture.
    for (const FormatCase& c : kCases)
        EXPECT_EQ(format_number(c.value, c.format), c.expected)
            << c.value << " through \"" << c.format << "\"";
}

}  // namespace
}  // namespace ferrule::sizewalk
