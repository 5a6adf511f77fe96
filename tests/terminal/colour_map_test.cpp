/*
 * Feeds DOS attribute bytes and colour numbers to the colour map and compares the results with
 * tables. Each row of kStyleCases goes through style_for with its colour depth and
 * bright-background flag; describe and depth_name only put a mismatch into words. A second test
 * runs terminal_colour over the sixteen DOS colours.
 */
#include "platform/terminal/colour_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace ferrule::terminal {
namespace {

std::string describe(const CellStyle& s) {
    char text[80];
    std::snprintf(text, sizeof text, "fg %d bg %d%s%s%s", s.foreground, s.background,
                  s.bold ? " bold" : "", s.blink ? " blink" : "", s.reverse ? " reverse" : "");
    return text;
}

const char* depth_name(ColourDepth depth) {
    // Indexed by the value of the depth, so the order has to be none, eight, sixteen.
    constexpr const char* kNames[] = {"no colours", "8 colours", "16 colours"};
    return kNames[static_cast<int>(depth)];
}

struct StyleCase {
    std::uint8_t attribute;
    ColourDepth depth;
    // Whether bit 7 of the attribute brightens the background or blinks: 0x9F is background 1
    // (terminal colour 4) with blink, or background 9 (terminal colour 12) without.
    bool bright_backgrounds;
    // In the rows without colours both numbers are -1, and reverse is expected only where the
    // background number is higher than the foreground's: 0x61 (1 on 6) reverses, 0x16 (6 on 1)
    // does not.
    CellStyle expected;
};

constexpr auto k16 = ColourDepth::sixteen;
constexpr auto k8 = ColourDepth::eight;
constexpr auto kMono = ColourDepth::none;

// Expected colours are the terminal's numbers: DOS blue (1) is terminal colour 4, DOS brown
// (6) is terminal colour 3, DOS yellow (14) is terminal colour 11.
const StyleCase kStyleCases[] = {
    {0x07, k16, false, {7, 0, false, false, false}},
    {0x1E, k16, false, {11, 4, false, false, false}},
    {0x4C, k16, false, {9, 1, false, false, false}},
    {0x36, k16, false, {3, 6, false, false, false}},
    {0x9F, k16, false, {15, 4, false, true, false}},
    {0x9F, k16, true, {15, 12, false, false, false}},
    {0xE1, k16, true, {4, 11, false, false, false}},
    {0x70, k16, true, {0, 7, false, false, false}},
    {0x08, k16, false, {8, 0, false, false, false}},
    {0x07, k8, false, {7, 0, false, false, false}},
    {0x1E, k8, false, {3, 4, true, false, false}},
    {0x9F, k8, false, {7, 4, true, true, false}},
    {0x9F, k8, true, {7, 4, true, false, false}},
    {0xE1, k8, true, {4, 3, false, false, false}},
    {0x08, k8, false, {0, 0, true, false, false}},
    {0x07, kMono, false, {-1, -1, false, false, false}},
    {0x0F, kMono, false, {-1, -1, true, false, false}},
    {0x70, kMono, false, {-1, -1, false, false, true}},
    {0x71, kMono, false, {-1, -1, false, false, true}},
    {0x1F, kMono, false, {-1, -1, true, false, false}},
    {0x17, kMono, false, {-1, -1, false, false, false}},
    {0x87, kMono, false, {-1, -1, false, true, false}},
    {0xF0, kMono, true, {-1, -1, false, false, true}},
    {0x8F, kMono, true, {-1, -1, true, false, false}},
    {0x00, kMono, false, {-1, -1, false, false, false}},
    {0x27, kMono, false, {-1, -1, false, false, false}},
    {0x61, kMono, false, {-1, -1, false, false, true}},
    {0x16, kMono, false, {-1, -1, false, false, false}},
};

TEST(ColourMap, AttributeToTerminalStyle) {
    for (const StyleCase& c : kStyleCases) {
        const CellStyle got = style_for(c.attribute, c.depth, c.bright_backgrounds);
        EXPECT_EQ(got, c.expected)
            << "attribute 0x" << std::hex << int{c.attribute} << " on " << depth_name(c.depth)
            << (c.bright_backgrounds ? " with bright backgrounds" : " with blink") << ": got "
            << describe(got) << ", expected " << describe(c.expected);
    }
}

TEST(ColourMap, RedAndBlueChangePlaces) {
    // The two numberings swap bits 0 and 2: 6 (110) becomes 3 (011), while 5 (101) stays. Bit 3,
    // brightness, is kept, so 14 becomes 11.
    const int kExpected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int dos = 0; dos < 16; ++dos)
        EXPECT_EQ(terminal_colour(dos), kExpected[dos]) << "DOS colour " << dos;
}

}  // namespace
}  // namespace ferrule::terminal
