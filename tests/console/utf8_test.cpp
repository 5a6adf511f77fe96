// The one UTF-8 reader that host names and typed keys share: every character written reads
// back as itself, and each malformed form is cut where the next character may begin.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace ferrule {
namespace {

using Status = Utf8Character::Status;

TEST(Utf8, EveryCharacterWrittenReadsBackWhole) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const auto shown = static_cast<unsigned>(cp);
        std::string bytes;
        append_utf8(bytes, cp);
        const Utf8Character c = decode_utf8(bytes + "x");
        ASSERT_EQ(c.status, Status::complete) << std::hex << shown;
        ASSERT_EQ(c.code_point, cp) << std::hex << shown;
        ASSERT_EQ(c.length, bytes.size()) << std::hex << shown;
        // Cut short, the same bytes wait for the rest.
        for (std::size_t cut = 1; cut < bytes.size(); ++cut)
            ASSERT_EQ(decode_utf8(std::string_view(bytes).substr(0, cut)).status, Status::partial)
                << std::hex << shown << " cut at " << cut;
    }
}

TEST(Utf8, MalformedBytesAreInvalidAndSkippedToTheNextPossibleStart) {
    struct Case {
        std::string_view bytes;
        std::size_t length;
    };
    const Case cases[] = {
        {"\x80", 1},              // a continuation byte alone
        {"\xC0\x80", 1},          // overlong NUL
        {"\xC1\xBF", 1},          // overlong
        {"\xE0\x80\x80", 1},      // overlong three-byte form
        {"\xED\xA0\x80", 1},      // a surrogate
        {"\xF0\x80\x80\x80", 1},  // overlong four-byte form
        {"\xF4\x90\x80\x80", 1},  // past U+10FFFF
        {"\xF5\x80\x80\x80", 1},  // no such lead
        {"\xFF", 1},
        {"\xE2\x82X", 2},         // a character broken off by ASCII
        {"\xF0\x9F\x98\xC3", 3},  // ... or by another lead
    };
    for (const Case& c : cases) {
        const Utf8Character got = decode_utf8(c.bytes);
        EXPECT_EQ(got.status, Status::invalid) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(got.length, c.length) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
}  // namespace ferrule
