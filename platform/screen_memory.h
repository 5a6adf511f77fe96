#pragma once
// The PC's 80 x 25 text screen memory: 2000 cells of a character byte then an attribute
// byte, row after row. It is the truth of what the screen shows; the terminal is a view
// painted from it.

#include <array>
#include <cstdint>

namespace ferrule {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenBytes = kScreenRows * kScreenColumns * 2;

inline constexpr std::uint16_t kColourSegment = 0xB800;
inline constexpr std::uint16_t kMonochromeSegment = 0xB000;

inline constexpr int kColourTextMode = 3;
inline constexpr int kMonochromeTextMode = 7;

using ScreenBytes = std::array<std::uint8_t, kScreenBytes>;

// Byte offset of cell (row, column), both 1-based.
constexpr int cell_offset(int row, int column) {
    return (row - 1) * 160 + (column - 1) * 2;
}

// A blank cell in light grey on black, as the screen starts.
inline constexpr std::uint8_t kBlank = 32;
inline constexpr std::uint8_t kDefaultAttribute = 0x07;

}  // namespace ferrule
