/*
 * Checks the two substitutes for a screen byte's glyph, one in plain ASCII and one a VT100
 * line-drawing letter. Two sweeps over the byte values hold the answers to the allowed characters,
 * a third holds printable ASCII to itself, and kStandInCases pins exact answers for chosen bytes.
 */
#include "platform/terminal/glyph_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace ferrule::terminal {
namespace {

TEST(GlyphOutput, EveryStandInIsPrintableAscii) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = ascii_stand_in(static_cast<std::uint8_t>(byte));
        // Where char is signed, a result of 0x80 or more is negative and fails the first half;
        // where it is unsigned, it fails the second.
        EXPECT_TRUE(c >= 0x20 && c < 0x7F)
            << "byte 0x" << std::hex << byte << " stands in as 0x" << int{c};
    }
}

TEST(GlyphOutput, PrintableAsciiStandsForItself) {
    for (int byte = 0x20; byte < 0x7F; ++byte)
        EXPECT_EQ(ascii_stand_in(static_cast<std::uint8_t>(byte)), static_cast<char>(byte))
            << "byte 0x" << std::hex << byte;
}

TEST(GlyphOutput, LineDrawingLettersAreVt100Ones) {
    // The letters of terminfo's acsc, where + , - . are the arrows and 0 is the solid block.
    constexpr std::string_view kVt100Letters = "`afghijklmnopqrstuvwxyz{|}~+,-.0";
    for (int byte = 0; byte < 256; ++byte) {
        const char letter = line_drawing_stand_in(static_cast<std::uint8_t>(byte));
        // 0 means the byte has no line-drawing letter; find would not find it and the check would
        // fail.
        if (letter == 0) continue;
        EXPECT_NE(kVt100Letters.find(letter), std::string_view::npos)
            << "byte 0x" << std::hex << byte << " gives '" << letter << "'";
    }
}

struct StandInCase {
    std::uint8_t byte;
    char ascii;
    char line_drawing;  // 0: none
};

const StandInCase kStandInCases[] = {
    {0x00, ' ', 0},   {0x01, 'o', 0},   {0x07, '*', '~'}, {0x10, '>', 0},   {0x11, '<', 0},
    {0x18, '^', '-'}, {0x19, 'v', '.'}, {0x1A, '>', '+'}, {0x1B, '<', ','}, {0x7F, '^', 0},
    {0x82, 'e', 0},   {0x8E, 'A', 0},   {0x9C, 'L', '}'}, {0xB0, '.', 'a'}, {0xB1, ':', 'a'},
    {0xB2, '#', 'a'}, {0xB3, '|', 'x'}, {0xBA, '|', 'x'}, {0xBB, '+', 'k'}, {0xBC, '+', 'j'},
    {0xC0, '+', 'm'}, {0xC4, '-', 'q'}, {0xC5, '+', 'n'}, {0xC8, '+', 'm'}, {0xC9, '+', 'l'},
    {0xCD, '=', 'q'}, {0xD9, '+', 'j'}, {0xDA, '+', 'l'}, {0xDB, '#', '0'}, {0xDC, '#', 0},
    {0xE1, 'B', 0},   {0xE3, 'p', '{'}, {0xF1, '+', 'g'}, {0xF8, 'o', 'f'}, {0xFA, '.', '~'},
    {0xFE, '#', 0},   {0xFF, ' ', 0},   {0x41, 'A', 0},   {0x7E, '~', 0},   {0x5C, '\\', 0},
};

TEST(GlyphOutput, StandInsLookLikeTheGlyph) {
    for (const StandInCase& c : kStandInCases) {
        EXPECT_EQ(ascii_stand_in(c.byte), c.ascii)
            << "ASCII for byte 0x" << std::hex << int{c.byte};
        EXPECT_EQ(line_drawing_stand_in(c.byte), c.line_drawing)
            << "line drawing for byte 0x" << std::hex << int{c.byte};
    }
}

}  // namespace
}  // namespace ferrule::terminal
