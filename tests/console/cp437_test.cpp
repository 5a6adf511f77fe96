// The glyph table against glibc's own code page 437 conversion, so that a wrong entry cannot
// hide behind a test that reads the same table. The control range (bytes 0-31 and 127) has
// no glyphs in a character set converter: those stay the table's own.

#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"

namespace ferrule {
namespace {

class Converter {
  public:
    Converter() : cd_(::iconv_open("UTF-32LE", "IBM437")) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The code point glibc gives for one byte, or 0 when it gives none.
    char32_t code_point(std::uint8_t byte) {
        char in = static_cast<char>(byte);
        unsigned char out[8] = {};
        char* in_at = &in;
        char* out_at = reinterpret_cast<char*>(out);
        std::size_t in_left = 1;
        std::size_t out_left = sizeof out;
        if (::iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
            sizeof out - out_left != 4)
            return 0;
        return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }

  private:
    iconv_t cd_;
};

TEST(Cp437, PrintableBytesAreGlibcsGlyphs) {
    Converter iconv;
    ASSERT_TRUE(iconv.ok()) << "glibc has no IBM437 converter";
    for (int byte = 32; byte < 256; ++byte) {
        if (byte == 127) continue;
        EXPECT_EQ(static_cast<std::uint32_t>(cp437_glyph(static_cast<std::uint8_t>(byte))),
                  static_cast<std::uint32_t>(iconv.code_point(static_cast<std::uint8_t>(byte))))
            << "byte 0x" << std::hex << byte;
    }
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
    // Byte 0 shows a blank like 32; a typed blank is 32, and U+0000 is no glyph at all.
    EXPECT_EQ(cp437_from_unicode(U' '), 32);
    EXPECT_EQ(cp437_from_unicode(U'\0'), -1);
    for (int byte = 1; byte < 256; ++byte)
        EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<std::uint8_t>(byte))), byte)
            << "byte 0x" << std::hex << byte;
    EXPECT_EQ(cp437_from_unicode(U'\u20AC'), -1);  // the euro sign came after code page 437
}

}  // namespace
}  // namespace ferrule
