/*
 * Finds a substitute for a code page 437 byte by plain table lookup, in two independent ways. One
 * table gives an ASCII character for every byte. The other gives a line-drawing letter where one
 * is listed and 0 elsewhere, so a caller must test for 0 before using it. For 0xCD the answers are
 * '=' and 'q'.
 */
#include "platform/terminal/glyph_output.h"

#include <array>
#include <string_view>
#include <utility>

namespace ferrule::terminal {

namespace {

// Sixteen bytes a row, in code page order: letters lose their accents, lines become
// '-', '|', '=' and '+', shades and blocks '.', ':' and '#'.
constexpr std::string_view kAsciiStandIns =
    " oo*****#o#*****"   // 00
    "><|!PS-|^v><L-^v"   // 10
    " !\"#$%&'()*+,-./"  // 20
    "0123456789:;<=>?"   // 30
    "@ABCDEFGHIJKLMNO"   // 40
    "PQRSTUVWXYZ[\\]^_"  // 50
    "`abcdefghijklmno"   // 60
    "pqrstuvwxyz{|}~^"   // 70
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    ".:#|+++++||+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFOWd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0
// Each byte is its own index, so a character lost or added in a row would shift all that follow.
// Escaped quotes and backslashes count as one.
static_assert(kAsciiStandIns.size() == 256);

// Glyphs the VT100 line-drawing set has, or has a single-line likeness of.
constexpr std::pair<std::uint8_t, char> kLineDrawing[] = {
    {0x04, '`'}, {0x07, '~'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','}, {0x9C, '}'},
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xB3, 'x'}, {0xB4, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xB7, 'k'}, {0xB8, 'k'}, {0xB9, 'u'}, {0xBA, 'x'}, {0xBB, 'k'}, {0xBC, 'j'}, {0xBD, 'j'},
    {0xBE, 'j'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xC3, 't'}, {0xC4, 'q'},
    {0xC5, 'n'}, {0xC6, 't'}, {0xC7, 't'}, {0xC8, 'm'}, {0xC9, 'l'}, {0xCA, 'v'}, {0xCB, 'w'},
    {0xCC, 't'}, {0xCD, 'q'}, {0xCE, 'n'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xD1, 'w'}, {0xD2, 'w'},
    {0xD3, 'm'}, {0xD4, 'm'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xD9, 'j'},
    {0xDA, 'l'}, {0xDB, '0'}, {0xE3, '{'}, {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'},
    {0xF9, '~'}, {0xFA, '~'},
};

constexpr std::array<char, 256> line_drawing_table() {
    // The braces zero all 256 entries first, which is what makes an unlisted byte such as 0x41
    // come out as 0.
    std::array<char, 256> table{};
    for (const auto& [byte, letter] : kLineDrawing) table[byte] = letter;
    return table;
}

constexpr std::array<char, 256> kLineDrawingTable = line_drawing_table();

}  // namespace

char ascii_stand_in(std::uint8_t byte) {
    // No range check is needed: a byte cannot exceed 255, the last index.
    return kAsciiStandIns[byte];
}

char line_drawing_stand_in(std::uint8_t byte) {
    return kLineDrawingTable[byte];
}

}  // namespace ferrule::terminal
